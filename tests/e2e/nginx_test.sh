#!/usr/bin/env bash
# End-to-end: the service behind Debian's nginx and fcgiwrap, installed as
# the deployment guide (docs/deploy.md) says: its nginx snippet and its
# viewer's nginx snippet in the site's server block, fcgiwrap's socket moved
# into the test's folder, and the guide's data source, password file and
# folders with their owners and modes (guided.sh), all under the test's
# folder. Run as root, fcgiwrap runs the program as www-data.
#   usage: nginx_test.sh SERVICE_PROGRAM DEMODB_PROGRAM
set -euo pipefail
umask 022

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tests/e2e/helpers.sh
source "$here/helpers.sh" nginx cases documents guided

service="$1"
demodb="$2"

e2e_init
root="$E2E_DIR/root"
site="$E2E_DIR/wsxmldorvik.nginx"
mkdir -p "$E2E_DIR/nginx"

# The guide's blocks; fcgiwrap's socket is the test's, and every CGI
# process also gets the test's variables, as FastCGI parameters like the
# guide's settings.
test_parameters="$(e2e_cgi_environment | sed -E 's/^([^=]*)=(.*)$/    fastcgi_param \1 "\2";/')"
{
  e2e_guide_snippet nginx "$root" |
    sed "s#unix:/run/fcgiwrap.socket#unix:$(e2e_nginx_socket)#" |
    awk -v extra="$test_parameters" '{ print } /include fastcgi_params;/ { print extra }'
  e2e_guide_snippet nginx-viewer "$root"
} >"$site"
grep -q "unix:$(e2e_nginx_socket)" "$site" || { echo "the guide's nginx snippet passes to no unix:/run/fcgiwrap.socket" >&2; exit 1; }

# The value the snippet gives a FastCGI parameter.
setting() {
  local value
  value="$(awk -v name="$1" '$1 == "fastcgi_param" && $2 == name { sub(/;$/, "", $3); print $3 }' "$site")"
  [ -n "$value" ] || { echo "the guide's nginx snippet sets no $1" >&2; return 1; }
  echo "$value"
}

# nginx waits fastcgi_read_timeout for the program's answer. In the CGI and
# the FastCGI snippets it lies above the program's default time limit of a
# request and the persistent mode's grace after it, so that a long request
# ends in the program's answer, not in nginx's 504.
sources="$here/../.."
request_limit="$(sed -n 's/^ *int RequestTimeout = \([0-9]*\);.*/\1/p' "$sources/app/module/Settings.h")"
grace="$(sed -n 's/.*kStuckGrace{\([0-9]*\)};.*/\1/p' "$sources/app/serve/RequestScope.h")"
{ [ -n "$request_limit" ] && [ -n "$grace" ]; } || { echo "no default time limit or grace in the sources" >&2; exit 1; }
for snippet in nginx nginx-fastcgi; do
  read_timeout="$(e2e_guide_snippet "$snippet" "" | sed -n 's/^ *fastcgi_read_timeout \([0-9]*\)s;$/\1/p')"
  { [ -n "$read_timeout" ] && [ "$read_timeout" -gt $((request_limit + grace)) ]; } || {
    echo "the guide's $snippet snippet waits ${read_timeout:-the default 60} s, not above $request_limit s + $grace s" >&2
    exit 1
  }
done

program="$(setting SCRIPT_FILENAME)"
odbc_folder="$(setting ODBCSYSINI)"
password_file="$(setting WSXML_PASSWORD_FILE)"
debug="$(setting WSXML_DEBUG_DIR)"
log="$(setting WSXML_LOG_DIR)"
e2e_guided_install "$service" "$demodb" "$(e2e_nginx_user)" "$program" "$odbc_folder" "$password_file" "$debug" "$log"

e2e_start_nginx "$site"

e2e_guided_cases "$E2E_DIR/nginx"
