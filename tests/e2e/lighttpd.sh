# shellcheck shell=bash
# Sourced by the end-to-end tests: a lighttpd of the test's own on a free
# loopback port, running the service as CGI. Nothing outside the test's
# temporary folder is changed; of the system's files only the ODBC driver
# list (/etc/odbcinst.ini, which names the SQLite3 driver) is read.
#
#   e2e_init                      makes the test's folder E2E_DIR; when the
#                                 shell exits, the server is stopped and the
#                                 folder removed (kept when E2E_KEEP is set)
#   e2e_site PREFIX VAR=VALUE...  the program answers at /PREFIX/wsxmldorvik,
#                                 with these variables as its whole
#                                 environment besides the CGI variables (the
#                                 web server passes on none of its own)
#   e2e_start_server PROGRAM      starts lighttpd with the sites declared so
#                                 far and waits until it answers; sets E2E_URL
#   e2e_sanitizer_reports         waits for the CGI processes to end; fails,
#                                 printing them, when a sanitizer reported an
#                                 error in one of them

E2E_SITES=()
E2E_SERVER_PID=""
# Debian installs lighttpd in /usr/sbin, which a user's PATH may lack.
E2E_LIGHTTPD="$(command -v lighttpd || echo /usr/sbin/lighttpd)"

e2e_init() {
  E2E_DIR="$(mktemp -d "${TMPDIR:-/tmp}/wsxml-e2e.XXXXXX")"
  trap e2e_cleanup EXIT
}

e2e_cleanup() {
  e2e_stop_server
  if [ -n "${E2E_KEEP:-}" ]; then
    echo "kept: $E2E_DIR" >&2
  else
    rm -rf "$E2E_DIR"
  fi
}

e2e_site() {
  local prefix="$1"
  shift
  E2E_SITES+=("$prefix" "$(printf '%s\n' "$@")")
}

# A text as a lighttpd configuration string.
e2e_conf_string() {
  local text="${1//\\/\\\\}"
  printf '"%s"' "${text//\"/\\\"}"
}

# The sanitizer settings of a sanitized build reach the CGI process only
# through its configured environment. Leak checking is off there: the ODBC
# drivers keep memory until the process ends, and the program's own leaks
# are the unit tests' business. Reports go to files that
# e2e_sanitizer_reports looks for.
e2e_sanitizer_environment() {
  local log="log_path=$E2E_DIR/sanitizer"
  echo "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:$log"
  echo "UBSAN_OPTIONS=${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}$log"
}

# The CGI program that lighttpd starts: it runs the service and notes its
# start and its end, so that e2e_sanitizer_reports can wait for every CGI
# process to finish, reports written on its way out included. The answer may
# reach the client before that, and lighttpd then sends the process SIGTERM;
# the launcher and the service ignore it and run to their end.
e2e_write_launcher() {
  local program="$1" launcher="$2" notes="$E2E_DIR/cgi"
  mkdir -p "$notes"
  cat >"$launcher" <<LAUNCHER
#!/bin/sh
trap '' TERM
: >"$notes/\$\$.started"
"$program"
code=\$?
: >"$notes/\$\$.ended"
exit \$code
LAUNCHER
  chmod +x "$launcher"
}

e2e_write_conf() {
  local program="$1" port="$2" conf="$E2E_DIR/lighttpd.conf"
  local i prefix pair first
  {
    echo "server.document-root = $(e2e_conf_string "$E2E_DIR/www")"
    echo 'server.bind = "127.0.0.1"'
    echo "server.port = $port"
    echo 'server.modules = ("mod_cgi", "mod_setenv")'
    echo "server.errorlog = $(e2e_conf_string "$E2E_DIR/lighttpd.log")"
    for ((i = 0; i < ${#E2E_SITES[@]}; i += 2)); do
      prefix="${E2E_SITES[i]}"
      mkdir -p "$E2E_DIR/www/$prefix"
      e2e_write_launcher "$program" "$E2E_DIR/www/$prefix/wsxmldorvik"
      echo "\$HTTP[\"url\"] =~ $(e2e_conf_string "^/$prefix/") {"
      echo '  cgi.assign = ("" => "")'
      echo '  setenv.add-environment = ('
      first=1
      while IFS= read -r pair; do
        [ -n "$pair" ] || continue
        [ "$first" -eq 1 ] || echo ','
        first=0
        printf '    %s => %s' "$(e2e_conf_string "${pair%%=*}")" "$(e2e_conf_string "${pair#*=}")"
      done < <(printf '%s\n' "${E2E_SITES[i + 1]}"; e2e_sanitizer_environment)
      echo
      echo '  )'
      echo '}'
    done
  } >"$conf"
}

# Tries random ports until lighttpd binds one; a port taken by another
# program makes lighttpd exit at once.
e2e_start_server() {
  local program port
  program="$(realpath "$1")"
  for _ in $(seq 1 20); do
    port=$((20000 + RANDOM % 30000))
    e2e_write_conf "$program" "$port"
    : >"$E2E_DIR/lighttpd.log"
    "$E2E_LIGHTTPD" -D -f "$E2E_DIR/lighttpd.conf" >>"$E2E_DIR/lighttpd.out" 2>&1 &
    E2E_SERVER_PID=$!
    for _ in $(seq 1 100); do
      if ! kill -0 "$E2E_SERVER_PID" 2>/dev/null; then
        wait "$E2E_SERVER_PID" 2>/dev/null || true
        E2E_SERVER_PID=""
        break
      fi
      if grep -q 'server started' "$E2E_DIR/lighttpd.log" &&
        curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$port/"; then
        # shellcheck disable=SC2034 # read by the tests and cases.sh
        E2E_URL="http://127.0.0.1:$port"
        return 0
      fi
      sleep 0.1
    done
    e2e_stop_server
  done
  echo "lighttpd did not start; its messages:" >&2
  cat "$E2E_DIR/lighttpd.out" "$E2E_DIR/lighttpd.log" >&2
  return 1
}

e2e_stop_server() {
  if [ -n "$E2E_SERVER_PID" ]; then
    kill "$E2E_SERVER_PID" 2>/dev/null || true
    wait "$E2E_SERVER_PID" 2>/dev/null || true
    E2E_SERVER_PID=""
  fi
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
  for report in "$E2E_DIR"/sanitizer.*; do
    [ -e "$report" ] || continue
    found=1
    echo "sanitizer report of a CGI process: $report" >&2
    cat "$report" >&2
  done
  [ "$found" -eq 0 ]
}
