#!/usr/bin/env bash
# End-to-end under a real systemd: a Debian 12 root (nspawn.sh, made once
# per machine with debootstrap and kept outside the source tree) booted with
# systemd-nspawn, with no network but its own loopback. Inside, the package
# that cpack makes from this build is installed and the guide's short path
# followed (a SQLite data source, the password file, the socket enabled,
# nginx with the package's location and viewer); then:
#   - the socket is root:www-data 0660 and both reports answer 200 through
#     nginx, from the four processes of the pool; so does the viewer;
#   - a failed request's line reaches the journal;
#   - a process killed with SIGKILL, six times in a row, is replaced each
#     time; systemctl reload works;
#   - under load, a reload, the guide's rollout loop and an upgrade to a
#     newer package followed by the rollout drop no request; a restart of
#     the socket is counted (the guide warns against it);
#   - a database stall longer than the request's time limit (a SQLite
#     writer holding its lock) ends the stuck processes, and once the lock
#     goes the pool serves again with its four processes;
#   - /metrics tells the pool's processes; systemd-analyze security rates
#     a process below 2.0;
#   - apt purge leaves no unit link, and the package installed again
#     comes up disabled.
# The drop counts are printed ("# dropped ...").
#   usage: nspawn_test.sh BUILD_FOLDER SOURCE_FOLDER
set -euo pipefail
umask 022

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tests/e2e/helpers.sh
source "$here/helpers.sh" cgi guide nspawn

build="$1"

nspawn_pid=""
leader=""
# shellcheck disable=SC2317 # run at exit by cgi.sh
e2e_stop_server() {
  [ -n "$nspawn_pid" ] || return 0
  if [ -n "$leader" ]; then
    inside systemctl poweroff >/dev/null 2>&1 || true
    for _ in $(seq 300); do
      kill -0 "$nspawn_pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  kill "$nspawn_pid" 2>/dev/null || true
  wait "$nspawn_pid" 2>/dev/null || true
  nspawn_pid=""
}

e2e_init
status=0

# inside COMMAND...: runs COMMAND in the booted container, as root, with a
# plain environment.
inside() {
  nsenter -t "$leader" -a -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"
}

# --- the packages: this build's, and a newer one for the upgrade -------------------

deb_dir="$E2E_DIR/deb"
if ! (cd "$build" && cpack -G DEB -B "$deb_dir/cpack") >"$E2E_DIR/cpack.log" 2>&1; then
  cat "$E2E_DIR/cpack.log" >&2
  exit 1
fi
cp "$deb_dir"/cpack/*.deb "$deb_dir/wsxmldorvik.deb"
version="$(dpkg-deb -f "$deb_dir/wsxmldorvik.deb" Version)"
dpkg-deb -R "$deb_dir/wsxmldorvik.deb" "$deb_dir/newer"
sed -i "s/^Version: .*/Version: $version+1/" "$deb_dir/newer/DEBIAN/control"
dpkg-deb -b --root-owner-group "$deb_dir/newer" "$deb_dir/wsxmldorvik-newer.deb" >/dev/null

# --- boot ---------------------------------------------------------------------------

if ! nspawn_make_root "$E2E_DIR/kept/debootstrap.log"; then
  tail -20 "$E2E_DIR/kept/debootstrap.log" >&2
  echo "not ok - debootstrap could not make the Debian 12 root"
  exit 1
fi
mkdir -p "$E2E_DIR/share"
cp "$deb_dir/wsxmldorvik.deb" "$deb_dir/wsxmldorvik-newer.deb" "$here/one_deposit.sql" "$E2E_DIR/share/"
systemd-nspawn -q -D "$NSPAWN_ROOT" --ephemeral -b --register=no --keep-unit --private-network \
  --machine=wsxmldorvik-test --bind-ro="$E2E_DIR/share:/mnt/share" </dev/null >"$E2E_DIR/kept/console.log" 2>&1 &
nspawn_pid=$!
for _ in $(seq 600); do
  leader="$(pgrep -P "$nspawn_pid" -x systemd || true)"
  [ -n "$leader" ] && inside systemctl is-system-running 2>/dev/null | grep -Eq '^(running|degraded)$' && break
  kill -0 "$nspawn_pid" 2>/dev/null || break
  sleep 0.2
done
if [ -z "$leader" ] || ! inside systemctl is-system-running 2>/dev/null | grep -Eq '^(running|degraded)$'; then
  tail -20 "$E2E_DIR/kept/console.log" >&2
  echo "not ok - the Debian 12 root did not boot under systemd-nspawn"
  exit 1
fi
echo "ok - a Debian 12 root booted under systemd-nspawn, systemd as its PID 1"

# --- the guide's short path ---------------------------------------------------------

# The settings: the guide's, with the status paths on and time limits short
# enough for the stall below.
short_path="set -e
apt-get install -y -qq --no-install-recommends /mnt/share/wsxmldorvik.deb
sqlite3 -batch /var/lib/wsxmldorvik/dorvik.db </usr/share/wsxmldorvik/ddl/sqlite.sql
sqlite3 -batch /var/lib/wsxmldorvik/dorvik.db </mnt/share/one_deposit.sql
chgrp wsxmldorvik /var/lib/wsxmldorvik/dorvik.db
chmod 0640 /var/lib/wsxmldorvik/dorvik.db
$(e2e_guide_snippet package-password "")
printf '%s\n' '$WSXML_TEST_PASSWORD' >/etc/wsxmldorvik/password
cp /usr/share/wsxmldorvik/examples/odbc-sqlite.ini /etc/odbc.ini
sed -i -e 's/^WSXML_STATUS_PATHS=.*/WSXML_STATUS_PATHS=on/' -e 's/^WSXML_STATEMENT_TIMEOUT=.*/WSXML_STATEMENT_TIMEOUT=3/' \\
  -e 's/^WSXML_REQUEST_TIMEOUT=.*/WSXML_REQUEST_TIMEOUT=5/' /etc/wsxmldorvik/wsxmldorvik.conf
systemctl enable --now wsxmldorvik.socket
examples=/usr/share/wsxmldorvik/examples
sed -i \"s#^\\\\(\\\\s*server_name _;\\\\)#\\\\1\\\\n\\\\tinclude \$examples/nginx-wsxmldorvik.conf;\\\\n\\\\tinclude \$examples/nginx-viewer.conf;#\" \\
  /etc/nginx/sites-enabled/default
systemctl reload nginx"
# A sanitized build's program: no leak check when a process ends (the ODBC
# drivers keep memory until then), as in the other tests.
sanitized=""
readelf -d "$build/wsxmldorvik" | grep -q 'libasan' && sanitized=yes
if [ -n "$sanitized" ]; then
  short_path="mkdir -p /etc/systemd/system/wsxmldorvik@.service.d
printf '[Service]\nEnvironment=ASAN_OPTIONS=detect_leaks=0\n' >/etc/systemd/system/wsxmldorvik@.service.d/sanitizer.conf
$short_path"
fi
if ! inside sh -c "mkdir -p /var/lib/wsxmldorvik && $short_path" >"$E2E_DIR/kept/short-path.log" 2>&1; then
  cat "$E2E_DIR/kept/short-path.log" >&2
  e2e_fault "the guide's short path failed inside the container"
  exit 1
fi

# The packaged generator writes a demo database (as the guide offers for a
# first try).
demo_rows="$(inside sh -c '/usr/lib/wsxmldorvik/wsxml_demodb --out /tmp/demo.db --size tiny >/dev/null &&
  sqlite3 /tmp/demo.db "select count(*) from Fila_Movimiento"' 2>&1 || true)"
[ "${demo_rows:-0}" -gt 0 ] 2>/dev/null || e2e_fault "the packaged demo database generator: $demo_rows"

# The guide's check as the processes run: their user, their settings.
check="$(e2e_guide_snippet package-check "")"
[ -z "$sanitized" ] || check="${check/systemd-run /systemd-run -p Environment=ASAN_OPTIONS=detect_leaks=0 }"
if ! inside sh -c "$check" >"$E2E_DIR/kept/check.log" 2>&1; then
  e2e_fault "the guide's --check as the service runs fails: $(tail -5 "$E2E_DIR/kept/check.log")"
fi

report_url="http://127.0.0.1/cgi-bin/wsxmldorvik/T?desde=20240101&hasta=20240131&meses=1"
container_url="http://127.0.0.1/cgi-bin/wsxmldorvik/C?desde=20240101&hasta=20240131&meses=1"
# get URL: the answer's status, then its body, as curl inside sees them.
get() {
  inside curl -s -m 60 -w '\n%{http_code}' "$1" 2>/dev/null || true
}
# answers_200 URL PATTERN: whether URL answers 200 with PATTERN in its body.
answers_200() {
  local answer
  answer="$(get "$1")"
  [ "$(tail -n1 <<<"$answer")" = 200 ] && grep -q "$2" <<<"$answer"
}
# active_processes: how many processes of the pool are active.
active_processes() {
  inside systemctl list-units --plain --no-legend --state=active 'wsxmldorvik@*.service' | grep -c . || true
}

# nginx's reload returns before its new workers take the requests.
for _ in $(seq 100); do
  [ "$(get "$container_url" | tail -n1)" != 404 ] && break
  sleep 0.1
done

socket_mode="$(inside stat -c '%U:%G %a' /run/wsxmldorvik/fastcgi.socket)"
[ "$socket_mode" = "root:www-data 660" ] || e2e_fault "the socket is $socket_mode, not root:www-data 660"
answers_200 "$report_url" '<Codigo>10</Codigo>' || e2e_fault "the tonnage report through nginx: $(get "$report_url" | tail -c 300)"
answers_200 "$container_url" '<Codigo>10</Codigo>' ||
  e2e_fault "the container report through nginx: $(get "$container_url" | tail -c 300)"
[ "$(active_processes)" = 4 ] || e2e_fault "$(active_processes) processes of the pool are active, not 4"
answers_200 http://127.0.0.1/wsxmldorvik/ '<html' || e2e_fault "the viewer's page through nginx: $(get http://127.0.0.1/wsxmldorvik/ | tail -c 300)"
if dpkg-deb -c "$deb_dir/wsxmldorvik.deb" | grep -q 'uplot/dist/uPlot.esm.js$'; then
  answers_200 http://127.0.0.1/wsxmldorvik/vendor/uplot/uPlot.esm.js 'export' || e2e_fault "the viewer's chart library through nginx"
fi
[ "$status" -eq 0 ] && echo "ok - the short path: both reports 200 through nginx, four processes, a root:www-data socket"

# A failed request's line: in nginx's error log (FastCGI's stream) and in
# the journal.
get "http://127.0.0.1/cgi-bin/wsxmldorvik/T?desde=20240101&hasta=20240131&meses=0" >/dev/null
for _ in $(seq 50); do
  inside journalctl -q -u 'wsxmldorvik@*' | grep -q ' wsxmldorvik: 500 client error: GET /T?' && break
  sleep 0.2
done
if inside journalctl -q -u 'wsxmldorvik@*' | grep -q ' wsxmldorvik: 500 client error: GET /T?'; then
  echo "ok - a failed request's line is in the journal"
else
  e2e_fault "no failed request's line in the journal: $(inside journalctl -q -u 'wsxmldorvik@*' | tail -5)"
fi

# --- a process killed, reload, /metrics, hardening ---------------------------------

main_pid() { inside systemctl show -p MainPID --value "$1"; }
# Six times in a row, as fast as systemd replaces it: within the units'
# start limit, the process comes back each time.
replaced=0
for _ in 1 2 3 4 5 6; do
  killed="$(main_pid wsxmldorvik@2.service)"
  [ "$killed" != 0 ] || break
  inside kill -9 "$killed"
  for _ in $(seq 100); do
    new="$(main_pid wsxmldorvik@2.service)"
    [ "$new" != 0 ] && [ "$new" != "$killed" ] && break
    sleep 0.1
  done
  { [ "$new" != 0 ] && [ "$new" != "$killed" ]; } || break
  replaced=$((replaced + 1))
done
if [ "$replaced" = 6 ] && answers_200 "$report_url" '<Codigo>10</Codigo>'; then
  echo "ok - a process killed with SIGKILL six times in a row is replaced each time"
else
  e2e_fault "wsxmldorvik@2 killed with SIGKILL was replaced $replaced times of 6: $(inside systemctl is-active wsxmldorvik@2.service)"
fi

before_reload="$(main_pid wsxmldorvik@1.service)"
if inside systemctl reload 'wsxmldorvik@*.service' >"$E2E_DIR/kept/reload.log" 2>&1 &&
  [ "$(main_pid wsxmldorvik@1.service)" = "$before_reload" ] && answers_200 "$report_url" '<Codigo>10</Codigo>'; then
  echo "ok - systemctl reload keeps the processes and they go on serving"
else
  e2e_fault "systemctl reload: $(cat "$E2E_DIR/kept/reload.log")"
fi

metrics="$(get http://127.0.0.1/cgi-bin/wsxmldorvik/metrics)"
processes="$(grep -E '^wsxmldorvik_processes\{' <<<"$metrics" | awk '{ n += $2 } END { print n + 0 }')"
[ "$processes" = 4 ] || e2e_fault "/metrics counts $processes processes of the pool, not 4: $(grep processes <<<"$metrics")"

inside systemd-analyze security wsxmldorvik@1.service >"$E2E_DIR/kept/security.log" 2>&1 || true
exposure="$(sed -n 's/.*Overall exposure level for wsxmldorvik@1.service: \([0-9.]*\).*/\1/p' "$E2E_DIR/kept/security.log")"
if [ -n "$exposure" ] && awk -v e="$exposure" 'BEGIN { exit !(e < 2.0) }'; then
  echo "ok - systemd-analyze security rates a process $exposure"
else
  e2e_fault "systemd-analyze security: exposure ${exposure:-unknown}, not below 2.0"
fi

# shellcheck source=tests/e2e/nspawn_load.sh
source "$here/nspawn_load.sh"

# --- purge --------------------------------------------------------------------------

inside apt-get purge -y -qq wsxmldorvik >"$E2E_DIR/kept/purge.log" 2>&1 || e2e_fault "apt purge: $(cat "$E2E_DIR/kept/purge.log")"
links="$(inside find /etc/systemd -name '*wsxmldorvik*' -type l | tr '\n' ' ')"
# Installed again, the package comes up as the first time: disabled.
inside apt-get install -y -qq --no-install-recommends /mnt/share/wsxmldorvik.deb >"$E2E_DIR/kept/reinstall.log" 2>&1 ||
  e2e_fault "the install after the purge: $(cat "$E2E_DIR/kept/reinstall.log")"
enabled="$(inside systemctl is-enabled wsxmldorvik.socket 2>&1 || true)"
if [ -z "$links" ] && [ "$enabled" = disabled ]; then
  echo "ok - apt purge leaves no unit link, and an install after it leaves the socket disabled"
else
  e2e_fault "apt purge left ${links:-no link}; the socket installed again is $enabled"
fi
inside journalctl -q --no-pager -u 'wsxmldorvik*' >"$E2E_DIR/kept/journal.log" 2>&1 || true
# The processes' own standard error holds no sanitizer's report.
if grep -Eq 'ERROR: AddressSanitizer|runtime error:' "$E2E_DIR/kept/journal.log"; then
  e2e_fault "a sanitizer's report in the journal: $(grep -E -m3 'AddressSanitizer|runtime error:' "$E2E_DIR/kept/journal.log")"
fi
exit "$status"
