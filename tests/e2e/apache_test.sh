#!/usr/bin/env bash
# End-to-end: the service behind Debian's Apache httpd with Debian's own
# configuration, installed as the deployment guide (docs/deploy.md) says:
# Apache runs as the package starts it, then the guide's Apache snippet goes
# into conf-available/wsxmldorvik.conf and the guide's commands enable it
# (the module, the configuration, the restart); with its SQLite data
# source, its password file, and its folders with the owners and modes it
# gives, all moved under the test's folder, and the report viewer's snippet
# with the viewer's files where the guide installs them (a stand-in for the
# chart library, which npm installs). Run as root
# (as scripts/test.sh runs it), Apache runs the program as www-data, so
# that the owners and modes are put to the test too. The database is the
# tiny demo database (wsxml_demodb --size tiny).
#   usage: apache_test.sh SERVICE_PROGRAM DEMODB_PROGRAM
set -euo pipefail
umask 022

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tests/e2e/helpers.sh
source "$here/helpers.sh" apache cases documents guided

service="$1"
demodb="$2"

e2e_init
root="$E2E_DIR/root"
site="$E2E_DIR/wsxmldorvik.conf"
{
  e2e_guide_snippet apache "$root"
  e2e_guide_snippet apache-viewer "$root"
} >"$site"

# The value the snippet gives a variable.
setting() {
  local value
  value="$(awk -v name="$1" '$1 == "SetEnv" && $2 == name { print $3 }' "$site")"
  [ -n "$value" ] || { echo "the guide's Apache snippet sets no $1" >&2; return 1; }
  echo "$value"
}
program="$(awk '$1 == "ScriptAlias" && $2 == "/cgi-bin/wsxmldorvik" { print $3 }' "$site")"
[ -n "$program" ] || { echo "the guide's Apache snippet has no ScriptAlias /cgi-bin/wsxmldorvik" >&2; exit 1; }
odbc_folder="$(setting ODBCSYSINI)"
password_file="$(setting WSXML_PASSWORD_FILE)"
debug="$(setting WSXML_DEBUG_DIR)"
log="$(setting WSXML_LOG_DIR)"
e2e_guided_install "$service" "$demodb" "$(e2e_apache_user)" "$program" "$odbc_folder" "$password_file" "$debug" "$log"

e2e_start_apache
cp "$site" "$(e2e_apache_confdir)/conf-available/wsxmldorvik.conf"
e2e_apache_commands "$(e2e_guide_snippet apache-enable "$root")"

e2e_guided_cases "$E2E_DIR/apache/log"
