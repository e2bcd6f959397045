#!/usr/bin/env bash
# End-to-end: a database that stops answering never takes the persistent
# mode with it. Two pools of two FastCGI processes that give a request 8 s
# (WSXML_REQUEST_TIMEOUT) are tried in turn: lighttpd starting them itself
# (the guide's lighttpd-fastcgi snippet, mod_fastcgi's bin-path, with
# max-procs 2: a socket a process), and nginx in front of two processes
# that spawn-fcgi started on one shared socket (the guide's spawn-fcgi and
# nginx-fastcgi snippets, with -F 2). Under each the database stalls:
#   postgresql  every process of a PostgreSQL server of the test's own is
#               stopped with SIGSTOP for 40 s, then continued; the run's
#               server, which other tests use meanwhile, is left alone
#   sqlite      a second process, the sqlite3 shell, holds BEGIN EXCLUSIVE
#               on the demo database for 30 s, then commits
# Meanwhile a client asks for a small report: 10 requests at once when the
# stall begins, then one every 2 s, as a health check does. Each of them is
# answered within 18 s (the time limit, the 5 s a process whose request is
# stuck past it is given before it ends, and the start of the process that
# replaces it) by the service itself: a 500 with the deadline's page, a 503
# with Retry-After or a complete report; never by the web server (502, 504)
# nor with a dropped connection.
# A deadline's 500 comes within 1 s of the time limit, counted from when
# the web server received the request. No process ends: the same processes
# serve from start to end (one stuck past its deadline starts afresh in
# place), and the service answers 200 again within 2 s of the database
# answering a new connection again, plus the time the pool's first request
# took before the stall (a process that started afresh in place makes its
# first request on a new connection again, which on a loaded machine takes
# far longer than those that follow).
# Each request's time sent (seconds after the stall began), status and time
# taken are printed as a table; the tables, the answers and the logs are
# kept in the run's artifacts (cgi.sh).
#   usage: stall_test.sh SERVICE_PROGRAM DEMODB_PROGRAM
set -euo pipefail
# EPOCHREALTIME and awk agree on the decimal point.
export LC_NUMERIC=C

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tests/e2e/helpers.sh
source "$here/helpers.sh" cgi guide cases fastcgi lock postgresql

service="$1"
demodb="$2"
lighttpd="$(command -v lighttpd || echo /usr/sbin/lighttpd)"
nginx="$(command -v nginx || echo /usr/sbin/nginx)"

request_timeout=8
# The longest a request may wait for its answer while the database stalls:
# the time limit, the grace of a process whose request is stuck past it, and
# the start of the process that replaces it.
answer_limit=$((request_timeout + 5 + 5))
# curl waits longer, so that an answer that comes too late is measured, and
# gives up then, so that one that never comes fails the test, not hangs it.
max_time=$((answer_limit + 7))
# The service answers 200 again at most this long (and the first request's
# time before the stall) after the database does.
recovery_limit=2
# The deadline's 500 comes at most this long after the time limit.
deadline_lateness=1
deadline_text="The request did not finish within its time limit of $request_timeout s"

# The guide's lighttpd-fastcgi snippet with two processes and the time limit.
fastcgi_edit='s/"max-procs" => [0-9]*/"max-procs" => 2/
/"bin-environment" => (/a\            "WSXML_REQUEST_TIMEOUT" => "'"$request_timeout"'",'

# What a stall leaves running until it ends: the PostgreSQL processes
# stopped with SIGSTOP, the sqlite3 shell that holds its lock
# (lock.sh), the private PostgreSQL server's folder, and the client's
# requests still waiting.
frozen=()
probes=()
# The web server of the pool at work: lighttpd or nginx.
server=lighttpd

end_stall() {
  [ "${#frozen[@]}" -eq 0 ] || kill -CONT "${frozen[@]}" 2>/dev/null || true
  frozen=()
  e2e_unlock_now
}

# Ends what the test started, the stall first, so that processes waiting on
# the database can finish: the client's requests, the pool (stop_pool), and
# the private PostgreSQL server, whose logs stay in its folder's logs for
# the artifacts.
e2e_stop_server() {
  local pid
  end_stall
  for pid in "${probes[@]}"; do
    # shellcheck disable=SC2046 # one process id a word: the request's curl
    kill $(pgrep -P "$pid") "$pid" 2>/dev/null || true
  done
  probes=()
  stop_pool
  e2e_pg_stop
}

# shellcheck source=tests/e2e/stalls.sh
source "$here/stalls.sh"

# The FastCGI processes of the pool, one a line.
pool() {
  if [ "$server" = lighttpd ]; then
    e2e_fastcgi_processes "$E2E_SERVER_PID"
  else
    sort "$E2E_DIR/run/wsxmldorvik/spawn-fcgi.pid"
  fi
}

start_lighttpd() {
  e2e_launch_server "$E2E_DIR/lighttpd.log" 'server started' e2e_fastcgi_lighttpd_conf "$fastcgi_edit" -- \
    "$lighttpd" -D -f "$E2E_DIR/lighttpd.conf"
  for _ in $(seq 1 100); do
    [ "$(e2e_fastcgi_processes "$E2E_SERVER_PID" | wc -l)" -lt 2 ] || return 0
    sleep 0.1
  done
  faults+=("lighttpd did not start 2 FastCGI processes")
}

# The guide's spawn-fcgi snippet as the test's user (its switches to
# www-data left out), two processes with the time limit, then nginx.
start_nginx() {
  rm -f "$E2E_DIR/run/wsxmldorvik/spawn-fcgi.pid"
  e2e_fastcgi_snippet spawn-fcgi |
    sed -E 's/ -(o|g|u|U|G) www-data//g; s/ -F [0-9]+/ -F 2/
      s#env -i PATH=/usr/bin:/bin#& '"${test_environment[*]} WSXML_REQUEST_TIMEOUT=$request_timeout"'#' \
      >"$E2E_DIR/spawn-fcgi.sh"
  bash -e "$E2E_DIR/spawn-fcgi.sh" >"$E2E_DIR/spawn-fcgi.log" 2>&1 || faults+=("spawn-fcgi: $(cat "$E2E_DIR/spawn-fcgi.log")")
  e2e_launch_server "$E2E_DIR/nginx.log" 'start worker process' e2e_fastcgi_nginx_conf nginx-fastcgi -- \
    "$nginx" -p "$E2E_DIR/nginx" -c "$E2E_DIR/nginx.conf" -g 'daemon off;'
}

# Ends the web server and the pool: lighttpd ends its processes with
# SIGTERM, those spawn-fcgi started get it here; one still there after 10 s
# is killed.
stop_pool() {
  local pid processes=""
  [ -z "$E2E_SERVER_PID" ] || processes="$(pool 2>/dev/null || true)"
  if [ -n "$E2E_SERVER_PID" ]; then
    kill "$E2E_SERVER_PID" 2>/dev/null || true
    wait "$E2E_SERVER_PID" 2>/dev/null || true
    E2E_SERVER_PID=""
  fi
  # shellcheck disable=SC2086 # one process id a word
  [ "$server" = lighttpd ] || [ -z "$processes" ] || kill $processes 2>/dev/null || true
  for pid in $processes; do
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" != wsxmldorvik ] || kill -KILL "$pid" 2>/dev/null || true
  done
}

# The web server's logs of a scenario, before the next one's replace them.
keep_logs() {
  if [ "$server" = lighttpd ]; then
    cp "$E2E_DIR/lighttpd.log" "$E2E_DIR/lighttpd.log.out" "$E2E_DIR/kept/$1/"
  else
    cp "$E2E_DIR/nginx.log" "$E2E_DIR/nginx.log.out" "$E2E_DIR/spawn-fcgi.log" "$E2E_DIR/kept/$1/"
  fi
}

e2e_init
trap 'exit 143' TERM INT
root="$E2E_DIR/root"
E2E_SECRET="$WSXML_TEST_PASSWORD"
e2e_fastcgi_install "$service"
mapfile -t test_environment < <(e2e_cgi_environment)
export "${test_environment[@]}"

# --- PostgreSQL frozen ---------------------------------------------------------------------

# A server of the test's own (postgresql.sh), whose read-only login has the
# password of the guide's password file.
e2e_pg_start "$root"

# The postmaster first, so that it starts no process the stop misses.
freeze_postgresql() {
  local postmaster
  postmaster="$(head -n 1 "$E2E_PG_DATA/cluster/postmaster.pid")"
  kill -STOP "$postmaster"
  frozen=("$postmaster")
  mapfile -t -O 1 frozen < <(pgrep -P "$postmaster")
  kill -STOP "${frozen[@]}"
}

# Continues the server's processes and returns once a new connection gets
# an answer from the report's movements again (30 s at most).
release_postgresql() {
  end_stall
  for _ in $(seq 1 300); do
    e2e_pg_sql -d dorvik -c 'select count(*) from Fila_Movimiento' >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  faults+=("postgresql: the server did not answer again within 30 s of being continued")
}

for server in lighttpd nginx; do
  "start_$server"
  run_stall postgresql 40 freeze_postgresql release_postgresql "/cgi-bin/wsxmldorvik/T?depo=10&desde=20240105&hasta=20240105&meses=1"
  stop_pool
  keep_logs "$server-postgresql"
done
e2e_pg_stop

# --- SQLite locked -------------------------------------------------------------------------

database="$root/var/lib/wsxmldorvik/dorvik.db"
"$demodb" --out "$database" --size tiny >/dev/null
e2e_guide_snippet odbc-sqlite "$root" >"$root/etc/wsxmldorvik/odbc.ini"
cp /etc/odbcinst.ini "$root/etc/wsxmldorvik/odbcinst.ini"

hold_sqlite() {
  e2e_lock_sqlite "$database" "$E2E_DIR/kept/$server-sqlite/holder.out" 2>"$E2E_DIR/holder.err" ||
    faults+=("sqlite: $(cat "$E2E_DIR/holder.err")")
}

release_sqlite() {
  e2e_unlock 2>"$E2E_DIR/holder.err" || faults+=("sqlite: $(cat "$E2E_DIR/holder.err")")
}

for server in lighttpd nginx; do
  "start_$server"
  run_stall sqlite 30 hold_sqlite release_sqlite "/cgi-bin/wsxmldorvik/T?depo=2&desde=20180101&hasta=20180131&meses=1"
  stop_pool
  keep_logs "$server-sqlite"
done

for log in "$E2E_DIR"/kept/*/*.log "$root/var/log/wsxmldorvik" "$root/var/lib/wsxmldorvik/debug"; do
  ! grep -rqF -- "$E2E_SECRET" "$log" || faults+=("the database password is in $log")
done
e2e_sanitizer_reports || faults+=("a sanitizer reported an error")
if [ "${#faults[@]}" -gt 0 ]; then
  printf 'not ok - %s\n' "${faults[@]}"
  exit 1
fi
echo "ok - every request during both stalls was answered in time by the service, which answered 200 again after them"
