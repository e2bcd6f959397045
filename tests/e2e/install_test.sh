#!/usr/bin/env bash
# End-to-end: `cmake --install` of the build into a new prefix places what
# the deployment guide (docs/deploy.md) says, and the installed program
# answers CGI requests on a database made from the installed SQLite DDL.
# The program runs as a web server runs a CGI program: the request in its
# environment, the answer on its standard output.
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
# shellcheck source=tests/support/test-passwords.env
source "$here/../support/test-passwords.env"

build="$1"
source_folder="$2"

# No web server: the program runs by itself.
e2e_stop_server() { :; }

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

# One enclosure with one deposit of both reports: its stored balance (1000
# tonnes, 5 boxes, 8 TEUs), an entry of two containers (2 and 1 TEUs,
# 25000 kg, which the report shows as 25 tonnes) and an exit of one (1 TEU,
# 5000 kg) in January 2024.
database="$E2E_DIR/dorvik.db"
sqlite3 -batch "$database" <"$data/ddl/sqlite.sql"
sqlite3 -batch "$database" <<'SQL'
insert into aduanas values (1, 'Puerto Norte');
insert into depositos values (10, 1, 'Muelle Este', 1, 1, 1, 1);
insert into SaldosInicialesCalc values (10, 1000, 5, 8);
insert into Fila_Movimiento values (1, 10, '20240105', 'ENT', 'I'), (2, 10, '20240110', 'SAL', 'I');
insert into Fila_Contenedor values (1, 2), (1, 1), (2, 1);
insert into toneladasidx values (10, '20240105', 'ENT', 'I', 3, 25000), (10, '20240110', 'SAL', 'I', 1, 5000);
SQL
sed "s#^Database *=.*#Database = $database#" "$data/examples/odbc-sqlite.ini" >"$E2E_DIR/odbc.ini"
ln -s /etc/odbcinst.ini "$E2E_DIR/odbcinst.ini"
printf '%s\n' "$WSXML_TEST_PASSWORD" >"$E2E_DIR/password"
E2E_SECRET="$WSXML_TEST_PASSWORD"

# The answer of the installed program to a GET of the path under
# /cgi-bin/wsxmldorvik, as the web server passes it on: the CGI headers,
# with an HTTP status line made of the Status header (200 without it).
e2e_fetch() {
  local path="${1%%\?*}" query="" output
  [ "$path" = "$1" ] || query="${1#*\?}"
  E2E_ANSWER="$E2E_DIR/answer"
  rm -rf "$E2E_ANSWER"
  mkdir "$E2E_ANSWER"
  E2E_HEADERS="$E2E_ANSWER/headers"
  E2E_BODY="$E2E_ANSWER/body"
  output="$E2E_ANSWER/output"
  env -i PATH=/usr/bin:/bin GATEWAY_INTERFACE=CGI/1.1 SERVER_PROTOCOL=HTTP/1.1 REQUEST_METHOD=GET \
    SCRIPT_NAME=/cgi-bin/wsxmldorvik PATH_INFO="$path" QUERY_STRING="$query" ODBCSYSINI="$E2E_DIR" \
    WSXML_USER=dorvik WSXML_PASSWORD_FILE="$E2E_DIR/password" "$prefix/bin/wsxmldorvik" \
    >"$output" 2>>"$E2E_DIR/kept/stderr.log" </dev/null || true
  # The headers end at the first empty line (CR LF or LF).
  perl -0777 -ne '/\A(.*?)\r?\n\r?\n/s and print "$1\n"' "$output" | tr -d '\r' >"$E2E_ANSWER/cgi-headers"
  perl -0777 -ne '/\A.*?\r?\n\r?\n(.*)\z/s and print $1' "$output" >"$E2E_BODY"
  E2E_STATUS="$(sed -n 's/^Status: *\([0-9][0-9][0-9]\).*/\1/p' "$E2E_ANSWER/cgi-headers")"
  E2E_STATUS="${E2E_STATUS:-200}"
  { echo "HTTP/1.1 $E2E_STATUS CGI"; grep -v '^Status:' "$E2E_ANSWER/cgi-headers"; } >"$E2E_HEADERS"
  E2E_FETCHES=$((E2E_FETCHES + 1))
  mkdir -p "$E2E_DIR/kept/answers/$E2E_FETCHES"
  cp "$E2E_HEADERS" "$E2E_BODY" "$E2E_DIR/kept/answers/$E2E_FETCHES/"
}

cases=(
  "the tonnage report of the installed program reads the database of the installed DDL
    | /T?desde=20240101&hasta=20240131&meses=1 | 200 | xml_report T; expect_values \
      'deposit | /xml/Recinto/Deposito/Codigo | 10' \
      'opening balance | /xml/Recinto/Deposito/Bruto | 1000' \
      'entries | //Deposito/Periodo/Movimiento[Tipo=\"ENT\"]/Bruto | 25' \
      'exits | //Deposito/Periodo/Movimiento[Tipo=\"SAL\"]/Bruto | 5' \
      'balance | //Deposito/Periodo/Movimiento[Tipo=\"TOT\"]/Bruto | 1020'"
  "the container report of the installed program reads the database of the installed DDL
    | /C?desde=20240101&hasta=20240131&meses=1 | 200 | xml_report C; expect_values \
      'opening boxes and TEUs | concat(/xml/Recinto/Deposito/Boxes, \" \", /xml/Recinto/Deposito/Teus) | 5 8' \
      'entries | concat(//Movimiento[Tipo=\"ENT\"]/Boxes, \" \", //Movimiento[Tipo=\"ENT\"]/Teus) | 2 3' \
      'exits | concat(//Movimiento[Tipo=\"SAL\"]/Boxes, \" \", //Movimiento[Tipo=\"SAL\"]/Teus) | 1 1' \
      'balance | concat(//Movimiento[Tipo=\"TOT\"]/Boxes, \" \", //Movimiento[Tipo=\"TOT\"]/Teus) | 6 10'"
  "the health check, one deposit and one day, answers 200
    | /T?depo=10&desde=20240105&hasta=20240105&meses=1 | 200 | xml_report T"
)
e2e_run_cases "${cases[@]}" || status=1
exit "$status"
