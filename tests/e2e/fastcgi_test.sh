#!/usr/bin/env bash
# End-to-end: the persistent FastCGI mode behind a real lighttpd
# (mod_fastcgi starts the processes) and a real nginx (spawn-fcgi starts
# them), each configured by the deployment guide's snippets, on the tiny demo
# database through unixODBC and the SQLite driver as the guide installs it.
# Every answer has the status, type and body (but for the statements'
# times) of a CGI run of the same request, and the same processes answer
# every request.
#   usage: fastcgi_test.sh SERVICE_PROGRAM DEMODB_PROGRAM
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tests/e2e/helpers.sh
source "$here/helpers.sh" cgi guide cases fastcgi

service="$(realpath "$1")"
demodb="$2"
lighttpd="$(command -v lighttpd || echo /usr/sbin/lighttpd)"
nginx="$(command -v nginx || echo /usr/sbin/nginx)"

# The web server (cgi.sh's E2E_SERVER_PID) and the processes spawn-fcgi
# started, which end on SIGTERM.
e2e_stop_server() {
  if [ -n "$E2E_SERVER_PID" ]; then
    kill "$E2E_SERVER_PID" 2>/dev/null || true
    wait "$E2E_SERVER_PID" 2>/dev/null || true
    E2E_SERVER_PID=""
  fi
  if [ -s "$E2E_DIR/run/wsxmldorvik/spawn-fcgi.pid" ]; then
    # shellcheck disable=SC2046 # one process id a word
    kill $(cat "$E2E_DIR/run/wsxmldorvik/spawn-fcgi.pid") 2>/dev/null || true
  fi
}

e2e_init
root="$E2E_DIR/root"
E2E_SECRET="$WSXML_TEST_PASSWORD"
e2e_fastcgi_install "$service"
"$demodb" --out "$root/var/lib/wsxmldorvik/dorvik.db" --size tiny >/dev/null
# The system lists the guide's settings name (ODBCSYSINI): its SQLite data
# source and the system's driver list.
e2e_guide_snippet odbc-sqlite "$root" >"$root/etc/wsxmldorvik/odbc.ini"
cp /etc/odbcinst.ini "$root/etc/wsxmldorvik/odbcinst.ini"

# The settings of the snippets, for the CGI runs the answers are compared
# with.
cgi_settings=("ODBCSYSINI=$root/etc/wsxmldorvik" WSXML_DSN=webdorvik WSXML_USER=dorvik
  "WSXML_PASSWORD_FILE=$root/etc/wsxmldorvik/password" "WSXML_DEBUG_DIR=$root/var/lib/wsxmldorvik/debug"
  "WSXML_LOG_DIR=$root/var/log/wsxmldorvik")
mapfile -t test_environment < <(e2e_cgi_environment)

# Check of a case: status, type and body (without the statements' times) are
# a CGI run's of the case's request.
# shellcheck disable=SC2317 # run by name from the cases
same_as_cgi() {
  local target="${request#/cgi-bin/wsxmldorvik}" cgi="$E2E_ANSWER/cgi" path query
  path="${target%%\?*}"
  query=""
  [[ "$target" != *\?* ]] || query="${target#*\?}"
  env -i PATH="$PATH" "${test_environment[@]}" "${cgi_settings[@]}" PATH_INFO="$path" QUERY_STRING="$query" \
    SERVER_PROTOCOL=HTTP/1.1 REQUEST_METHOD=GET GATEWAY_INTERFACE=CGI/1.1 "$service" >"$cgi" 2>/dev/null || true
  [ "$(head -n 1 "$cgi" | tr -d '\r')" = "Status: $E2E_STATUS $(head -n 1 "$E2E_HEADERS" | tr -d '\r' | cut -d' ' -f3-)" ] ||
    e2e_fail "the CGI run answered \"$(head -n 1 "$cgi")\""
  grep -qixF "Content-Type: $(e2e_header Content-Type)" <(tr -d '\r' <"$cgi") ||
    e2e_fail "the CGI run's content type differs"
  LC_ALL=C sed '1,/^\r$/d' "$cgi" >"$cgi.body"
  cmp -s <(LC_ALL=C grep -av '^<Query[12]>' "$cgi.body") <(LC_ALL=C grep -av '^<Query[12]>' "$E2E_BODY") ||
    e2e_fail "the body differs from the CGI run's"
}

range="desde=20180101&hasta=20180331"
cases=(
  "tonnage by month | /cgi-bin/wsxmldorvik/T?$range&meses=1 | 200 | same_as_cgi"
  "tonnage of one deposit by quarter | /cgi-bin/wsxmldorvik/t?desde=20180101&hasta=20180630&meses=3&depo=2 | 200
    | same_as_cgi"
  "containers in TEUs | /cgi-bin/wsxmldorvik/C?$range&meses=1&teus=S | 200 | same_as_cgi"
  "containers of an enclosure | /cgi-bin/wsxmldorvik/c?desde=20180201&hasta=20180531&meses=2&aduana=2 | 200
    | same_as_cgi"
  "another path gives the tonnage report | /cgi-bin/wsxmldorvik/X?$range&meses=2 | 200 | same_as_cgi"
  "no path gives the tonnage report | /cgi-bin/wsxmldorvik?$range&meses=3 | 200 | same_as_cgi"
  "a missing meses is refused | /cgi-bin/wsxmldorvik/T?$range | 500 | html_error_page; same_as_cgi"
  "meses 0 is refused | /cgi-bin/wsxmldorvik/C?$range&meses=0 | 500 | html_error_page; same_as_cgi"
)

status=0

echo "# lighttpd, mod_fastcgi"
# lighttpd started with a variable of libpq's in its environment, as a root
# shell would have HOME.
e2e_launch_server "$E2E_DIR/lighttpd.log" 'server started' e2e_fastcgi_lighttpd_conf -- \
  env PGSSLCERT="$E2E_DIR/lighttpd-only.crt" "$lighttpd" -D -f "$E2E_DIR/lighttpd.conf"
max_procs="$(e2e_fastcgi_snippet lighttpd-fastcgi | sed -n 's/.*"max-procs" => \([0-9]*\).*/\1/p')"
before="$(e2e_fastcgi_processes "$E2E_SERVER_PID")"
[ "$(wc -l <<<"$before")" = "$max_procs" ] || {
  echo "lighttpd started \"$before\", not $max_procs processes" >&2
  status=1
}
# Of lighttpd's environment the processes get PATH alone; their other
# variables are the snippet's bin-environment (and the test's).
variables() { tr '\0' '\n' <"/proc/$1/environ" | cut -d= -f1 | sort -u; }
bin_environment="$(sed -n 's/^ *"\([A-Z_]*\)" => ".*",$/\1/p' "$E2E_DIR/lighttpd.conf" | sort -u)"
for pid in $before; do
  passed="$(comm -12 <(variables "$E2E_SERVER_PID") <(variables "$pid") | grep -vxF -e PATH -f <(echo "$bin_environment") || true)"
  [ -z "$passed" ] || {
    echo "the FastCGI process $pid got lighttpd's $(paste -sd ' ' <<<"$passed")" >&2
    status=1
  }
  variables "$pid" | grep -qx PATH || {
    echo "the FastCGI process $pid got no PATH" >&2
    status=1
  }
done
e2e_run_cases "${cases[@]}" "${cases[@]}" || status=1
[ "$(e2e_fastcgi_processes "$E2E_SERVER_PID")" = "$before" ] || {
  echo "the FastCGI processes changed while they served" >&2
  status=1
}
e2e_stop_server

echo "# nginx, processes started by spawn-fcgi"
# As the test's user: the snippet's switches to www-data left out.
e2e_fastcgi_snippet spawn-fcgi |
  sed -E 's/ -(o|g|u|U|G) www-data//g; s#env -i PATH=/usr/bin:/bin#& '"${test_environment[*]}"'#' >"$E2E_DIR/spawn-fcgi.sh"
bash -e "$E2E_DIR/spawn-fcgi.sh" >"$E2E_DIR/spawn-fcgi.log" 2>&1 || {
  cat "$E2E_DIR/spawn-fcgi.log" >&2
  exit 1
}
spawned="$(sort "$E2E_DIR/run/wsxmldorvik/spawn-fcgi.pid")"
e2e_launch_server "$E2E_DIR/nginx.log" 'start worker process' e2e_fastcgi_nginx_conf nginx-fastcgi -- \
  "$nginx" -p "$E2E_DIR/nginx" -c "$E2E_DIR/nginx.conf" -g 'daemon off;'
e2e_run_cases "${cases[@]}" "${cases[@]}" || status=1
for pid in $spawned; do
  kill -0 "$pid" 2>/dev/null || {
    echo "the FastCGI process $pid ended while it served" >&2
    status=1
  }
done
e2e_stop_server
# SIGTERM ends them with 0.
for pid in $spawned; do
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  ! kill -0 "$pid" 2>/dev/null || {
    echo "the FastCGI process $pid did not end on SIGTERM" >&2
    status=1
  }
done

e2e_sanitizer_reports || status=1
exit "$status"
