# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154 # work and duration are the sourcing script's, which reads order, base and lighttpd_pid
# Sourced by the measuring scripts that serve the program through a web
# server of their own and load it with wrk (load.sh, bench-summary.sh).
# Needs here (the scripts folder), work (the script's working folder),
# duration (the seconds of a wrk run) and fail.
#
#   start_on_free_port PID_VARIABLE STOP WRITE_CONF LOG -- COMMAND...
#       starts a web server on a free loopback port (see below)
#   start_lighttpd
#       lighttpd on $work/lighttpd.conf, which write_lighttpd_conf PORT
#       writes; its output and the CGI processes' standard error go to
#       $work/cgi-errors.log; stop_lighttpd stops a try that did not
#       answer. Sets lighttpd_pid and base, the server's URL
#   lighttpd_conf_head ROOT PORT
#       the server lines of a lighttpd.conf: document root, the loopback
#       port, the error log $work/lighttpd.log and the modules
#   lighttpd_cgi_site SITE VAR=VALUE...
#   lighttpd_fastcgi_site SITE SOCKET PROCESSES VAR=VALUE...
#       the program at /SITE/wsxmldorvik with that environment, as CGI (the
#       guide's lighttpd snippet) or in the persistent mode with PROCESSES
#       processes on the unix socket SOCKET (its lighttpd-fastcgi snippet)
#   wrk_run NAME URL CONNECTIONS TIMEOUT [THREADS]
#       wrk for duration seconds with scripts/load/statuses.lua, its output
#       in $work/NAME.wrk; THREADS defaults to 1 for one connection, else 2
#   wrk_figures NAME
#       puts the figures of that run (requests, seconds, statuses, p50_ms,
#       p99_ms, timeouts, errors) into the caller's associative array
#       figure; answers non-zero when wrk gave none
#   wrk_all_200 NAME
#       the same, failing the script when wrk gave none or when any answer
#       was other than a 200
#   wrk_rate
#       requests per second of figure, to a tenth
#   alternate RUN FIRST SECOND
#       sets order to FIRST SECOND for odd runs, SECOND FIRST for even ones
#   median NUMBER...     the median, of numbers given one a word
#   ratio A B            A / B to two places, 0 when B is 0
#   untimed FILE         a document without its <Query1>/<Query2> timing lines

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

start_lighttpd() {
  start_on_free_port lighttpd_pid stop_lighttpd write_lighttpd_conf "$work/cgi-errors.log" -- \
    "$(command -v lighttpd || echo /usr/sbin/lighttpd)" -D -f "$work/lighttpd.conf"
  base="$server_base"
  [ -n "$base" ] || fail "lighttpd did not start: $(cat "$work/cgi-errors.log" "$work/lighttpd.log")"
}

lighttpd_conf_head() {
  echo "server.document-root = \"$1\""
  echo "server.bind = \"127.0.0.1\""
  echo "server.port = $2"
  echo "server.errorlog = \"$work/lighttpd.log\""
  echo 'server.modules = ("mod_alias", "mod_cgi", "mod_setenv", "mod_fastcgi")'
}

lighttpd_cgi_site() {
  local site="$1" pair
  shift
  echo "\$HTTP[\"url\"] =~ \"^/$site/wsxmldorvik(/|\$)\" {"
  echo "    alias.url += (\"/$site/wsxmldorvik\" => \"$WSXML_SERVICE\")"
  echo "    cgi.assign = (\"\" => \"\")"
  echo "    setenv.add-environment = ("
  for pair in "$@"; do echo "        \"${pair%%=*}\" => \"${pair#*=}\","; done
  echo "    )"
  echo "}"
}

lighttpd_fastcgi_site() {
  local site="$1" socket="$2" procs="$3" pair
  shift 3
  echo "\$HTTP[\"url\"] =~ \"^/$site/wsxmldorvik(/|\$)\" {"
  echo "    fastcgi.server = (\"/$site/wsxmldorvik\" => (("
  echo "        \"socket\" => \"$socket\","
  echo "        \"bin-path\" => \"$WSXML_SERVICE\","
  echo "        \"max-procs\" => $procs,"
  echo "        \"check-local\" => \"disable\","
  echo "        \"bin-environment\" => ("
  for pair in "$@"; do echo "            \"${pair%%=*}\" => \"${pair#*=}\","; done
  echo "        ),"
  echo "    )))"
  echo "}"
}

wrk_run() {
  local name="$1" url="$2" connections="$3" timeout="$4"
  local threads="${5:-$((connections < 2 ? 1 : 2))}"
  wrk -t "$threads" -c "$connections" -d "${duration}s" --timeout "${timeout}s" -s "$here/load/statuses.lua" \
    "$url" >"$work/$name.wrk" 2>&1 || true
}

wrk_figures() {
  local line pair
  line="$(grep '^load: ' "$work/$1.wrk" || true)"
  [ -n "$line" ] || return 1
  for pair in ${line#load: }; do figure[${pair%%=*}]="${pair#*=}"; done
}

wrk_all_200() {
  wrk_figures "$1" || fail "wrk gave no result for $1: $(tail -n 3 "$work/$1.wrk")"
  [[ "${figure[statuses]}" =~ ^200:[0-9]+$ ]] || fail "$1 answered other than 200: ${figure[statuses]}"
}

wrk_rate() { awk -v n="${figure[requests]}" -v s="${figure[seconds]}" 'BEGIN { printf "%.1f", n / s }'; }

alternate() {
  order=("$2" "$3")
  [ $(($1 % 2)) = 1 ] || order=("$3" "$2")
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
untimed() { LC_ALL=C grep -av '^<Query[12]>' "$1"; }
