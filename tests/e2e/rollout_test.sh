#!/usr/bin/env bash
# End-to-end: the deployment guide's rollouts of a new program and a changed
# setting, carried out as the guide writes them while requests keep coming,
# drop none:
#   lighttpd  lighttpd starts the processes (the lighttpd-fastcgi snippet,
#             two of them); the program file is replaced (replace-program)
#             and lighttpd restarted gracefully (lighttpd-rollout)
#   nginx     two pools of two processes that spawn-fcgi starts
#             (spawn-fcgi-pool, spawn-fcgi-pool-settings) behind nginx
#             (nginx-pools, nginx-pools-location); the program file is
#             replaced and the pools restarted one after the other
#             (nginx-rollout)
#   package   the package's pool of two processes on one socket that stays
#             open (held by systemd-socket-activate, as systemd holds the
#             package's) behind nginx (package-nginx), restarted one after
#             the other by a stand-in for systemd, which does not run in
#             the test machines, as package-rollout restarts the units
#   password  nginx's two pools on a PostgreSQL server of the test's own:
#             the login's password changed in the database, then in the
#             password file, and the processes told (password-rollout)
# The first three change a setting too (WSXML_REQUEST_TIMEOUT). The
# database's own shell (sqlite3, psql) holds a lock from before the rollout
# to 3 s after it began, so that a request sent before it waits on the
# database throughout, and a client keeps two requests going from just
# before the rollout to 3 s after it. Every answer is a complete 200 report,
# the waiting request's too; afterwards no process from before runs, and
# each one runs the new program file with the new setting; after the
# password's rotation, every session of the processes logged in after it
# began. The answers that failed and each scenario's records are kept in the
# run's artifacts (cgi.sh).
#   usage: rollout_test.sh SERVICE_PROGRAM DEMODB_PROGRAM
set -euo pipefail
# EPOCHREALTIME, awk and PostgreSQL agree on the decimal point.
export LC_NUMERIC=C

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tests/e2e/helpers.sh
source "$here/helpers.sh" cgi guide cases fastcgi lock postgresql

service="$(realpath "$1")"
demodb="$2"
lighttpd="$(command -v lighttpd || echo /usr/sbin/lighttpd)"
nginx="$(command -v nginx || echo /usr/sbin/nginx)"

# The client's report, and the one that waits on the database.
report="/cgi-bin/wsxmldorvik/T?desde=20180101&hasta=20180331&meses=1&depo=2"
waiting_report="/cgi-bin/wsxmldorvik/C?desde=20180101&hasta=20180630&meses=1"
# The setting that the rollouts change, and its new value.
setting=WSXML_REQUEST_TIMEOUT
new_value=77

# shellcheck source=tests/e2e/rollouts.sh
source "$here/rollouts.sh"

e2e_init
root="$E2E_DIR/root"
E2E_SECRET="$WSXML_TEST_PASSWORD"
e2e_fastcgi_install "$service"
program="$root/srv/wsxmldorvik/bin/wsxmldorvik"
database="$root/var/lib/wsxmldorvik/dorvik.db"
"$demodb" --out "$database" --size tiny >/dev/null
e2e_guide_snippet odbc-sqlite "$root" >"$root/etc/wsxmldorvik/odbc.ini"
cp /etc/odbcinst.ini "$root/etc/wsxmldorvik/odbcinst.ini"
mapfile -t test_environment < <(e2e_cgi_environment)
# Its clients wait a minute, and a sanitized build's processes take seconds
# to start: the queue limit is set below what the clients wait, as the
# guide says, not left at its default for clients that wait 10 s.
queue_limit="WSXML_QUEUE_TIMEOUT=30"
test_environment+=("$queue_limit")

# --- lighttpd ------------------------------------------------------------------------------

lighttpd_rollout() {
  sed -i "/\"bin-environment\" => (/a\\            \"$setting\" => \"$new_value\"," "$E2E_DIR/lighttpd.conf"
  replace_program
  bash -e <(e2e_guide_snippet lighttpd-rollout "" |
    sed -e "s#/etc/lighttpd/lighttpd.conf#$E2E_DIR/lighttpd.conf#" -e "s#systemctl reload lighttpd#kill -USR1 $E2E_SERVER_PID#")
}

lighttpd_processes() { e2e_fastcgi_processes "$E2E_SERVER_PID"; }

e2e_launch_server "$E2E_DIR/lighttpd.log" 'server started' \
  e2e_fastcgi_lighttpd_conf 's/"max-procs" => [0-9]*/"max-procs" => 2/
/"bin-environment" => (/a\            "'"${queue_limit%%=*}"'" => "'"${queue_limit#*=}"'",' -- \
  "$lighttpd" -D -f "$E2E_DIR/lighttpd.conf"
run_rollout lighttpd lighttpd_rollout lighttpd_processes
e2e_stop_server

# --- nginx and two pools of spawn-fcgi -----------------------------------------------------

# The pool script as the test's user: the switches to www-data left out.
e2e_fastcgi_snippet spawn-fcgi-pool | sed -E 's/ -(o|g|u|U|G) www-data//g' >"$root/srv/wsxmldorvik/bin/wsxmldorvik-pool"
chmod 0755 "$root/srv/wsxmldorvik/bin/wsxmldorvik-pool"
{
  e2e_fastcgi_snippet spawn-fcgi-pool-settings
  printf '%s\n' "${test_environment[@]}"
} >"$root/etc/wsxmldorvik/pool.env"

nginx_rollout() {
  echo "$setting=$new_value" >>"$root/etc/wsxmldorvik/pool.env"
  replace_program
  bash -e <(e2e_fastcgi_snippet nginx-rollout)
}

nginx_processes() { sort "$E2E_DIR"/run/wsxmldorvik/pool-{a,b}.pid; }

# Starts both pools, as the guide does (their messages into the file
# kept/NAME-pools.log), and nginx in front of them.
start_pools() {
  if ! bash -e <(e2e_fastcgi_snippet nginx-rollout) >"$E2E_DIR/kept/$1-pools.log" 2>&1; then
    cat "$E2E_DIR/kept/$1-pools.log" >&2
    exit 1
  fi
  e2e_launch_server "$E2E_DIR/nginx.log" 'start worker process' e2e_fastcgi_nginx_conf nginx-pools-location nginx-pools \
    -- "$nginx" -p "$E2E_DIR/nginx" -c "$E2E_DIR/nginx.conf" -g 'daemon off;'
}

# The program as the install left it, for the rollout to replace.
rm -f "$program"
ln -s "$service" "$program"
start_pools nginx
run_rollout nginx nginx_rollout nginx_processes
e2e_stop_server

# --- the package's pool on a socket that stays open ---------------------------------------

# systemd-socket-activate holds the socket, as systemd holds the package's,
# and at the first connection runs a stand-in for systemd: it starts two
# processes, each with the socket as its standard input and the settings
# file's variables alone, and on SIGUSR1 restarts each in turn, waiting for
# it to end first, as `systemctl restart` of each unit does; then it writes
# the file "restarted".
pool="$E2E_DIR/pool"
settings="$root/etc/wsxmldorvik/wsxmldorvik.conf"
mkdir -p "$pool"
{
  e2e_fastcgi_snippet spawn-fcgi-pool-settings
  printf '%s\n' "${test_environment[@]}"
} >"$settings"
# shellcheck disable=SC2016 # expanded by the stand-in's shell
systemd='program="$0" pool="$1" settings="$2"
unset LISTEN_FDS LISTEN_PID LISTEN_FDNAMES
start() {
  env -i $(grep -E "^[A-Z_]+=." "$settings") "$program" <&3 3<&- &
  echo "$!" >"$pool/process-$1"
}
restart_each() {
  for unit in 1 2; do
    pid="$(cat "$pool/process-$unit")"
    kill -TERM "$pid"
    wait "$pid"
    start "$unit"
  done
  : >"$pool/restarted"
}
trap restart_each USR1
trap "kill -TERM \$(cat \"$pool\"/process-*); wait; exit 0" TERM
start 1
start 2
while :; do sleep 0.1; done'

package_rollout() {
  echo "$setting=$new_value" >>"$settings"
  replace_program
  rm -f "$pool/restarted"
  kill -USR1 "$activator"
  for _ in $(seq 1 600); do
    [ ! -e "$pool/restarted" ] || return 0
    sleep 0.1
  done
  echo "the processes were not restarted within a minute"
  return 1
}

package_processes() { cat "$pool"/process-* 2>/dev/null || true; }

rm -f "$program"
ln -s "$service" "$program"
socket="$(e2e_fastcgi_snippet package-nginx | sed -n 's#.*fastcgi_pass unix:\(.*\);#\1#p')"
systemd-socket-activate -l "$socket" -- /bin/sh -c "$systemd" "$program" "$pool" "$settings" \
  >"$E2E_DIR/kept/systemd.log" 2>&1 &
activator=$!
for _ in $(seq 1 100); do
  [ -S "$socket" ] && break
  sleep 0.1
done
e2e_launch_server "$E2E_DIR/nginx.log" 'start worker process' e2e_fastcgi_nginx_conf package-nginx -- \
  "$nginx" -p "$E2E_DIR/nginx" -c "$E2E_DIR/nginx.conf" -g 'daemon off;'
run_rollout package package_rollout package_processes
e2e_stop_server
# --- the password, behind nginx's two pools on PostgreSQL ----------------------------------

# The database's login dorvik gets a new password, then the password file
# (password-rollout): the requests still answer, and every process read the
# file again.
password_rollout() {
  local new="$E2E_DIR/new-password"
  printf '%s\n' "$WSXML_TEST_WRONG_PASSWORD" >"$new"
  e2e_pg_password "$new"
  (cd "$E2E_DIR" && bash -e <(e2e_fastcgi_snippet password-rollout | sed -E 's/ -(o|g) [a-z-]+//g'))
}

e2e_pg_start "$root"
report="/cgi-bin/wsxmldorvik/T?depo=10&desde=20240101&hasta=20240131&meses=1"
waiting_report="/cgi-bin/wsxmldorvik/C?depo=10&desde=20240101&hasta=20240131&meses=1"
setting=""
start_pools password
run_rollout password password_rollout nginx_processes
sessions="$(e2e_pg_sql -d dorvik -At -c "select count(*) filter (where backend_start < to_timestamp($rollout_began)),
  count(*) from pg_stat_activity where usename = 'dorvik'" 2>&1)" || true
[ "$sessions" != "${sessions#0|}" ] && [ "${sessions#0|}" != 0 ] ||
  faults+=("password: the processes' sessions, from before the rollout and in all: \"$sessions\"")
e2e_stop_server

for log in "$E2E_DIR/lighttpd.log" "$E2E_DIR/nginx.log" "$root/var/log/wsxmldorvik" "$E2E_DIR/kept"; do
  ! grep -rqF -e "$E2E_SECRET" -e "$WSXML_TEST_WRONG_PASSWORD" "$log" || faults+=("a database password is in $log")
done
e2e_sanitizer_reports || faults+=("a sanitizer reported an error")
if [ "${#faults[@]}" -gt 0 ]; then
  printf 'not ok - %s\n' "${faults[@]}"
  exit 1
fi
echo "ok - no request dropped while the program and a setting were rolled out behind lighttpd, nginx and the package's pool"
