# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154 # the test's settings and folders are rollout_test.sh's, which reads the clients' faults
# Sourced by rollout_test.sh: its client, which asks for the report one
# request after the other while a rollout runs, and what the test leaves
# running, stopped at exit; a rollout scenario run while the database is
# locked, the database's lock, and the guide's replacement of the program
# file.

clients=()
faults=()
# systemd-socket-activate of the package's pool.
activator=""

stop_client() {
  : >"$E2E_DIR/stop-client"
  [ "${#clients[@]}" -eq 0 ] || wait "${clients[@]}" || true
  clients=()
}

# Ends the client, the lock, the web server, the processes (lighttpd ends
# its own; the pools' processes end on SIGTERM) and the test's PostgreSQL
# server.
e2e_stop_server() {
  stop_client
  e2e_unlock_now
  if [ -n "$E2E_SERVER_PID" ]; then
    kill "$E2E_SERVER_PID" 2>/dev/null || true
    wait "$E2E_SERVER_PID" 2>/dev/null || true
    E2E_SERVER_PID=""
  fi
  # shellcheck disable=SC2046 # one process id a word (sort ends every line)
  kill $(sort "$E2E_DIR"/run/wsxmldorvik/pool-*.pid 2>/dev/null) 2>/dev/null || true
  if [ -n "$activator" ]; then
    kill "$activator" 2>/dev/null || true
    wait "$activator" 2>/dev/null || true
    activator=""
  fi
  e2e_pg_stop
}

# Asks for PATH as NAME; the line "NAME STATUS FAULT" goes into the
# scenario's records, the answer into answers/NAME when it is faulty.
fetch() {
  local name="$1" folder="$answers/$1" status fault=""
  mkdir -p "$folder"
  status="$(curl -sS --max-time 60 -D "$folder/headers" -o "$folder/body" -w '%{http_code}' "$E2E_URL$2" \
    2>"$folder/curl.log")" || fault="no answer: $(tr -d '\r\n' <"$folder/curl.log")"
  if [ -z "$fault" ]; then
    E2E_HEADERS="$folder/headers"
    E2E_BODY="$folder/body"
    if [ "$status" != 200 ]; then
      fault="status $status"
    elif ! e2e_whole_report; then
      fault="an incomplete report"
    fi
  fi
  echo "$name ${status:-000} ${fault:-ok}" >>"$records"
  [ -n "$fault" ] || rm -rf "$folder"
}

start_client() {
  local loop
  rm -f "$E2E_DIR/stop-client"
  for loop in 1 2; do
    (
      k=0
      while [ ! -e "$E2E_DIR/stop-client" ]; do
        k=$((k + 1))
        fetch "client-$loop-$k" "$report"
      done
    ) 7>&- &
    clients+=($!)
  done
}

# Runs the scenario NAME: ROLLOUT (a command) while the database is locked
# and the client asks; PROCESSES (a command) prints the processes that run,
# one process id a line. Checks the answers, and the processes afterwards
# unless the rollout changes no setting (setting empty). Sets
# rollout_began, the EPOCHREALTIME when the rollout began.
run_rollout() {
  local scenario="$1" rollout="$2" processes="$3" before pid exe waiting rollout answered
  records="$E2E_DIR/kept/$scenario/records"
  answers="$E2E_DIR/kept/$scenario/answers"
  mkdir -p "$answers"
  : >"$records"
  echo "# $scenario"
  fetch warm-up "$report"
  for _ in $(seq 1 100); do
    [ "$("$processes" | wc -l)" -lt 2 ] || break
    sleep 0.1
  done
  before="$("$processes")"

  lock_database "$E2E_DIR/kept/$scenario/holder.out" || faults+=("$scenario: no lock")
  fetch waiting "$waiting_report" 7>&- &
  waiting=$!
  sleep 0.5
  start_client
  sleep 0.5
  rollout_began="$EPOCHREALTIME"
  "$rollout" >"$E2E_DIR/kept/$scenario/rollout.log" 2>&1 7>&- &
  rollout=$!
  sleep 3
  e2e_unlock || faults+=("$scenario: the lock's shell failed")
  wait "$rollout" || faults+=("$scenario: the rollout failed: $(cat "$E2E_DIR/kept/$scenario/rollout.log")")
  wait "$waiting" || true
  answered="$EPOCHREALTIME"
  sleep 3
  stop_client

  awk '$3 != "ok" { print }' "$records" | while read -r name status fault; do
    echo "$scenario: $name: $fault"
  done >"$E2E_DIR/faults"
  mapfile -t -O "${#faults[@]}" faults <"$E2E_DIR/faults"
  grep -q '^waiting ' "$records" || faults+=("$scenario: the waiting request has no record")
  awk -v a="$rollout_began" -v b="$answered" 'BEGIN { exit !(b > a + 2) }' ||
    faults+=("$scenario: the waiting request was answered before the rollout was under way")
  echo "$(grep -c ' ok$' "$records") of $(wc -l <"$records") answers complete 200 reports"

  [ -n "$setting" ] || return 0
  # The processes of before end once their requests are done.
  for _ in $(seq 1 100); do
    [ -n "$("$processes" | grep -vxF -f <(echo "$before") || true)" ] &&
      [ -z "$("$processes" | grep -xF -f <(echo "$before") || true)" ] && break
    sleep 0.1
  done
  for pid in $("$processes"); do
    ! grep -qx "$pid" <<<"$before" || faults+=("$scenario: process $pid of before the rollout still runs")
    exe="$(readlink "/proc/$pid/exe" || true)"
    [ "$exe" = "$program" ] || faults+=("$scenario: process $pid runs \"$exe\", not $program")
    tr '\0' '\n' <"/proc/$pid/environ" | grep -qx "$setting=$new_value" ||
      faults+=("$scenario: process $pid has not $setting=$new_value")
  done
  [ -n "$("$processes")" ] || faults+=("$scenario: no process runs after the rollout")
}

# The database's lock, on the SQLite file or, once the test's PostgreSQL
# server runs, on it.
lock_database() {
  if [ -n "$E2E_PG_FOLDER" ]; then
    e2e_lock_postgresql "$1"
  else
    e2e_lock_sqlite "$database" "$1"
  fi
}

# The guide's replacement of the program file, with the test's program.
replace_program() {
  bash -e <(e2e_fastcgi_snippet replace-program | sed "s#build/wsxmldorvik#$service#")
}
