# shellcheck shell=bash
# Sourced by the Apache end-to-end test: Debian's apache2 with Debian's own
# configuration, copied from /etc/apache2 into the test's folder and
# changed only where two servers on one machine must differ: its run, lock
# and log folders and its pid file (in the copy's envvars) and its port (a
# free loopback port in the copy's ports.conf). apache2ctl and the a2en*
# commands work on the copy through APACHE_CONFDIR; the a2en* commands keep
# their notes in the test's folder (APACHE_STATE_DIRECTORY). Nothing
# outside the test's folder is changed.
#
#   e2e_init                 see cgi.sh
#   e2e_apache_user          the user the CGI program runs as: www-data when
#                            the test runs as root (Apache does not serve as
#                            root), else the test's own user
#   e2e_apache_confdir       the copy of /etc/apache2
#   e2e_start_apache         copies Debian's configuration and starts apache2
#                            as the package's service starts it, before the
#                            operator changes anything; sets E2E_URL. Every
#                            request also gets the variables of
#                            e2e_cgi_environment, and the CGI user write
#                            access to the launcher's notes, the slot folder
#                            and the sanitizer's reports (cgi.sh)
#   e2e_apache_commands TEXT runs the shell commands TEXT (the guide's) on
#                            the copy; systemctl restart and reload of
#                            apache2 do what Debian's apache2.service does
#                            for them (restart: its ExecStop, apachectl
#                            graceful-stop, and once the server has ended
#                            its ExecStart, apachectl start; reload: its
#                            ExecReload, apachectl graceful); waits until
#                            apache2 answers again
#   e2e_stop_server          stops apache2 and waits for it to end
#   e2e_sanitizer_reports    see cgi.sh

here_apache="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tests/e2e/cgi.sh
source "$here_apache/cgi.sh"
# shellcheck source=tests/e2e/guide.sh
source "$here_apache/guide.sh"

# Apache (2.4.72 at least) drops a CGI program's Content-Length and sends
# its answer chunked.
# shellcheck disable=SC2034 # read by cases.sh
E2E_CHUNKED_TOO=1

e2e_apache_user() {
  if [ "$(id -u)" -eq 0 ]; then echo www-data; else id -un; fi
}

e2e_apache_confdir() { echo "$E2E_DIR/apache/etc/apache2"; }

# A text as an Apache configuration argument.
e2e_apache_string() {
  local text="${1//\\/\\\\}"
  printf '"%s"' "${text//\"/\\\"}"
}

# systemctl for the commands: restart and reload of apache2 as Debian's
# apache2.service does them.
e2e_write_apache_systemctl() {
  local bin="$E2E_DIR/apache/bin"
  mkdir -p "$bin"
  cat >"$bin/systemctl" <<SYSTEMCTL
#!/bin/sh
case "\$*" in
  "restart apache2")
    pid="\$(cat "$E2E_DIR/apache/run/apache2.pid")"
    apache2ctl graceful-stop
    for _ in \$(seq 1 300); do
      kill -0 "\$pid" 2>/dev/null || break
      sleep 0.1
    done
    exec apache2ctl start ;;
  "reload apache2") exec apache2ctl graceful ;;
  *) echo "the test runs no \"systemctl \$*\"" >&2; exit 1 ;;
esac
SYSTEMCTL
  chmod 0755 "$bin/systemctl"
}

# The environment of apache2ctl and the a2en* commands. apache2ctl start
# would otherwise hand over to systemd where systemd runs.
e2e_apache_env() {
  env APACHE_CONFDIR="$(e2e_apache_confdir)" APACHE_STATE_DIRECTORY="$E2E_DIR/apache/state" \
    APACHE_STARTED_BY_SYSTEMD=1 PATH="/usr/sbin:/sbin:$PATH" "$@"
}

e2e_apache_pid() {
  cat "$E2E_DIR/apache/run/apache2.pid" 2>/dev/null || true
}

# Waits (at most ten seconds) until apache2 answers at E2E_URL with a main
# process whose start log line is newer than the mark MARK of the error
# log; fails when it stops or never answers.
e2e_apache_wait() {
  local mark="$1" log="$E2E_DIR/apache/log/error.log"
  for _ in $(seq 1 100); do
    if [ "$(grep -c 'resuming normal operations' "$log" 2>/dev/null)" -gt "$mark" ] &&
      curl -s -o /dev/null --max-time 2 "$E2E_URL/"; then
      E2E_SERVER_PID="$(e2e_apache_pid)"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

e2e_start_apache() {
  local dir="$E2E_DIR/apache" confdir port pair
  confdir="$(e2e_apache_confdir)"
  if [ ! -x /usr/sbin/apache2ctl ] || [ ! -d /etc/apache2 ]; then
    echo "apache2ctl or /etc/apache2 is missing: install the Debian package apache2" >&2
    return 1
  fi
  mkdir -p "$dir/etc" "$dir/state" "$dir/log" "$dir/run" "$dir/lock"
  e2e_write_apache_systemctl
  cp -a /etc/apache2 "$dir/etc/"
  cat >>"$confdir/envvars" <<ENVVARS
export APACHE_PID_FILE=$dir/run/apache2.pid
export APACHE_RUN_DIR=$dir/run
export APACHE_LOCK_DIR=$dir/lock
export APACHE_LOG_DIR=$dir/log
ENVVARS
  # The test's own variables for every CGI process.
  while IFS= read -r pair; do
    echo "SetEnv ${pair%%=*} $(e2e_apache_string "${pair#*=}")"
  done < <(e2e_cgi_environment) >"$confdir/conf-available/wsxml-e2e.conf"
  e2e_apache_env a2enconf -q wsxml-e2e
  e2e_keep "$dir/log"
  if [ "$(id -u)" -eq 0 ]; then
    chmod 0755 "$E2E_DIR"
    chown "$(e2e_apache_user)" "$E2E_DIR/cgi" "$E2E_DIR/sanitizer"
  fi
  for _ in $(seq 1 20); do
    port=$((20000 + RANDOM % 30000))
    echo "Listen 127.0.0.1:$port" >"$confdir/ports.conf"
    # shellcheck disable=SC2034 # read by the tests and cases.sh
    E2E_URL="http://127.0.0.1:$port"
    if e2e_apache_env apache2ctl start >>"$dir/apache2ctl.log" 2>&1 && e2e_apache_wait 0; then
      return 0
    fi
    e2e_stop_server
  done
  echo "apache2 did not start; its messages:" >&2
  cat "$dir/apache2ctl.log" "$dir/log/error.log" >&2
  return 1
}

e2e_apache_commands() {
  local text="$1" mark
  mark="$(grep -c 'resuming normal operations' "$E2E_DIR/apache/log/error.log" 2>/dev/null || true)"
  PATH="$E2E_DIR/apache/bin:$PATH" e2e_apache_env bash -euo pipefail -c "$text" \
    >>"$E2E_DIR/apache/apache2ctl.log" 2>&1 || {
    echo "the commands failed:" >&2
    cat "$E2E_DIR/apache/apache2ctl.log" >&2
    return 1
  }
  e2e_apache_wait "$mark" || {
    echo "apache2 does not answer after the commands:" >&2
    cat "$E2E_DIR/apache/log/error.log" >&2
    return 1
  }
}

# apache2 stops its children before it ends; one that does not end within
# ten seconds is killed.
e2e_stop_server() {
  local pid
  pid="$(e2e_apache_pid)"
  [ -n "$pid" ] || return 0
  e2e_apache_env apache2ctl stop >/dev/null 2>&1 || kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -KILL "$pid" 2>/dev/null; then
    echo "apache2 did not stop and was killed; its children may be left" >&2
  fi
  rm -f "$E2E_DIR/apache/run/apache2.pid"
  E2E_SERVER_PID=""
}
