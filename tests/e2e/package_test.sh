#!/usr/bin/env bash
# End-to-end: the Debian package that CPack's DEB generator makes from this
# build (as scripts/package.sh does, without building again).
#   - its control fields and files: the program, the viewer, the DDL and the
#     examples under /usr, the systemd units, the settings file as a
#     conffile of mode 0640, the system user's sysusers.d file, the
#     copyright, changelog, README, guide, the pages on the settings,
#     parameters, answers and viewer, and the manual page; the examples are
#     the guide's snippets for the package (lighttpd accepts its one), and
#     the guide's nginx location for the package is that of its persistent
#     mode;
#   - lintian --pedantic: no error, no warning without its override;
#   - the program unpacked from it (dpkg-deb -x) answers CGI requests
#     (direct.sh) on a database of the packaged SQLite DDL;
#   - systemd-analyze verify accepts the units, read from the unpacked tree,
#     and security rates a process below 2.0; the socket is root:www-data
#     0660 and the processes' slot folder a folder of their own beside it;
#   - two processes of the unpacked program serve FastCGI on one socket that
#     systemd-socket-activate holds, arranged as the units arrange them, and
#     when one ends the other still answers.
#   usage: package_test.sh BUILD_FOLDER SOURCE_FOLDER
set -euo pipefail
umask 022

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tests/e2e/helpers.sh
source "$here/helpers.sh" cgi guide cases documents direct

build="$1"
source_folder="$2"

# Stops systemd-socket-activate (the launcher once it ran) and the processes
# that the launcher started.
activator_pid=""
# shellcheck disable=SC2317 # run at exit by cgi.sh
e2e_stop_server() {
  [ -n "$activator_pid" ] || return 0
  local pid
  if [ -s "$pool.pids" ]; then
    # shellcheck disable=SC2013 # one process id a word
    for pid in $(cat "$pool.pids"); do
      kill "$pid" 2>/dev/null || true
    done
  fi
  kill "$activator_pid" 2>/dev/null || true
  wait "$activator_pid" 2>/dev/null || true
  activator_pid=""
}

e2e_init
status=0

if ! (cd "$build" && cpack -G DEB -B "$E2E_DIR/deb") >"$E2E_DIR/cpack.log" 2>&1; then
  cat "$E2E_DIR/cpack.log" >&2
  exit 1
fi
debs=("$E2E_DIR"/deb/*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "not ok - cpack made no single .deb: ${debs[*]}"
  exit 1
fi
deb="${debs[0]}"

# shellcheck source=tests/e2e/package_contents.sh
source "$here/package_contents.sh"

# --- lintian ------------------------------------------------------------------------

# No error and no warning but those of the package's overrides, each with
# its reason; the informational tags are printed. A build without Debian's
# flags (scripts/package.sh uses them) gets the hardening-no-* ones.
lintian_status=0
lintian --pedantic -I --no-tag-display-limit "$deb" >"$E2E_DIR/kept/lintian.log" 2>&1 || lintian_status=$?
grep -E '^[IP]: ' "$E2E_DIR/kept/lintian.log" | sed 's/^/# lintian: /' || true
if grep -Eq '^[EW]: ' "$E2E_DIR/kept/lintian.log" || [ "$lintian_status" -gt 1 ]; then
  e2e_fault "lintian: $(grep -Ev '^[IP]: ' "$E2E_DIR/kept/lintian.log")"
else
  echo "ok - lintian --pedantic: no error, no warning without its override"
fi

# --- the program unpacked from the package ------------------------------------------

program="$root/usr/bin/wsxmldorvik"
version="$(dpkg-deb -f "$deb" Version)"
"$program" --version >"$E2E_DIR/version" 2>&1 || e2e_fault "--version fails: $(cat "$E2E_DIR/version")"
grep -qF "$version" "$E2E_DIR/version" || e2e_fault "--version does not give the package's version $version: $(cat "$E2E_DIR/version")"

database="$E2E_DIR/dorvik.db"
sqlite3 -batch "$database" <"$data/ddl/sqlite.sql"
sqlite3 -batch "$database" <"$E2E_ONE_DEPOSIT_SQL"
sed "s#^Database *=.*#Database = $database#" "$data/examples/odbc-sqlite.ini" >"$E2E_DIR/odbc.ini"
ln -s /etc/odbcinst.ini "$E2E_DIR/odbcinst.ini"
printf '%s\n' "$WSXML_TEST_PASSWORD" >"$E2E_DIR/password"
E2E_SECRET="$WSXML_TEST_PASSWORD"
E2E_DIRECT_PROGRAM="$program"
E2E_DIRECT_ENV=("ODBCSYSINI=$E2E_DIR" WSXML_USER=dorvik "WSXML_PASSWORD_FILE=$E2E_DIR/password"
  "WSXML_SLOT_DIR=$E2E_DIR/cgi/slots")
e2e_run_cases "${E2E_ONE_DEPOSIT_CASES[@]}" || status=1

# --- the systemd units --------------------------------------------------------------

# systemd-analyze reads the units and what they name (the program, the
# targets they are ordered against) under the root it is given: the unpacked
# package, with this host's targets, slices and /bin/sh beside the package's
# files.
# Any message, warnings included, fails.
verify_root="$E2E_DIR/verify-root"
cp -a "$root" "$verify_root"
cp -n /lib/systemd/system/*.target /lib/systemd/system/*.slice "$verify_root/lib/systemd/system/"
# ExecReload='s shell, which every Debian system has.
mkdir -p "$verify_root/bin"
cp -L /bin/sh "$verify_root/bin/sh"
units=(wsxmldorvik.socket wsxmldorvik@1.service)
if ! (cd "$verify_root/lib/systemd/system" && systemd-analyze verify --root="$verify_root" --man=no "${units[@]}") \
  >"$E2E_DIR/verify.log" 2>&1 || [ -s "$E2E_DIR/verify.log" ]; then
  e2e_fault "systemd-analyze verify: $(cat "$E2E_DIR/verify.log")"
else
  echo "ok - systemd-analyze verify accepts ${units[*]}"
fi

# The socket is root's and the web server's group's; the processes keep
# their slots in a folder of their own beside it, named for them.
socket_unit="$root/lib/systemd/system/wsxmldorvik.socket"
service_unit="$root/lib/systemd/system/wsxmldorvik@.service"
for line in SocketUser=root SocketGroup=www-data SocketMode=0660; do
  grep -qx "$line" "$socket_unit" || e2e_fault "wsxmldorvik.socket has no line $line"
done
for line in RuntimeDirectory=wsxmldorvik/slots Environment=WSXML_SLOT_DIR=/run/wsxmldorvik/slots \
  "ExecReload=/bin/sh -c 'kill -HUP \"\$\$MAINPID\"'"; do
  grep -qxF "$line" "$service_unit" || e2e_fault "wsxmldorvik@.service has no line $line"
done
# The hardening: systemd's own rating of a process, below 2.0.
if systemd-analyze security --offline=yes --root="$verify_root" wsxmldorvik@1.service >"$E2E_DIR/kept/security.log" 2>&1 ||
  [ -s "$E2E_DIR/kept/security.log" ]; then
  exposure="$(sed -n 's/.*Overall exposure level for wsxmldorvik@1.service: \([0-9.]*\).*/\1/p' "$E2E_DIR/kept/security.log")"
  if [ -n "$exposure" ] && awk -v e="$exposure" 'BEGIN { exit !(e < 2.0) }'; then
    echo "ok - systemd-analyze security rates a process of the pool $exposure"
  else
    e2e_fault "systemd-analyze security: exposure ${exposure:-unknown}, not below 2.0: $(tail -3 "$E2E_DIR/kept/security.log")"
  fi
fi

# --- socket activation: two processes of the pool on one socket ------------------

# The units give every process of the pool the one listening socket as its
# standard input (Sockets= and StandardInput=socket, without LISTEN_FDS), a
# slot folder of their own (RUNTIME_DIRECTORY and WSXML_SLOT_DIR) and the
# settings file's variables. systemd-socket-activate holds the socket and, at the first
# connection, runs the launcher with the socket as descriptor 3; the
# launcher starts two processes, each with the socket moved to 0, as
# systemd starts wsxmldorvik@1 and @2, writes their process ids, and then
# the exit status of each as it ends.
# The environment is the settings file's and the variables given with -E
# alone, as under systemd; the test's folders replace the system's, and a
# sanitized build's settings are added (no leak check at the processes' end:
# the ODBC drivers keep memory until then).
socket="$E2E_DIR/run/fastcgi.socket"
pool="$E2E_DIR/run/pool"
mkdir -p "$E2E_DIR/run/wsxmldorvik"
environment=()
while read -r setting; do
  environment+=(-E "$setting")
done < <(grep -E '^[A-Z_]+=.' "$settings_file" | grep -Ev '^(WSXML_PASSWORD_FILE|WSXML_LOG_DIR)=')
while read -r setting; do
  environment+=(-E "$setting")
done < <(e2e_cgi_environment | grep -E '^(ASAN|UBSAN)_OPTIONS=')
environment+=(-E "RUNTIME_DIRECTORY=$E2E_DIR/run/wsxmldorvik" -E "WSXML_SLOT_DIR=$E2E_DIR/run/wsxmldorvik/slots"
  -E "ODBCSYSINI=$E2E_DIR"
  -E "WSXML_PASSWORD_FILE=$E2E_DIR/password" -E "WSXML_LOG_DIR=$E2E_DIR/run")
# shellcheck disable=SC2016 # expanded by the launcher's shell
launcher='unset LISTEN_FDS LISTEN_PID LISTEN_FDNAMES
"$0" <&3 3<&- & first=$!
"$0" <&3 3<&- & second=$!
exec 3<&-
echo "$first $second" >"$1.pids"
wait "$first"; echo "$?" >>"$1.status"
wait "$second"; echo "$?" >>"$1.status"'
systemd-socket-activate -l "$socket" "${environment[@]}" -- /bin/sh -c "$launcher" "$program" "$pool" \
  >"$E2E_DIR/activate.out" 2>>"$E2E_DIR/kept/stderr.log" &
activator_pid=$!
for _ in $(seq 100); do
  [ -S "$socket" ] && break
  sleep 0.1
done
[ -S "$socket" ] || e2e_fault "systemd-socket-activate made no socket"

# fastcgi_report NAME: sends the tonnage report's request to the socket with
# cgi-fcgi; fails, saying why, unless the answer is the report of the
# deposit 10.
fastcgi_report() {
  local answer="$E2E_DIR/kept/fastcgi-$1"
  if ! env -i PATH=/usr/bin:/bin GATEWAY_INTERFACE=CGI/1.1 SERVER_PROTOCOL=HTTP/1.1 REQUEST_METHOD=GET \
    SCRIPT_NAME=/cgi-bin/wsxmldorvik PATH_INFO=/T QUERY_STRING='desde=20240101&hasta=20240131&meses=1' \
    timeout 60 cgi-fcgi -bind -connect "$socket" >"$answer" 2>>"$E2E_DIR/kept/stderr.log" </dev/null; then
    e2e_fault "$1: cgi-fcgi could not send a request to the socket"
  elif ! grep -q '^Status: 200' "$answer" || ! grep -q '^Content-Type: text/xml' "$answer"; then
    e2e_fault "$1: the FastCGI answer is not a 200 XML document: $(head -c 400 "$answer")"
  elif ! grep -q '<Codigo>10</Codigo>' "$answer"; then
    e2e_fault "$1: the FastCGI answer does not hold the deposit 10: $(head -c 400 "$answer")"
  else
    return 0
  fi
  return 1
}

# gone PID: whether the process ended (within a minute).
gone() {
  local _
  for _ in $(seq 600); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

if fastcgi_report "both processes"; then
  if [ ! -d "$E2E_DIR/run/wsxmldorvik/slots" ]; then
    e2e_fault "the process did not keep its slots in WSXML_SLOT_DIR"
  else
    echo "ok - a FastCGI request through the socket that systemd-socket-activate holds"
  fi
fi
for _ in $(seq 100); do
  [ -s "$pool.pids" ] && break
  sleep 0.1
done
read -r first second <"$pool.pids"
# One process ends (as on systemctl stop, or when it gave up on a stuck
# request): the socket stays open and the other takes the requests.
kill -TERM "$first" 2>/dev/null || e2e_fault "the first process ended before SIGTERM"
gone "$first" || e2e_fault "SIGTERM did not end the first process"
fastcgi_report "the second process alone" &&
  echo "ok - when one process of the pool ends, the other answers on the same socket"
kill -TERM "$second" 2>/dev/null || e2e_fault "the second process ended before SIGTERM"
gone "$second" || e2e_fault "SIGTERM did not end the second process"
wait "$activator_pid" || true
activator_pid=""
# SIGTERM ends a process with 0, which Restart=always replaces.
[ "$(cat "$pool.status" 2>/dev/null)" = "0
0" ] || e2e_fault "SIGTERM ended the processes with status $(tr '\n' ' ' <"$pool.status"), not 0"
exit "$status"
