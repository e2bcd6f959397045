#!/usr/bin/env bash
# End-to-end: both reports behind a real lighttpd, on the tiny demo
# database (wsxml_demodb --size tiny: enclosures 1 and 2, deposits 1 to 6,
# January to June 2018), read through unixODBC and the SQLite driver.
#
# Deposits of the tiny database and what decides whether a report shows them:
#   1 "Depósito Montevideo Ñandubay"  enclosure 1  both reports, port
#   2 "Muelle Peñarol"                enclosure 1  tonnage only, port
#   3 "Almacén Wrocław"               enclosure 1  both reports
#   4 "Frío & Carga Sociedad Anónima" enclosure 2  both reports, port, no stored balance
#   5 "Depósito Cañada Nieto ..."     enclosure 2  hidden (mostrar = 0), port
#   6 "Playa de Contenedores ..."     enclosure 2  container report only
# Every one of them has movements in every month.
#   usage: reports_test.sh SERVICE_PROGRAM DEMODB_PROGRAM
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tests/e2e/helpers.sh
source "$here/helpers.sh" lighttpd cases documents

service="$1"
demodb="$2"

e2e_init
database="$E2E_DIR/dorvik.db"
"$demodb" --out "$database" --size tiny >/dev/null
cat >"$E2E_DIR/odbc.ini" <<EOF
[webdorvik]
Driver = SQLite3
Database = $database
EOF
mkdir "$E2E_DIR/debug"
e2e_keep "$E2E_DIR/debug"

E2E_SECRET="$WSXML_TEST_PASSWORD"
# No WSXML_DSN: the service's default data source, webdorvik, is the one.
e2e_site cgi-bin "ODBCINI=$E2E_DIR/odbc.ini" "WSXML_USER=e2e" "WSXML_PASSWORD=$E2E_SECRET" \
  "WSXML_DEBUG_DIR=$E2E_DIR/debug"
# The same service with its catalogue on.
e2e_site catalogue "ODBCINI=$E2E_DIR/odbc.ini" "WSXML_USER=e2e" "WSXML_PASSWORD=$E2E_SECRET" "WSXML_CATALOGUE=on"
e2e_start_server "$service"

# shellcheck source=tests/e2e/reports_checks.sh
source "$here/reports_checks.sh"

# --- cases --------------------------------------------------------------------

app=/cgi-bin/wsxmldorvik
catalogue=/catalogue/wsxmldorvik
quarter="desde=20180101&hasta=20180331&meses=1"
cases=(
  "the tonnage report is an XML document of enclosures, deposits and periods
    | $app/T?$quarter | 200
    | xml_report T; enclosures_are 1 2; deposits_are 1 2 3 4
      periods_are 20180101-20180131 20180201-20180228 20180301-20180331; no_debug_files"
  "names arrive as single Windows-1252 bytes, a character Windows-1252 lacks as ?
    | $app/T?$quarter | 200
    | xml_report T
      body_has '<Nombre>(1) Dep\xf3sito Montevideo \xd1andubay</Nombre>'
      body_has '<Nombre>(2) Muelle Pe\xf1arol</Nombre>'
      body_has '<Nombre>(3) Almac\xe9n Wroc?aw</Nombre>'
      body_has '<Nombre>Recinto Aduanero Ca\xf1ada Nieto</Nombre>'
      body_has '\"Recinto Aduanero Ca\xf1ada Nieto\": {'
      body_lacks '\xc3'; body_lacks '\xc5'
      deposit_name_is 1 '(1) Depósito Montevideo Ñandubay'
      reads_as_declared '<Nombre>(2) Muelle Peñarol</Nombre>'"
  "an ampersand in a name is escaped
    | $app/T?$quarter | 200
    | body_has '<Nombre>(4) Fr\xedo &amp; Carga Sociedad An\xf3nima</Nombre>'"
  "tonnage totals are the database's weights in tonnes
    | $app/T?desde=20180101&hasta=20180630&meses=3 | 200
    | xml_report T; periods_are 20180101-20180331 20180401-20180630
      totals_match_database T 1 1; totals_match_database T 1 2; totals_match_database T 2 2"
  "a tonnage opening balance adds the movements before desde to the stored one
    | $app/T?desde=20180201&hasta=20180430&meses=1 | 200
    | xml_report T; balances_match_database T 1; balances_match_database T 2
      balances_match_database T 4"
  "the container report counts boxes and TEUs of its deposits
    | $app/C?$quarter | 200
    | xml_report C; enclosures_are 1 2; deposits_are 1 3 4 6
      periods_are 20180101-20180131 20180201-20180228 20180301-20180331"
  "container totals and balances are the database's counts
    | $app/C?desde=20180301&hasta=20180630&meses=2 | 200
    | xml_report C; totals_match_database C 1 1; totals_match_database C 2 2
      balances_match_database C 1; balances_match_database C 6"
  "teus=1 counts one-TEU containers only | $app/C?$quarter&teus=1 | 200 | xml_report C; teus_per_box_are 1"
  "teus=2 counts two-TEU containers only | $app/C?$quarter&teus=2 | 200 | xml_report C; teus_per_box_are 2"
  "the path /c is the container report | ${app}/c?$quarter | 200 | xml_report C; deposits_are 1 3 4 6"
  "a path that names no report is the tonnage report | ${app}/X?$quarter | 200 | xml_report T; deposits_are 1 2 3 4"
  "no path is the tonnage report | ${app}?$quarter | 200 | xml_report T; deposits_are 1 2 3 4"
  "IP=S keeps the port deposits | $app/T?$quarter&IP=S | 200 | xml_report T; deposits_are 1 2 4"
  "aduana keeps the deposits of its enclosures
    | $app/C?$quarter&aduana=2 | 200 | xml_report C; enclosures_are 2; deposits_are 4 6"
  "enclosures follow the depo list, deposits are sorted within each
    | $app/C?$quarter&depo=6,3,4 | 200 | xml_report C; enclosures_are 2 1; deposits_are 4 6 3"
  "a hidden deposit stays out when listed | $app/T?$quarter&depo=5,1 | 200 | xml_report T; deposits_are 1"
  "debug=SI writes the two statements into the debug folder
    | $app/T?$quarter&debug=SI | 200 | xml_report T; debug_files_written"
  "with the catalogue off, /catalogo is the tonnage report
    | $app/catalogo?$quarter | 200 | xml_report T; deposits_are 1 2 3 4"
  "with the catalogue on, /catalogo lists the enclosures and deposits and the days of the movements
    | $catalogue/catalogo | 200
    | xml_catalogue; catalogue_lists_the_database"
  "with the catalogue on, the reports answer as before
    | $catalogue/T?$quarter | 200 | xml_report T; deposits_are 1 2 3 4"
)

status=0
e2e_run_cases "${cases[@]}" || status=1
e2e_sanitizer_reports || status=1
exit "$status"
