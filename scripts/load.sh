#!/usr/bin/env bash
# Load and faults, measured: the service as CGI behind lighttpd on this
# machine, on the large generated database (about a million movement rows)
# in SQLite and, copied, in a throwaway PostgreSQL; all traffic goes to
# 127.0.0.1.
#   1. Load: wrk at each concurrency of CONCURRENCY (default "1 8 32 64")
#      for DURATION seconds (default 15) on a small report (one deposit, one
#      quarter) and a yearly one (every deposit, by month), on both engines:
#      answers per second, median and 99th-percentile latency of the
#      answered requests, answers by HTTP status (scripts/load/statuses.lua),
#      and how long the CGI processes still running when wrk stops take to
#      end. Two answers fetched with curl during each run must equal a
#      single CGI run's, but for the <Query1>/<Query2> timings.
#   2. Faults of PostgreSQL: stopped (pg_ctl stop -m fast) in the middle of
#      a yearly report; frozen (SIGSTOP for FREEZE seconds, default 8, then
#      SIGCONT) during one; stopped and restarted under a stream of requests
#      (two workers of curl --max-time, small and yearly reports). Every
#      answer must be a complete 200 (its body ends with "</xml>\r\n" and
#      its length is its Content-Length) or a 500/503 HTML page with a
#      message, and none may go unanswered within curl's --max-time; the
#      longest answer time is recorded. PostgreSQL answers again afterwards.
# No answer and no line of the error logs (lighttpd's, and the program's,
# which is lighttpd's standard error) may hold the database password.
# The summary table is printed and written to build-load/load-results.md;
# everything else the script writes also stays in build-load/. It exits
# non-zero when a body differs from a single run's or a fault check fails.
# LOAD_SETTINGS adds VAR=VALUE words to the CGI environment (for example
# "WSXML_MAX_CONCURRENT=8"). Every server it starts (lighttpd, PostgreSQL)
# is stopped when it ends, however it ends. docs/load.md tells more.
#
# With --cgi-vs-fastcgi it measures instead the persistent mode against CGI,
# side by side in one run (scripts/bench.sh calls it so; the opening
# balance from the database's summary against the statements is
# scripts/bench-summary.sh's): requests per second through lighttpd with
# wrk (RUNS runs, default 3, of DURATION seconds, default 10, at each count
# of FASTCGI_CONCURRENCY connections, default "1 4") of a trivial request
# (one day of a deposit that does not exist), the small report, the yearly
# one and one of two years by month, on both engines. Within a run the two
# (CGI, FastCGI) go one after the other, the order alternating from run to
# run; reported are each
# one's median and the median of the runs' ratios. Then the trivial request
# in the persistent mode against a static file of the same bytes that
# lighttpd sends itself, the two alternating in the same way; and the memory
# (resident set) of one FastCGI process after 100 trivial requests, after a
# yearly report, and after 10,000 more. Every mode gets
# WSXML_MAX_CONCURRENT=64.
# It writes build-load/cgi-vs-fastcgi.md.
#
# With --overload it measures instead overload of the persistent mode, on
# SQLite alone: the program as 2 FastCGI processes behind nginx (started by
# spawn-fcgi, nginx passing the receive time as WSXML_REQUEST_START) and behind
# lighttpd (bin-path, mod_magnet passing the receive time), as the guide
# writes both. For each web server and each concurrency of
# OVERLOAD_CONCURRENCY (default "64 256"), wrk asks for the yearly report for
# DURATION seconds (default 20) with a client timeout of 10 s; a health check
# (curl, the small report) is sent half way and another right after wrk
# stops, which waits for the requests queued before it (10 minutes at most).
# Reported: answers by status, median and 99th-percentile latency of those
# answered within 10 s, wrk's timeouts (answers later than 10 s) and socket
# errors, and the status and time of each health check. LOAD_SETTINGS goes to
# the FastCGI processes' environment (for example "WSXML_QUEUE_TIMEOUT=5").
# It writes build-load/overload.md.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
out="$root/build-load"
work="$out/load"
jobs="$(nproc 2>/dev/null || echo 2)"

mode=load
case "${1:-}" in
  "") ;;
  --cgi-vs-fastcgi) mode=cgi-vs-fastcgi ;;
  --overload) mode=overload ;;
  *) echo "usage: scripts/load.sh [--cgi-vs-fastcgi | --overload]" >&2; exit 2 ;;
esac
case "$mode" in
  load) duration="${DURATION:-15}" ;;
  overload) duration="${DURATION:-20}" ;;
  *) duration="${DURATION:-10}" ;;
esac
runs="${RUNS:-3}"
read -ra fastcgi_concurrency <<<"${FASTCGI_CONCURRENCY:-1 4}"
freeze="${FREEZE:-8}"
read -ra concurrency <<<"${CONCURRENCY:-1 8 32 64}"
read -ra overload_concurrency <<<"${OVERLOAD_CONCURRENCY:-64 256}"
read -ra extra_settings <<<"${LOAD_SETTINGS:-}"
# The longest wait for one answer, of curl and of wrk.
max_time=60
# With --overload: the clients' timeout, the FastCGI processes of each web
# server, and the longest wait of the health check sent after the load.
client_timeout=10
overload_procs=2
drain_limit=600
# How long the stream of requests of the restart fault lasts, and when
# PostgreSQL stops and starts again within it (seconds).
stream_seconds=24
stream_stop_at=4
stream_start_at=12

fail() {
  echo "load.sh: $*" >&2
  exit 1
}
for number in "$duration" "$freeze" "${concurrency[@]}" "${overload_concurrency[@]}" "$runs" "${fastcgi_concurrency[@]}"; do
  [[ "$number" =~ ^[1-9][0-9]*$ ]] ||
    fail "DURATION, FREEZE, CONCURRENCY, OVERLOAD_CONCURRENCY, RUNS and FASTCGI_CONCURRENCY take whole numbers of at least 1"
done
for setting in "${extra_settings[@]}"; do
  [[ "$setting" =~ ^[A-Z_][A-Z0-9_]*=[^\"\\]*$ ]] || fail "LOAD_SETTINGS takes VAR=VALUE words without quotes: $setting"
done

# shellcheck source=scripts/packages.sh
source "$here/packages.sh"
install_missing_packages "${LOAD_PACKAGES[@]}"

started="$(date +%s)"
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
# shellcheck source=scripts/measuring.sh
source "$here/measuring.sh"
measuring_build "$out" wsxmldorvik wsxml_demodb

rm -rf "$work"
mkdir -p "$work/answers" "$work/www"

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
if [ ! -e "$database" ] || [ "$WSXML_DEMODB" -nt "$database" ]; then
  echo "== large database"
  "$WSXML_DEMODB" --out "$database" --size large
fi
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
  [ -z "$PG_PORT" ] || cat <<EOF

[load_pg]
Driver = PostgreSQL Unicode
Servername = 127.0.0.1
Port = $PG_PORT
Database = dorvik
SSLmode = disable
UseDeclareFetch = 1
Fetch = 1000
EOF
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
  local port="$1" engine pair site procs sites
  {
    echo "server.document-root = \"$work/www\""
    echo "server.bind = \"127.0.0.1\""
    echo "server.port = $port"
    echo "server.errorlog = \"$work/lighttpd.log\""
    echo 'server.modules = ("mod_alias", "mod_cgi", "mod_setenv", "mod_fastcgi")'
    for engine in "${engines[@]}"; do
      echo "\$HTTP[\"url\"] =~ \"^/$engine/wsxmldorvik(/|\$)\" {"
      echo "    alias.url += (\"/$engine/wsxmldorvik\" => \"$WSXML_SERVICE\")"
      echo "    cgi.assign = (\"\" => \"\")"
      echo "    setenv.add-environment = ("
      while IFS= read -r pair; do
        echo "        \"${pair%%=*}\" => \"${pair#*=}\","
      done < <(settings_of "$engine")
      echo "    )"
      echo "}"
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
      echo "\$HTTP[\"url\"] =~ \"^/$site/wsxmldorvik(/|\$)\" {"
      echo "    fastcgi.server = (\"/$site/wsxmldorvik\" => (("
      echo "        \"socket\" => \"$work/$site.socket\","
      echo "        \"bin-path\" => \"$WSXML_SERVICE\","
      echo "        \"max-procs\" => $procs,"
      echo "        \"check-local\" => \"disable\","
      echo "        \"bin-environment\" => ("
      while IFS= read -r pair; do
        echo "            \"${pair%%=*}\" => \"${pair#*=}\","
      done < <(settings_of "$engine")
      echo "        ),"
      echo "    )))"
      echo "}"
    done
  } >"$work/lighttpd.conf"
}

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Starts a web server on a free loopback port, 20 tries at most:
#   start_on_free_port PID_VARIABLE STOP WRITE_CONF LOG -- COMMAND...
# WRITE_CONF PORT writes its configuration; COMMAND runs it in the
# foreground, its output appended to LOG; PID_VARIABLE gets its process id;
# STOP stops a try that did not answer within 10 s. Sets server_base to the
# server's URL, empty when no try answered.
start_on_free_port() {
  local pid_variable="$1" stop="$2" write_conf="$3" log="$4" port
  shift 5
  server_base=""
  for _ in $(seq 1 20); do
    port=$((20000 + RANDOM % 30000))
    port_in_use "$port" && continue
    "$write_conf" "$port"
    "$@" >>"$log" 2>&1 &
    printf -v "$pid_variable" '%s' "$!"
    for _ in $(seq 1 100); do
      kill -0 "${!pid_variable}" 2>/dev/null || break
      if curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$port/"; then
        server_base="http://127.0.0.1:$port"
        return 0
      fi
      sleep 0.1
    done
    "$stop"
  done
}

echo "== lighttpd"
lighttpd="$(command -v lighttpd || echo /usr/sbin/lighttpd)"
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
start_on_free_port lighttpd_pid stop_lighttpd write_lighttpd_conf "$work/cgi-errors.log" -- \
  "$lighttpd" -D -f "$work/lighttpd.conf"
base="$server_base"
[ -n "$base" ] || fail "lighttpd did not start: $(cat "$work/cgi-errors.log" "$work/lighttpd.log")"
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

# --- answers ----------------------------------------------------------------------------

reports=(small yearly)
query_of() {
  case "$1" in
    small) echo "desde=20240101&hasta=20240331&meses=3&depo=$depo" ;;
    two-years) echo "desde=20230101&hasta=20241231&meses=1" ;;
    *) echo "desde=20240101&hasta=20241231&meses=1" ;;
  esac
}
url_of() { echo "$base/$1/wsxmldorvik/T?$(query_of "$2")"; }

# Requests URL, waiting LIMIT seconds at most (default max_time); its
# headers and body go to answers/NAME.headers and answers/NAME.body. Prints
# "status seconds curl-exit-code".
fetch() {
  local url="$1" name="$2" limit="${3:-$max_time}" written code=0
  written="$(curl -sS --max-time "$limit" -D "$work/answers/$name.headers" -o "$work/answers/$name.body" \
    -w '%{http_code} %{time_total}' "$url" 2>/dev/null)" || code=$?
  echo "${written:-000 0} $code"
}

header_of() {
  tr -d '\r' <"$work/answers/$1.headers" 2>/dev/null |
    awk -v name="$2" 'index($0, ":") && tolower(substr($0, 1, index($0, ":") - 1)) == tolower(name) {
      value = substr($0, index($0, ":") + 1); sub(/^[ \t]+/, "", value); last = value } END { print last }'
}

# What an answer is:
#   complete  a 200 whose body ends with </xml>CRLF and whose length is its
#             Content-Length
#   partial   a 200 that is not complete
#   refusal   a 500 or 503 whose body is an HTML page with a heading or a
#             paragraph
#   unclear   any other answer
#   none      no answer within curl's --max-time, or no connection
classify() {
  local name="$1" status="$2" code="$3" body="$work/answers/$1.body" length size
  if [ "$status" = 200 ]; then
    length="$(header_of "$name" Content-Length)"
    size="$(wc -c <"$body" 2>/dev/null || echo 0)"
    if [ "$code" = 0 ] && [ "$length" = "$size" ] && cmp -s <(tail -c 8 "$body") <(printf '</xml>\r\n'); then
      echo complete
    else
      echo partial
    fi
  elif [ "$code" != 0 ] || [ "$status" = 000 ]; then
    echo none
  elif [[ "$status" =~ ^50[03]$ ]] && [[ "$(header_of "$name" Content-Type)" == text/html* ]] &&
    grep -qE '<h1>|<p>' "$body"; then
    echo refusal
  else
    echo unclear
  fi
}

# A document without its timing lines.
untimed() { LC_ALL=C grep -av '^<Query[12]>' "$1"; }

# The body of a single CGI run of each report on each engine, and how long
# that run took.
declare -A single_seconds single_bytes
echo "== single runs"
for engine in "${engines[@]}"; do
  mapfile -t settings < <(settings_of "$engine")
  for report in "${reports[@]}"; do
    answer="$work/single-$engine-$report"
    begun="$(date +%s.%N)"
    env -i PATH="$PATH" "${settings[@]}" PATH_INFO=/T QUERY_STRING="$(query_of "$report")" SERVER_PROTOCOL=HTTP/1.1 \
      REQUEST_METHOD=GET GATEWAY_INTERFACE=CGI/1.1 "$WSXML_SERVICE" >"$answer.cgi"
    single_seconds[$engine-$report]="$(awk -v a="$begun" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')"
    head -n 1 "$answer.cgi" | grep -q '^Status: 200' || fail "a single $report report on $engine failed: $(head -c 600 "$answer.cgi")"
    LC_ALL=C sed '1,/^\r$/d' "$answer.cgi" >"$answer.body"
    single_bytes[$engine-$report]="$(wc -c <"$answer.body")"
    echo "$engine $report: ${single_seconds[$engine-$report]} s, ${single_bytes[$engine-$report]} bytes"
  done
done

# --- CGI against FastCGI ---------------------------------------------------------------------

# Median of the numbers given, one a word.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# Requests per second of one wrk run on URL at CONNECTIONS; fails unless
# every answer was a 200.
requests_per_second() {
  local url="$1" name="$2" connections="$3" line
  wrk -t "$((connections < 2 ? 1 : 2))" -c "$connections" -d "${duration}s" --timeout "${max_time}s" -s "$here/load/statuses.lua" \
    "$url" >"$work/$name.wrk" 2>&1 || true
  line="$(grep '^load: ' "$work/$name.wrk" || true)"
  [ -n "$line" ] || fail "wrk gave no result for $name: $(tail -n 3 "$work/$name.wrk")"
  declare -A figure=()
  for pair in ${line#load: }; do figure[${pair%%=*}]="${pair#*=}"; done
  [[ "${figure[statuses]}" =~ ^200:[0-9]+$ ]] || fail "$name answered other than 200: ${figure[statuses]}"
  awk -v n="${figure[requests]}" -v s="${figure[seconds]}" 'BEGIN { printf "%.1f", n / s }'
}

# Resident set (KiB) of the one process of /mem-fcgi: the one listening on
# its socket.
memory_process_kib() {
  local pid
  pid="$(ss -xlpH | grep -F "$work/mem-fcgi.socket" | grep -o 'pid=[0-9]*' | head -n 1 | cut -d= -f2)"
  awk '/^VmRSS:/ { print $2 }' "/proc/${pid:-0}/status" 2>/dev/null || echo 0
}

if [ "$mode" = cgi-vs-fastcgi ]; then
  # A deposit that does not exist: the connection and the statements that
  # find nothing, the least a report costs.
  trivial="desde=20240101&hasta=20240101&meses=1&depo=999999"
  rows=()
  # The two ways of serving, in the order of the first run; each run
  # starts with the other.
  ways=(cgi fastcgi)
  site_of() {
    case "$2" in
      cgi) echo "$1" ;;
      *) echo "$1-fcgi" ;;
    esac
  }
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
  for engine in "${engines[@]}"; do
    for request in trivial small yearly two-years; do
      query="$trivial"
      [ "$request" = trivial ] || query="$(query_of "$request")"
      # Every way's answer equals a CGI run's but for the timings.
      for way in "${ways[@]}"; do
        site="$(site_of "$engine" "$way")"
        read -r status _ code <<<"$(fetch "$base/$site/wsxmldorvik/T?$query" "check-$site-$request")"
        [ "$status" = 200 ] || fail "$site answered $status to the $request request"
        cmp -s <(untimed "$work/answers/check-$engine-$request.body") \
          <(untimed "$work/answers/check-$site-$request.body") ||
          fail "the $way answer to the $request request on $engine differs from the CGI answer"
      done
      for connections in "${fastcgi_concurrency[@]}"; do
        declare -A figures=()
        fastcgi_per_cgi=()
        for run in $(seq 1 "$runs"); do
          order=("${ways[@]:$(((run - 1) % 2))}" "${ways[@]:0:$(((run - 1) % 2))}")
          echo "== wrk: $engine, $request request, $connections connections, run $run of $runs: ${order[*]}"
          declare -A this=()
          for way in "${order[@]}"; do
            this[$way]="$(requests_per_second "$base/$(site_of "$engine" "$way")/wsxmldorvik/T?$query" \
              "$way-$engine-$request-$connections-$run" "$connections")"
            [ "$way" != cgi ] || wait_for_cgi
            figures[$way]+=" ${this[$way]}"
          done
          fastcgi_per_cgi+=("$(ratio "${this[fastcgi]}" "${this[cgi]}")")
          unset this
        done
        # shellcheck disable=SC2086 # the runs' figures, one a word
        rows+=("| $engine | $request | $connections | $(median ${figures[cgi]}) | $(median ${figures[fastcgi]}) | $(median "${fastcgi_per_cgi[@]}")x |")
        echo "${rows[-1]}"
        unset figures
      done
    done
  done

  # The trivial request against a static file of its bytes, which lighttpd
  # sends itself: the least any answer through the same server costs.
  static_rows=()
  cp "$work/answers/check-sqlite-trivial.body" "$work/www/trivial.xml"
  for engine in "${engines[@]}"; do
    for connections in "${fastcgi_concurrency[@]}"; do
      static_figures=()
      fastcgi_figures=()
      slower=()
      for run in $(seq 1 "$runs"); do
        order=(static fastcgi)
        [ $((run % 2)) = 1 ] || order=(fastcgi static)
        echo "== wrk: $engine, trivial request against a static file, $connections connections, run $run of $runs: ${order[*]}"
        declare -A this=()
        for way in "${order[@]}"; do
          url="$base/trivial.xml"
          [ "$way" = static ] || url="$base/$engine-fcgi/wsxmldorvik/T?$trivial"
          this[$way]="$(requests_per_second "$url" "$way-$engine-trivial-$connections-$run" "$connections")"
        done
        static_figures+=("${this[static]}")
        fastcgi_figures+=("${this[fastcgi]}")
        slower+=("$(ratio "${this[static]}" "${this[fastcgi]}")")
        unset this
      done
      static_rows+=("| $engine | $connections | $(median "${static_figures[@]}") | $(median "${fastcgi_figures[@]}") | $(median "${slower[@]}")x |")
      echo "${static_rows[-1]}"
    done
  done

  echo "== memory of one FastCGI process"
  mem_url="$base/mem-fcgi/wsxmldorvik/T"
  curl -sS --max-time "$max_time" "$mem_url?$trivial&n=[1-100]" >/dev/null
  after_100="$(memory_process_kib)"
  curl -sS --max-time "$max_time" -o "$work/answers/mem-yearly.body" "$mem_url?$(query_of yearly)"
  after_large="$(memory_process_kib)"
  curl -sS --max-time "$max_time" "$mem_url?$trivial&n=[1-10000]" >/dev/null
  after_10000="$(memory_process_kib)"
  cmp -s <(untimed "$work/answers/mem-yearly.body") <(untimed "$work/single-sqlite-yearly.body") ||
    fail "the yearly report of the measured FastCGI process differs from a CGI run's"
  stop_lighttpd
  {
    echo "# CGI against FastCGI"
    echo
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on this machine: $jobs cores, program at"
    echo "$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown), lighttpd on 127.0.0.1, the large database."
    echo "wrk at ${fastcgi_concurrency[*]} connections, $runs runs of ${duration} s each; within a run CGI and FastCGI"
    echo "($jobs processes) one after the other, the order alternating from run to run. Requests per second (medians of the runs) and"
    echo "the medians of the runs' ratios. Trivial: \`/T?$trivial\`; small: \`/T?$(query_of small)\`;"
    echo "yearly: \`/T?$(query_of yearly)\`; two years: \`/T?$(query_of two-years)\`."
    echo
    echo "| engine | request | connections | CGI | FastCGI | FastCGI / CGI |"
    echo "|---|---|---|---|---|---|"
    printf '%s\n' "${rows[@]}"
    echo
    echo "The trivial request in the persistent mode (FastCGI) against a static file of its bytes"
    echo "through the same lighttpd, alternating within each run: requests per second (medians) and how many times"
    echo "longer the trivial request takes (the median of the runs' ratios)."
    echo
    echo "| engine | connections | static file | FastCGI, trivial | trivial / static |"
    echo "|---|---|---|---|---|"
    printf '%s\n' "${static_rows[@]}"
    echo
    echo "Resident set of one FastCGI process (SQLite): after 100 trivial requests ${after_100} KiB;"
    echo "after a yearly report (${single_bytes[sqlite-yearly]} bytes) ${after_large} KiB; after 10,000 more"
    echo "trivial requests ${after_10000} KiB."
  } >"$out/cgi-vs-fastcgi.md"
  echo
  cat "$out/cgi-vs-fastcgi.md"
  exit 0
fi

# --- overload of the persistent mode ---------------------------------------------------------

# nginx in front of the FastCGI processes that spawn-fcgi starts, as the
# guide's spawn-fcgi and nginx-fastcgi snippets write them, at the same URL
# as lighttpd's: /sqlite-fcgi/wsxmldorvik.
# shellcheck disable=SC2016 # nginx's variables, not the shell's
write_nginx_conf() {
  mkdir -p "$work/nginx"
  {
    [ "$(id -u)" -ne 0 ] || echo 'user root;'
    echo "pid $work/nginx/nginx.pid;"
    echo "error_log $work/nginx.log notice;"
    # A client connection and one to the processes for each of wrk's.
    echo 'events { worker_connections 2048; }'
    echo 'http {'
    echo '  access_log off;'
    for temp in client_body fastcgi proxy uwsgi scgi; do echo "  ${temp}_temp_path $work/nginx/$temp;"; done
    echo '  server {'
    echo "    listen 127.0.0.1:$1;"
    echo "    root $work/www;"
    echo '    location ~ ^/sqlite-fcgi/wsxmldorvik(/|$) {'
    echo '      fastcgi_split_path_info ^(/sqlite-fcgi/wsxmldorvik)(/.*)$;'
    echo '      include /etc/nginx/fastcgi_params;'
    echo '      fastcgi_param PATH_INFO $fastcgi_path_info;'
    echo '      fastcgi_param WSXML_REQUEST_START "t=${msec}";'
    echo "      fastcgi_pass unix:$work/fastcgi.socket;"
    echo '    }'
    echo '  }'
    echo '}'
  } >"$work/nginx.conf"
}

# Requests waiting on the processes' sockets (under the work folder), as
# the kernel's accept queues count them.
queued() { ss -xlH | awk -v dir="$work/" 'index($5, dir) == 1 { n += $3 } END { print n + 0 }'; }

# Measures one web server (its URLs start with base): wrk on the yearly
# report at each concurrency, a health check half way through and one right
# after, and how long after wrk stopped the queue was empty (drain_limit
# seconds at most; the next run starts then); appends a row to
# overload_rows.
overload_rows=()
measure_overload() {
  local server="$1" c name line during after job stopped end drain pair
  local during_status during_seconds after_status after_seconds
  for c in "${overload_concurrency[@]}"; do
    name="overload-$server-c$c"
    echo "== wrk: $server, yearly report, $c connections, ${duration} s, client timeout ${client_timeout} s"
    (
      sleep "$(awk -v d="$duration" 'BEGIN { printf "%.2f", d / 2 }')"
      fetch "$(url_of sqlite-fcgi small)" "$name-during" >"$work/answers/$name-during.result"
    ) &
    job=$!
    background+=("$job")
    wrk -t 2 -c "$c" -d "${duration}s" --timeout "${client_timeout}s" -s "$here/load/statuses.lua" \
      "$(url_of sqlite-fcgi yearly)" >"$work/$name.wrk" 2>&1 || true
    stopped="$(date +%s.%N)"
    # Queued behind whatever the processes still have to do: it waits for
    # them.
    read -r after_status after_seconds _ <<<"$(fetch "$(url_of sqlite-fcgi small)" "$name-after" "$drain_limit")"
    end=$(($(date +%s) + drain_limit))
    while [ "$(queued)" -gt 0 ] && [ "$(date +%s)" -lt "$end" ]; do sleep 0.5; done
    drain="$(awk -v a="$stopped" -v b="$(date +%s.%N)" 'BEGIN { printf "%.0f", b - a }')"
    [ "$(queued)" -eq 0 ] || drain=">$drain_limit"
    wait_job "$job"
    { read -r during_status during_seconds _ <"$work/answers/$name-during.result"; } 2>/dev/null ||
      during_status=000 during_seconds=0
    line="$(grep '^load: ' "$work/$name.wrk" || true)"
    [ -n "$line" ] || fail "wrk gave no result for $name: $(tail -n 3 "$work/$name.wrk")"
    declare -A figure=()
    for pair in ${line#load: }; do figure[${pair%%=*}]="${pair#*=}"; done
    during="$during_status in $(printf '%.1f' "$during_seconds") s"
    after="$after_status in $(printf '%.1f' "$after_seconds") s"
    overload_rows+=("| $server | $c | ${figure[requests]} | ${figure[statuses]:--} | ${figure[p50_ms]} | ${figure[p99_ms]} | ${figure[timeouts]} / ${figure[errors]} | $during | $after | $drain |")
    echo "${overload_rows[-1]}"
  done
}

if [ "$mode" = overload ]; then
  measure_overload lighttpd
  stop_lighttpd

  echo "== nginx, $overload_procs processes started by spawn-fcgi"
  mapfile -t settings < <(settings_of sqlite)
  # The processes' standard error, the program's error log.
  env -i PATH="$PATH" "${settings[@]}" spawn-fcgi -s "$work/fastcgi.socket" -F "$overload_procs" \
    -P "$work/spawn-fcgi.pid" -- "$WSXML_SERVICE" >>"$work/spawn-fcgi.log" 2>&1 ||
    fail "spawn-fcgi failed: $(tail -n 5 "$work/spawn-fcgi.log")"
  nginx="$(command -v nginx || echo /usr/sbin/nginx)"
  : >"$work/nginx.log"
  start_on_free_port nginx_pid stop_nginx write_nginx_conf "$work/nginx.log" -- \
    "$nginx" -p "$work/nginx" -c "$work/nginx.conf" -g 'daemon off;'
  base="$server_base"
  [ -n "$base" ] || fail "nginx did not start: $(cat "$work/nginx.log")"
  measure_overload nginx
  stop_nginx

  {
    echo "# Overload of the persistent mode"
    echo
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on this machine: $jobs cores, program at"
    echo "$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown), the large database in SQLite, $overload_procs FastCGI"
    echo "processes behind each web server on 127.0.0.1, both passing the receive time (WSXML_REQUEST_START).${extra_settings[*]:+ Settings: ${extra_settings[*]}.}"
    echo "wrk for ${duration} s on the yearly report (one run alone: ${single_seconds[sqlite-yearly]} s) with a client timeout of"
    echo "${client_timeout} s; health check: the small report (\`/T?$(query_of small)\`), sent half way"
    echo "through (curl waits ${max_time} s at most) and right after wrk stops (${drain_limit} s at most)."
    echo "Answers: within the run, by status; latency of those answered within ${client_timeout} s; timeouts:"
    echo "answers later than ${client_timeout} s, as wrk counts them; queue: seconds from wrk's end until no request"
    echo "waited on the processes' sockets. Load average (1, 5, 15 min) before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)."
    echo
    echo "| server | connections | answers | statuses | p50 ms | p99 ms | wrk timeouts / errors | health check during | health check after | queue s |"
    echo "|---|---|---|---|---|---|---|---|---|---|"
    printf '%s\n' "${overload_rows[@]}"
  } >"$out/overload.md"
  echo
  cat "$out/overload.md"
  exit 0
fi

# --- 1. load --------------------------------------------------------------------------------

faults=()
load_rows=()
# Fetches two answers while wrk runs, a third and two thirds into it.
sample_during_run() {
  local url="$1" name="$2" i
  for i in 1 2; do
    sleep "$(awk -v d="$duration" 'BEGIN { printf "%.2f", d / 3 }')"
    fetch "$url" "$name-$i" >"$work/answers/$name-$i.result"
  done
}

for engine in "${engines[@]}"; do
  for report in "${reports[@]}"; do
    for c in "${concurrency[@]}"; do
      name="load-$engine-$report-c$c"
      url="$(url_of "$engine" "$report")"
      echo "== wrk: $engine, $report report, $c connections, ${duration} s"
      sample_during_run "$url" "$name" &
      sampler=$!
      background+=("$sampler")
      wrk -t "$((c < 2 ? c : 2))" -c "$c" -d "${duration}s" --timeout "${max_time}s" -s "$here/load/statuses.lua" \
        "$url" >"$work/$name.wrk" 2>&1 || true
      wait_for_cgi
      wait_job "$sampler"
      line="$(grep '^load: ' "$work/$name.wrk" || true)"
      if [ -z "$line" ]; then
        faults+=("wrk gave no result for $name: $(tail -n 3 "$work/$name.wrk")")
        continue
      fi
      declare -A figure=()
      for pair in ${line#load: }; do figure[${pair%%=*}]="${pair#*=}"; done
      # Bodies of the sampled answers: equal to the single run's, or what
      # they were instead.
      bodies=""
      for i in 1 2; do
        { read -r status seconds code <"$work/answers/$name-$i.result"; } 2>/dev/null || status=000 seconds=0 code=-1
        kind="$(classify "$name-$i" "$status" "$code")"
        if [ "$kind" = complete ]; then
          if cmp -s <(untimed "$work/answers/$name-$i.body") <(untimed "$work/single-$engine-$report.body"); then
            kind=equal
          else
            kind=differs
            faults+=("the body of $name-$i differs from a single run's")
          fi
        fi
        [ "$kind" != partial ] && [ "$kind" != unclear ] || faults+=("$name-$i: $kind answer, status $status")
        bodies+="${bodies:+, }$kind"
      done
      rps="$(awk -v n="${figure[requests]}" -v s="${figure[seconds]}" 'BEGIN { printf "%.2f", (s > 0 ? n / s : 0) }')"
      p50="${figure[p50_ms]}"
      p99="${figure[p99_ms]}"
      if [ "${figure[requests]}" = 0 ]; then p50="-"; p99="-"; fi
      load_rows+=("| $engine | $report | $c | ${figure[requests]} | $rps | $p50 | $p99 | ${figure[statuses]:--} | ${figure[timeouts]} / ${figure[errors]} | $drained | $bodies |")
      echo "${load_rows[-1]}"
      unset figure
    done
  done
done

# --- 2. faults ------------------------------------------------------------------------------

fault_rows=()
# Tallies answer lines "name status kind seconds" of FILE into one row of
# the faults table, and notes every answer that breaks the rules.
tally() {
  local fault="$1" file="$2" name status kind seconds
  local total=0 complete=0 refusal=0 partial=0 unclear=0 none=0 longest=0
  while read -r name status kind seconds; do
    total=$((total + 1))
    case "$kind" in
      complete) complete=$((complete + 1)) ;;
      refusal) refusal=$((refusal + 1)) ;;
      partial) partial=$((partial + 1)) ;;
      unclear) unclear=$((unclear + 1)) ;;
      *) none=$((none + 1)) ;;
    esac
    [ "$kind" = complete ] || [ "$kind" = refusal ] || faults+=("$fault: $name answered $kind (status $status after $seconds s)")
    longest="$(awk -v a="$longest" -v b="$seconds" 'BEGIN { print (b > a ? b : a) }')"
  done <"$file"
  [ "$total" -gt 0 ] || faults+=("$fault: no answer was recorded")
  fault_rows+=("| $fault | $total | $complete | $refusal | $partial | $unclear | $none | $(printf '%.2f' "$longest") |")
  echo "${fault_rows[-1]}"
}

# Fetches URL as NAME and appends its line "name status kind seconds" to FILE.
fetch_into() {
  local url="$1" name="$2" file="$3" status seconds code
  read -r status seconds code <<<"$(fetch "$url" "$name")"
  echo "$name $status $(classify "$name" "$status" "$code") $seconds" >>"$file"
}

# Seconds to wait after a yearly PostgreSQL report began, to be in its
# middle.
mid_report="$(awk -v s="${single_seconds[pg-yearly]}" 'BEGIN { w = s * 0.4; printf "%.2f", (w < 0.3 ? 0.3 : w) }')"

# After each fault PostgreSQL answers again: a small report is complete.
answers_again() {
  local fault="$1" status seconds code
  read -r status seconds code <<<"$(fetch "$(url_of pg small)" "$fault-after")"
  [ "$(classify "$fault-after" "$status" "$code")" = complete ] ||
    faults+=("$fault: PostgreSQL did not answer again afterwards (status $status)")
}

echo "== fault: PostgreSQL stopped in the middle of a yearly report"
: >"$work/fault-stop.txt"
fetch_into "$(url_of pg yearly)" fault-stop "$work/fault-stop.txt" &
job=$!
background+=("$job")
sleep "$mid_report"
pg_ctl_do stop
wait_job "$job"
pg_ctl_do restart
tally "PostgreSQL stopped (fast) mid-report" "$work/fault-stop.txt"
answers_again fault-stop

echo "== fault: PostgreSQL frozen for $freeze s during a yearly report"
: >"$work/fault-freeze.txt"
fetch_into "$(url_of pg yearly)" fault-freeze "$work/fault-freeze.txt" &
job=$!
background+=("$job")
sleep "$mid_report"
postmaster="$(head -n 1 "$pg_data/cluster/postmaster.pid")"
mapfile -t frozen < <(echo "$postmaster"; pgrep -P "$postmaster")
kill -STOP "${frozen[@]}"
sleep "$freeze"
kill -CONT "${frozen[@]}"
frozen=()
wait_job "$job"
tally "PostgreSQL frozen ${freeze} s mid-report" "$work/fault-freeze.txt"
answers_again fault-freeze

echo "== fault: PostgreSQL stopped and restarted under a stream of requests (${stream_seconds} s)"
: >"$work/fault-stream.txt"
# Requests one report after the other until the stream's end (200 at most).
stream_worker() {
  local report="$1" end="$2" n=0
  while [ "$n" -lt 200 ] && [ "$(date +%s)" -lt "$end" ]; do
    n=$((n + 1))
    fetch_into "$(url_of pg "$report")" "stream-$report-$n" "$work/fault-stream.txt"
  done
}
end=$(($(date +%s) + stream_seconds))
workers=()
for report in "${reports[@]}"; do
  stream_worker "$report" "$end" &
  workers+=($!)
  background+=($!)
done
sleep "$stream_stop_at"
pg_ctl_do stop
sleep "$((stream_start_at - stream_stop_at))"
pg_ctl_do restart
for job in "${workers[@]}"; do
  wait_job "$job"
done
tally "PostgreSQL stopped at ${stream_stop_at} s, restarted at ${stream_start_at} s, stream of 2 workers" \
  "$work/fault-stream.txt"
answers_again fault-stream

wait_for_cgi
stop_lighttpd

# --- the password ----------------------------------------------------------------------------

password_leaks="$(grep -rlF -f "$work/pg-password" "$work/answers" "$work/lighttpd.log" "$work/cgi-errors.log" \
  2>/dev/null || true)"
[ -z "$password_leaks" ] || faults+=("the database password is in: $password_leaks")
log_lines="$(grep -c 'wsxmldorvik: ' "$work/cgi-errors.log" || true)"

# --- summary ---------------------------------------------------------------------------------

elapsed=$(($(date +%s) - started))
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"
{
  echo "# Load and fault measurements"
  echo
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on this machine: $jobs cores ($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)),"
  echo "program at $(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown), lighttpd CGI on 127.0.0.1,"
  echo "large database: $movements movement rows, $containers containers, $deposits deposits, in SQLite and in"
  echo "PostgreSQL $("$pg_bin/postgres" --version | awk '{ print $3 }'). ${duration} s per wrk run; curl and wrk wait ${max_time} s at most"
  echo "for an answer.${extra_settings[*]:+ CGI settings: ${extra_settings[*]}.} The script took ${elapsed} s; the load"
  echo "average (1, 5, 15 min) was $load_before before it and $load_after after it."
  echo
  echo "Reports: small = \`/T?$(query_of small)\`, yearly = \`/T?$(query_of yearly)\`."
  echo
  echo "## One CGI run, no load"
  echo
  echo "| engine | report | seconds | bytes |"
  echo "|---|---|---|---|"
  for engine in "${engines[@]}"; do
    for report in "${reports[@]}"; do
      echo "| $engine | $report | ${single_seconds[$engine-$report]} | ${single_bytes[$engine-$report]} |"
    done
  done
  echo
  echo "## Load (wrk through lighttpd)"
  echo
  echo "Answered: requests answered within the run; latency of those; statuses: answers by HTTP status;"
  echo "drain: seconds the CGI processes still running when wrk stopped took to end; sampled bodies: two"
  echo "answers fetched with curl during the run, compared with the single run's."
  echo
  echo "| engine | report | connections | answered | answers/s | p50 ms | p99 ms | statuses | wrk timeouts / errors | drain s | sampled bodies |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${load_rows[@]}"
  echo
  echo "## Faults of PostgreSQL"
  echo
  echo "Complete: 200 with the whole document; refusal: 500/503 HTML page; partial: 200 with a cut"
  echo "document; unclear: any other answer; none: no answer within ${max_time} s."
  echo
  echo "| fault | answers | complete | refusal | partial | unclear | none | longest s |"
  echo "|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${fault_rows[@]}"
  echo
  if [ -z "$password_leaks" ]; then
    echo "Lines in the program's error log: $log_lines. The database password is in no answer and no log line."
  else
    echo "Lines in the program's error log: $log_lines. The database password is in some files (see below)."
  fi
  echo
  if [ "${#faults[@]}" -eq 0 ]; then
    echo "Every check passed."
  else
    echo "Checks that failed:"
    echo
    printf -- '- %s\n' "${faults[@]}"
  fi
} >"$out/load-results.md"

echo
cat "$out/load-results.md"
echo
echo "written to $out/load-results.md"
[ "${#faults[@]}" -eq 0 ]
