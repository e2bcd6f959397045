#!/usr/bin/env bash
# End-to-end: `cmake --install` of the build into a new prefix places what
# the deployment guide (docs/deploy.md) says, and the installed program
# answers CGI requests (direct.sh) on a database made from the installed
# SQLite DDL.
#   usage: install_test.sh BUILD_FOLDER SOURCE_FOLDER
set -euo pipefail
umask 022

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tests/e2e/cgi.sh
source "$here/cgi.sh"
# shellcheck source=tests/e2e/guide.sh
source "$here/guide.sh"
# shellcheck source=tests/e2e/cases.sh
source "$here/cases.sh"
# shellcheck source=tests/e2e/documents.sh
source "$here/documents.sh"
# shellcheck source=tests/e2e/direct.sh
source "$here/direct.sh"
# shellcheck source=tests/support/test-passwords.env
source "$here/../support/test-passwords.env"

build="$1"
source_folder="$2"

e2e_init
prefix="$E2E_DIR/prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$E2E_DIR/install.log" 2>&1; then
  cat "$E2E_DIR/install.log" >&2
  exit 1
fi
data="$prefix/share/wsxmldorvik"
status=0
fault() {
  echo "not ok - $*"
  status=1
}

# --- the installed files ---------------------------------------------------------

[ -x "$prefix/bin/wsxmldorvik" ] || fault "no program at bin/wsxmldorvik"
for file in web/index.html web/viewer.css web/js/main.js "${data#"$prefix"/}/ddl/postgresql.sql" \
  "${data#"$prefix"/}/ddl/sqlserver.sql" "${data#"$prefix"/}/ddl/sqlite.sql"; do
  [ -f "$prefix/$file" ] || fault "no $file"
done
(cd "$source_folder/web" && find . -type f | sort) >"$E2E_DIR/web.source"
(cd "$prefix/web" && find . -type f | sort) >"$E2E_DIR/web.installed"
cmp -s "$E2E_DIR/web.source" "$E2E_DIR/web.installed" || fault "web/ does not hold the viewer's files of the source tree"

# The chart library comes from the source tree's node_modules when npm
# installed it there; without it the install says how to get it.
if [ -d "$source_folder/node_modules/uplot/dist" ]; then
  [ -f "$prefix/node_modules/uplot/dist/uPlot.esm.js" ] || fault "the chart library is not in node_modules/uplot/dist"
  [ -f "$prefix/node_modules/uplot/LICENSE" ] || fault "the chart library's licence is not installed"
else
  grep -q "npm ci --omit=dev" "$E2E_DIR/install.log" || fault "the install does not say that the chart library is missing"
  [ ! -e "$prefix/node_modules" ] || fault "node_modules is installed without the chart library"
fi

# The examples are the guide's snippets as they stand in the guide.
examples=(
  "apache apache-wsxmldorvik.conf" "apache-viewer apache-viewer.conf" "lighttpd lighttpd-50-wsxmldorvik.conf"
  "lighttpd-viewer lighttpd-viewer.conf" "nginx nginx-wsxmldorvik.conf" "nginx-viewer nginx-viewer.conf"
  "odbc-sqlserver odbc-sqlserver.ini" "odbc-postgresql odbc-postgresql.ini"
  "odbcinst-postgresql odbcinst-postgresql.ini" "odbc-sqlite odbc-sqlite.ini"
)
for example in "${examples[@]}"; do
  read -r snippet file <<<"$example"
  if [ ! -f "$data/examples/$file" ]; then
    fault "no example $file"
  elif ! e2e_guide_snippet "$snippet" "" | cmp -s - "$data/examples/$file"; then
    fault "the example $file differs from the guide's snippet $snippet"
  fi
done
[ "$status" -eq 0 ] && echo "ok - the program, the viewer, the DDL and the guide's examples are installed"

# --- the installed program on a database of the installed DDL -------------------

database="$E2E_DIR/dorvik.db"
sqlite3 -batch "$database" <"$data/ddl/sqlite.sql"
sqlite3 -batch "$database" <"$E2E_ONE_DEPOSIT_SQL"
sed "s#^Database *=.*#Database = $database#" "$data/examples/odbc-sqlite.ini" >"$E2E_DIR/odbc.ini"
ln -s /etc/odbcinst.ini "$E2E_DIR/odbcinst.ini"
printf '%s\n' "$WSXML_TEST_PASSWORD" >"$E2E_DIR/password"
E2E_SECRET="$WSXML_TEST_PASSWORD"
E2E_DIRECT_PROGRAM="$prefix/bin/wsxmldorvik"
E2E_DIRECT_ENV=("ODBCSYSINI=$E2E_DIR" WSXML_USER=dorvik "WSXML_PASSWORD_FILE=$E2E_DIR/password")
e2e_run_cases "${E2E_ONE_DEPOSIT_CASES[@]}" || status=1
exit "$status"
