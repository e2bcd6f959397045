#!/usr/bin/env bash
# Runs the browser tests of one suite (SUITE.test.mjs, Node's test runner)
# against the report viewer and the service on the demo database
# (wsxml_demodb --size demo), both behind a lighttpd of the test's own on a
# free loopback port: the program through the guide's lighttpd snippet, the
# viewer through its viewer snippet, installed as the guide says.
#   usage: browser_test.sh SUITE SERVICE_PROGRAM DEMODB_PROGRAM ARTIFACTS_FOLDER
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source=tests/e2e/lighttpd.sh
source "$here/../e2e/lighttpd.sh"

suite="$1"
service="$2"
demodb="$3"
artifacts="$4"

chromium="${WSXML_CHROMIUM:-/usr/bin/chromium}"
if [ ! -x "$chromium" ]; then
  echo "$chromium is missing: install the Debian package chromium (scripts/test.sh does)" >&2
  exit 1
fi
for module in playwright-core axe-core uplot; do
  if [ ! -e "$root/node_modules/$module/package.json" ]; then
    echo "node_modules/$module is missing: run npm ci in $root (scripts/test.sh does)" >&2
    exit 1
  fi
done

e2e_init
"$demodb" --out "$E2E_DIR/dorvik.db" --size demo >/dev/null
cat >"$E2E_DIR/odbc.ini" <<INI
[webdorvik]
Driver = SQLite3
Database = $E2E_DIR/dorvik.db
INI
e2e_site cgi-bin "ODBCINI=$E2E_DIR/odbc.ini" "WSXML_USER=browser" "WSXML_CATALOGUE=on"
e2e_viewer "$root/web" "$root/node_modules"
e2e_start_server "$service"

mkdir -p "$artifacts"
status=0
WSXML_ORIGIN="$E2E_URL" WSXML_VIEWER_URL="$E2E_URL/wsxmldorvik/" WSXML_SERVICE_URL="$E2E_URL/cgi-bin/wsxmldorvik" \
  WSXML_CHROMIUM="$chromium" WSXML_ARTIFACTS="$artifacts" \
  node --test --test-reporter=spec "$here/$suite.test.mjs" || status=1
e2e_sanitizer_reports || status=1
exit "$status"
