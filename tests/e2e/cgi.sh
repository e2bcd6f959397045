# shellcheck shell=bash
# Sourced by the web-server files of the end-to-end tests (lighttpd.sh,
# apache.sh): the test's folder, the program the web server runs, and the
# sanitizer reports of the CGI processes. The web-server file defines
# e2e_stop_server.
#
#   e2e_init                      makes the test's folder E2E_DIR; when the
#                                 shell exits, the server is stopped, what
#                                 the test keeps is copied into the run's
#                                 artifacts folder, and the folder removed
#                                 (kept whole when E2E_KEEP is set)
#   e2e_keep PATH...              files or folders under E2E_DIR to copy into
#                                 the run's artifacts folder at the end
#   e2e_set_aside FOLDER          moves what FOLDER holds to where the end
#                                 copies it from, leaving FOLDER empty
#   e2e_write_launcher PROGRAM PATH
#                                 writes at PATH the program the web server
#                                 runs: it runs PROGRAM and notes its start
#                                 and end in E2E_DIR/cgi
#   e2e_cgi_environment           prints VAR=VALUE lines that every CGI
#                                 process gets: the sanitizer's, to report
#                                 into E2E_DIR/sanitizer, and a slot folder
#                                 in E2E_DIR/cgi
#   e2e_sanitizer_reports         waits for the CGI processes to end; fails,
#                                 printing them, when a sanitizer reported an
#                                 error in one of them
#   e2e_launch_server LOG READY CONF... -- SERVER...
#                                 starts the web server on a free port
#   e2e_end_process PID           ends a background process: SIGTERM, then
#                                 SIGKILL after 10 s
# A CGI process that runs as another user than the test needs write access
# to E2E_DIR/cgi and E2E_DIR/sanitizer.
#
# ctest names the run's artifacts folder in WSXML_TEST_ARTIFACTS. At the end
# the answers (E2E_DIR/kept/answers, see cases.sh), the web server's logs,
# the sanitizer reports and what the test keeps go to
# WSXML_TEST_ARTIFACTS/e2e/<script name>, with their paths under E2E_DIR,
# for the password scan that closes the run. Nothing else of E2E_DIR goes
# there: it holds the password file of a test that has one.

# shellcheck disable=SC2034 # set and read by the web-server file
E2E_SERVER_PID=""
E2E_KEPT=()
E2E_SET_ASIDE=0

e2e_init() {
  E2E_DIR="$(mktemp -d "${TMPDIR:-/tmp}/wsxml-e2e.XXXXXX")"
  mkdir "$E2E_DIR/cgi" "$E2E_DIR/sanitizer" "$E2E_DIR/kept"
  e2e_keep "$E2E_DIR/kept" "$E2E_DIR/sanitizer"
  trap e2e_cleanup EXIT
}

# Says a fault the test found, on a line of its own, and fails the test:
# the script's `status` becomes 1 (the script starts it at 0 and exits with
# it).
e2e_fault() {
  echo "not ok - $*"
  status=1
}

e2e_keep() {
  local path
  for path in "$@"; do
    case "$path" in
      "$E2E_DIR"/*) E2E_KEPT+=("${path#"$E2E_DIR"/}") ;;
      *) echo "e2e_keep: $path is not under $E2E_DIR" >&2; return 1 ;;
    esac
  done
}

e2e_set_aside() {
  local folder="$1" target
  E2E_SET_ASIDE=$((E2E_SET_ASIDE + 1))
  target="$E2E_DIR/kept/set-aside/$E2E_SET_ASIDE/${folder#"$E2E_DIR"/}"
  mkdir -p "$target"
  find "$folder" -mindepth 1 -maxdepth 1 -exec mv -t "$target" -- {} +
}

e2e_save_artifacts() {
  [ -n "${WSXML_TEST_ARTIFACTS:-}" ] || return 0
  local target path saved=0
  target="$WSXML_TEST_ARTIFACTS/e2e/$(basename "$0" .sh)"
  rm -rf "$target" && mkdir -p "$target" || return 1
  for path in "${E2E_KEPT[@]}"; do
    [ -e "$E2E_DIR/$path" ] || continue
    (cd "$E2E_DIR" && cp -R --parents -- "$path" "$target/") || saved=1
  done
  return "$saved"
}

# A test whose answers and logs cannot be kept fails.
e2e_cleanup() {
  local status=$?
  e2e_stop_server
  if ! e2e_save_artifacts; then
    echo "the answers and logs could not be copied into $WSXML_TEST_ARTIFACTS" >&2
    status=1
  fi
  if [ -n "${E2E_KEEP:-}" ]; then
    echo "kept: $E2E_DIR" >&2
  else
    rm -rf "$E2E_DIR"
  fi
  exit "$status"
}

# The sanitizer settings of a sanitized build reach the CGI process only
# through its configured environment. Leak checking is off there: the ODBC
# drivers keep memory until the process ends, and the program's own leaks
# are the unit tests' business.
# The slot folder of the test's own keeps its reports out of the count of
# the host's other runs, and goes with the test's folder.
e2e_cgi_environment() {
  local log="log_path=$E2E_DIR/sanitizer/report"
  echo "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:$log"
  echo "UBSAN_OPTIONS=${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}$log"
  echo "WSXML_SLOT_DIR=$E2E_DIR/cgi/slots"
}

# The notes let e2e_sanitizer_reports wait for every CGI process to finish,
# reports written on its way out included. The answer may reach the client
# before that, and the web server may then send the process SIGTERM; the
# launcher and the program ignore it and run to their end.
e2e_write_launcher() {
  local program="$1" launcher="$2" notes="$E2E_DIR/cgi"
  mkdir -p "$(dirname "$launcher")"
  cat >"$launcher" <<LAUNCHER
#!/bin/sh
trap '' TERM
: >"$notes/\$\$.started"
"$program"
code=\$?
: >"$notes/\$\$.ended"
exit \$code
LAUNCHER
  chmod 0755 "$launcher"
}

# Waits until every CGI process started so far has ended (at most a minute).
e2e_wait_for_cgi() {
  local started ended
  for _ in $(seq 1 600); do
    started="$(find "$E2E_DIR/cgi" -name '*.started' | wc -l)"
    ended="$(find "$E2E_DIR/cgi" -name '*.ended' | wc -l)"
    [ "$started" != "$ended" ] || return 0
    sleep 0.1
  done
  echo "$((started - ended)) CGI processes did not end" >&2
  return 1
}

e2e_sanitizer_reports() {
  local report found=0
  e2e_wait_for_cgi || found=1
  for report in "$E2E_DIR"/sanitizer/*; do
    [ -e "$report" ] || continue
    found=1
    echo "sanitizer report of a CGI process: $report" >&2
    cat "$report" >&2
  done
  [ "$found" -eq 0 ]
}

# Ends the background process PID of this shell with SIGTERM; one still
# there after 10 s is killed.
e2e_end_process() {
  kill "$1" 2>/dev/null || true
  for _ in $(seq 1 100); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Ends the web server of a try that did not start, and only it: what the
# test started beside it (its FastCGI processes, its database server) stays
# for the next try, unlike at e2e_stop_server.
e2e_end_try() {
  [ -z "$E2E_SERVER_PID" ] || e2e_end_process "$E2E_SERVER_PID"
  E2E_SERVER_PID=""
}

# Tries random ports until the web server binds one: runs CONF... with the
# port as its last word (it writes the configuration), then SERVER... in the
# background, and waits until LOG, emptied first, holds READY and the server
# answers. A port taken by another program makes the server exit at once.
# Sets E2E_SERVER_PID and E2E_URL; fails when no port worked.
e2e_launch_server() {
  local log="$1" ready="$2" port
  shift 2
  local conf=()
  while [ "$1" != "--" ]; do
    conf+=("$1")
    shift
  done
  shift
  for _ in $(seq 1 20); do
    port=$((20000 + RANDOM % 30000))
    "${conf[@]}" "$port"
    : >"$log"
    "$@" >>"$log.out" 2>&1 &
    E2E_SERVER_PID=$!
    for _ in $(seq 1 100); do
      if ! kill -0 "$E2E_SERVER_PID" 2>/dev/null; then
        wait "$E2E_SERVER_PID" 2>/dev/null || true
        E2E_SERVER_PID=""
        break
      fi
      if grep -q "$ready" "$log" && curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$port/"; then
        e2e_keep "$log" "$log.out"
        # shellcheck disable=SC2034 # read by the tests and cases.sh
        E2E_URL="http://127.0.0.1:$port"
        return 0
      fi
      sleep 0.1
    done
    e2e_end_try
  done
  echo "the web server did not start; its messages:" >&2
  cat "$log.out" "$log" >&2
  return 1
}
