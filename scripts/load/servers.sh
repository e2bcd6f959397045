# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154 # the settings and folders are load.sh's, and it reads what is set here
# Sourced by load.sh: what it leaves running and how it is stopped on the
# way out, the large database, PostgreSQL (unless the engines are SQLite
# alone), the data sources and each engine's CGI environment, and lighttpd
# with a site per engine (and per way of serving), started; base is its URL.

# --- what is left running, stopped on the way out -------------------------------

lighttpd_pid=""
nginx_pid=""
background=()
frozen=()

# Ends a background job of this script and the curl it may be waiting for.
end_job() {
  pkill -TERM -P "$1" 2>/dev/null || true
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Waits for a background job that ends by itself, and forgets it.
wait_job() {
  local job="$1" kept=() pid
  wait "$job" || true
  for pid in "${background[@]}"; do
    [ "$pid" = "$job" ] || kept+=("$pid")
  done
  background=("${kept[@]}")
}

# lighttpd and the CGI processes it started.
stop_lighttpd() {
  [ -n "$lighttpd_pid" ] || return 0
  local children
  children="$(pgrep -P "$lighttpd_pid" || true)"
  kill "$lighttpd_pid" 2>/dev/null || true
  wait "$lighttpd_pid" 2>/dev/null || true
  # shellcheck disable=SC2086 # one process id a word
  [ -z "$children" ] || kill $children 2>/dev/null || true
  lighttpd_pid=""
}

# nginx, and the FastCGI processes spawn-fcgi started for it (they end on
# SIGTERM).
stop_nginx() {
  if [ -n "$nginx_pid" ]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=""
  fi
  if [ -s "$work/spawn-fcgi.pid" ]; then
    # shellcheck disable=SC2046 # one process id a word
    kill $(cat "$work/spawn-fcgi.pid") 2>/dev/null || true
    rm -f "$work/spawn-fcgi.pid"
  fi
}

cleanup() {
  local pid
  [ "${#frozen[@]}" -eq 0 ] || kill -CONT "${frozen[@]}" 2>/dev/null || true
  for pid in "${background[@]}"; do end_job "$pid"; done
  stop_lighttpd
  stop_nginx
}
measuring_on_exit cleanup

# --- the databases -----------------------------------------------------------------

database="$out/large.db"
measuring_large_database "$database"
sql() { sqlite3 -batch -noheader "$database" "$1"; }
movements="$(sql "select (select count(*) from Fila_Movimiento) + (select count(*) from toneladasidx)")"
containers="$(sql "select count(*) from Fila_Contenedor")"
deposits="$(sql "select count(*) from depositos")"
# The small report's deposit: the first one the tonnage report shows.
depo="$(sql "select min(codigodep) from depositos where toneladas = 1 and mostrar = 1")"

engines=(sqlite pg)
[ "$mode" != overload ] || engines=(sqlite)

# PostgreSQL, unless the engines are SQLite alone.
if [ "${engines[*]}" != sqlite ]; then
  measuring_postgresql "$out" "$work" "$database"
  # shellcheck disable=SC2153 # set by measuring_postgresql (measuring.sh)
  pg_data="$PG_DATA"
  pg_bin="${PG_BINDIR:-$(compgen -G '/usr/lib/postgresql/*/bin' | sort -V | tail -n 1)}"
  as_postgres() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
  }
  # pg_ctl stop or restart (which starts a stopped server with the options
  # it had).
  pg_ctl_do() {
    as_postgres "$pg_bin/pg_ctl" "$1" -D "$pg_data/cluster" -m fast -w -t 60 -l "$pg_data/server.log" \
      >>"$work/pg_ctl.log" 2>&1 || fail "pg_ctl $1 failed: $(tail -n 5 "$work/pg_ctl.log")"
  }
fi

# --- the service -----------------------------------------------------------------------

{
  cat <<EOF
[load_sqlite]
Driver = SQLite3
Database = $database
EOF
  [ -z "$PG_PORT" ] || { echo && measuring_pg_data_source load_pg dorvik; }
} >"$work/odbc.ini"

# The CGI environment of an engine's site, as VAR=VALUE lines.
settings_of() {
  echo "ODBCINI=$work/odbc.ini"
  if [ "$1" = sqlite ]; then
    echo "WSXML_DSN=load_sqlite"
    echo "WSXML_USER=load"
  else
    echo "WSXML_DSN=load_pg"
    echo "WSXML_USER=$PG_USER"
    echo "WSXML_PASSWORD_FILE=$work/pg-password"
  fi
  # The comparison measures what each mode serves, not the cap on
  # concurrent reports: a CGI process holds its place until it has ended,
  # after its answer went out.
  [ "$mode" != cgi-vs-fastcgi ] || echo "WSXML_MAX_CONCURRENT=64"
  [ "${#extra_settings[@]}" -eq 0 ] || printf '%s\n' "${extra_settings[@]}"
}

# One site per engine, as the guide's lighttpd snippet (docs/deploy.md)
# writes it: /sqlite/wsxmldorvik and /pg/wsxmldorvik; with --cgi-vs-fastcgi
# also the same in the persistent mode, as the guide's lighttpd-fastcgi
# snippet writes it: /sqlite-fcgi/wsxmldorvik and /pg-fcgi/wsxmldorvik with
# one process per core, and /mem-fcgi/wsxmldorvik (SQLite) with one process,
# whose memory is measured; with --overload /sqlite-fcgi/wsxmldorvik alone,
# with 2 processes and the receive time that mod_magnet passes, as the
# guide's lighttpd-request-start snippet writes it.
write_lighttpd_conf() {
  local engine site procs sites settings
  {
    lighttpd_conf_head "$work/www" "$1"
    for engine in "${engines[@]}"; do
      mapfile -t settings < <(settings_of "$engine")
      lighttpd_cgi_site "$engine" "${settings[@]}"
    done
    case "$mode" in
      cgi-vs-fastcgi) sites=(sqlite-fcgi pg-fcgi mem-fcgi) ;;
      overload)
        sites=(sqlite-fcgi)
        echo 'server.modules += ("mod_magnet")'
        echo "magnet.attract-raw-url-to = (\"$work/request-start.lua\")"
        ;;
      *) return 0 ;;
    esac
    for site in "${sites[@]}"; do
      engine="${site%-fcgi}"
      procs="$jobs"
      [ "$mode" != overload ] || procs="$overload_procs"
      if [ "$site" = mem-fcgi ]; then engine=sqlite; procs=1; fi
      mapfile -t settings < <(settings_of "$engine")
      lighttpd_fastcgi_site "$site" "$work/$site.socket" "$procs" "${settings[@]}"
    done
  } >"$work/lighttpd.conf"
}


echo "== lighttpd"
# With --overload, the receive time of each request for the persistent
# mode: the guide's lighttpd-request-start snippet.
if [ "$mode" = overload ]; then
  cat >"$work/request-start.lua" <<'EOF'
local s, ns = lighty.c.hrtime()
lighty.r.req_env["WSXML_REQUEST_START"] = string.format("t=%d%06d", s, ns // 1000)
EOF
fi
: >"$work/lighttpd.log"
# The CGI processes' standard error, the program's error log, goes to
# lighttpd's.
start_lighttpd
echo "serving on $base"

# The FastCGI processes, which lighttpd starts with itself; every later
# child is a CGI process.
fastcgi_pids="$(pgrep -P "$lighttpd_pid" | sort || true)"
cgi_running() { pgrep -P "$lighttpd_pid" | sort | comm -23 - <(printf '%s\n' "$fastcgi_pids") | grep -q .; }

# Waits until lighttpd has no CGI process left (two minutes at most); sets
# drained to the seconds it waited.
drained=0
wait_for_cgi() {
  local begun end
  begun="$(date +%s.%N)"
  end=$(($(date +%s) + 120))
  while [ "$(date +%s)" -lt "$end" ]; do
    cgi_running && sleep 0.1 && continue
    drained="$(awk -v a="$begun" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')"
    return 0
  done
  drained=">120"
  echo "CGI processes still running after two minutes" >&2
}
