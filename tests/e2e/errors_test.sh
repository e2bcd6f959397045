#!/usr/bin/env bash
# End-to-end: the error answers of the service behind a real lighttpd.
#   usage: errors_test.sh SERVICE_PROGRAM DEMODB_PROGRAM
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tests/e2e/helpers.sh
source "$here/helpers.sh" lighttpd cases

service="$1"
demodb="$2"

e2e_init
"$demodb" --out "$E2E_DIR/dorvik.db" --size tiny >/dev/null
cat >"$E2E_DIR/odbc.ini" <<EOF
[webdorvik]
Driver = SQLite3
Database = $E2E_DIR/dorvik.db
EOF

E2E_SECRET="$WSXML_TEST_PASSWORD"
settings=("ODBCINI=$E2E_DIR/odbc.ini" "WSXML_USER=e2e" "WSXML_PASSWORD=$E2E_SECRET")
# The database is reachable, the debug folder is not.
e2e_site cgi-bin "${settings[@]}" "WSXML_DEBUG_DIR=$E2E_DIR/no-such-folder"
# The data source is in no list.
e2e_site unreachable "${settings[@]}" "WSXML_DSN=wsxml_e2e_missing"
e2e_start_server "$service"

range="desde=20180101&hasta=20180331"
cases=(
  "an unreachable data source fails the tonnage report
    | /unreachable/wsxmldorvik/T?$range&meses=1 | 500
    | html_error_page; body_has 'No connection to the database'; body_has 'wsxml_e2e_missing'"
  "an unreachable data source fails the container report
    | /unreachable/wsxmldorvik/C?$range&meses=1 | 500
    | html_error_page; body_has 'No connection to the database'"
  "a missing meses is refused | /cgi-bin/wsxmldorvik/T?$range | 500 | html_error_page"
  "meses 0 is refused | /cgi-bin/wsxmldorvik/C?$range&meses=0 | 500 | html_error_page"
  "a negative meses is refused | /cgi-bin/wsxmldorvik/T?$range&meses=-1 | 500 | html_error_page"
  "the path info is escaped in the error page
    | /cgi-bin/wsxmldorvik/%3Cb%3Ex%3C/b%3E?$range | 500
    | html_error_page; body_has 'Path info: /&lt;b&gt;x&lt;/b&gt;'; body_lacks '<b>x'"
  "debug without its folder fails the request
    | /cgi-bin/wsxmldorvik/T?$range&meses=1&debug=SI | 500 | html_error_page"
)

status=0
e2e_run_cases "${cases[@]}" || status=1
e2e_sanitizer_reports || status=1
exit "$status"
