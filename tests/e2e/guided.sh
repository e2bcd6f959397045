# shellcheck shell=bash
# Sourced by the end-to-end tests of the web servers that run Debian's
# packages as the deployment guide configures them (apache_test.sh,
# nginx_test.sh): the service installed as the guide says, under
# E2E_DIR/root, and the cases both run. Needs cgi.sh, guide.sh, cases.sh
# and documents.sh sourced first.
#
#   e2e_guided_install SERVICE DEMODB CGI_USER PROGRAM ODBC_FOLDER PASSWORD_FILE DEBUG LOG
#       installs, at the paths the web server's snippet gives: the program
#       (a launcher at PROGRAM that runs a copy of SERVICE, which the CGI
#       user can reach wherever the build is), the guide's SQLite data
#       source in ODBC_FOLDER beside a link to the system's driver list, the
#       tiny demo database where the data source says (written by DEMODB),
#       the password file, the debug and log folders, and the report
#       viewer's files where the guide installs them (a stand-in for the
#       chart library, which npm installs); owners and modes as the guide
#       gives them (the owners only as root, since otherwise the test's user
#       owns everything and is the CGI user too). Sets E2E_SECRET.
#   e2e_guided_cases SERVER_LOG_FOLDER
#       runs the cases of both reports and of the viewer's files; the web
#       server's logs in SERVER_LOG_FOLDER must not hold the password
# The database is the tiny demo database (wsxml_demodb --size tiny).

# Owner and mode as the guide gives them.
e2e_owned() {
  local owner="$1" mode="$2"
  shift 2
  [ "$(id -u)" -ne 0 ] || chown "$owner" "$@"
  chmod "$mode" "$@"
}

e2e_guided_install() {
  local service="$1" demodb="$2" database viewer
  E2E_GUIDED_CGI_USER="$3"
  E2E_GUIDED_PROGRAM="$4"
  E2E_GUIDED_ODBC="$5"
  E2E_GUIDED_PASSWORD_FILE="$6"
  E2E_GUIDED_DEBUG="$7"
  E2E_GUIDED_LOG="$8"
  mkdir -p "$E2E_DIR/service" "$E2E_GUIDED_ODBC" "$(dirname "$E2E_GUIDED_PASSWORD_FILE")" "$E2E_GUIDED_DEBUG" \
    "$E2E_GUIDED_LOG"
  e2e_keep "$E2E_GUIDED_DEBUG" "$E2E_GUIDED_LOG"
  install -m 0755 "$service" "$E2E_DIR/service/wsxmldorvik"
  e2e_write_launcher "$E2E_DIR/service/wsxmldorvik" "$E2E_GUIDED_PROGRAM"

  e2e_guide_snippet odbc-sqlite "$E2E_DIR/root" >"$E2E_GUIDED_ODBC/odbc.ini"
  ln -s /etc/odbcinst.ini "$E2E_GUIDED_ODBC/odbcinst.ini"
  database="$(sed -n 's/^Database[[:space:]]*=[[:space:]]*//p' "$E2E_GUIDED_ODBC/odbc.ini")"
  mkdir -p "$(dirname "$database")"
  "$demodb" --out "$database" --size tiny >/dev/null

  viewer="$E2E_DIR/root/srv/wsxmldorvik"
  mkdir -p "$viewer/web" "$viewer/node_modules/uplot/dist"
  cp -R "$(dirname "$E2E_GUIDE")/../web/." "$viewer/web/"
  echo 'export default function uPlot() {}' >"$viewer/node_modules/uplot/dist/uPlot.esm.js"
  chmod -R a+rX "$viewer"

  E2E_SECRET="$WSXML_TEST_PASSWORD"
  printf '%s\n' "$E2E_SECRET" >"$E2E_GUIDED_PASSWORD_FILE"

  e2e_owned root:www-data 0750 "$E2E_GUIDED_ODBC" "$(dirname "$E2E_GUIDED_PASSWORD_FILE")"
  e2e_owned root:www-data 0640 "$E2E_GUIDED_ODBC/odbc.ini" "$E2E_GUIDED_PASSWORD_FILE" "$database"
  e2e_owned www-data:www-data 0750 "$E2E_GUIDED_DEBUG" "$E2E_GUIDED_LOG"
}

# --- checks -------------------------------------------------------------------

# The two statements, written by the CGI user; the folder is emptied
# afterwards (they are set aside for the run's password scan).
debug_files_written() {
  local file owner
  for file in uno.txt dos.txt; do
    if [ ! -f "$E2E_GUIDED_DEBUG/$file" ]; then
      e2e_fail "no debug file $file"
      continue
    fi
    owner="$(stat -c %U "$E2E_GUIDED_DEBUG/$file")"
    [ "$owner" = "$E2E_GUIDED_CGI_USER" ] ||
      e2e_fail "$file belongs to $owner, not to the CGI user $E2E_GUIDED_CGI_USER"
  done
  grep -qi 'toneladasidx' "$E2E_GUIDED_DEBUG"/* 2>/dev/null || e2e_fail "no debug file holds the tonnage statement"
  e2e_set_aside "$E2E_GUIDED_DEBUG"
}

# Besides the answers (cases.sh), the files the service and the web server
# write.
password_nowhere() {
  local found
  found="$(grep -rlF -- "$E2E_SECRET" "$E2E_GUIDED_DEBUG" "$E2E_GUIDED_LOG" "$E2E_GUIDED_SERVER_LOGS" \
    2>/dev/null || true)"
  [ -z "$found" ] || e2e_fail "the password is in $found"
}

# The viewer's files: "rule | path | status | Content-Type (a pattern:
# text/javascript and application/javascript both serve a module) and, for
# a redirect, Location".
e2e_run_file_cases() {
  local case rule path status type location found number=0 failed=0
  for case in "$@"; do
    number=$((number + 1))
    IFS='|' read -r rule path status type location <<<"$case"
    rule="$(e2e_trim "$rule")"
    path="$(e2e_trim "$path")"
    e2e_fetch "$path"
    found="$E2E_STATUS $(e2e_header Content-Type) $(e2e_header Location)"
    type="$(e2e_trim "$type")"
    # shellcheck disable=SC2053 # the type is a pattern
    if [ "$E2E_STATUS" = "$(e2e_trim "$status")" ] && [[ "$(e2e_header Content-Type)" == $type* ]] &&
      [[ "$(e2e_header Location)" == *"$(e2e_trim "$location")" ]]; then
      echo "ok $number - $rule"
    else
      echo "not ok $number - $rule ($path: $found)"
      failed=$((failed + 1))
    fi
  done
  echo "$((number - failed)) of $number viewer cases passed"
  [ "$failed" -eq 0 ]
}

e2e_guided_cases() {
  E2E_GUIDED_SERVER_LOGS="$1"
  local app=/cgi-bin/wsxmldorvik range="desde=20180101&hasta=20180331&meses=1" status=0
  local cases=(
    "the tonnage report answers at /T | $app/T?$range | 200 | xml_report T"
    "the container report answers at /C | $app/C?$range | 200 | xml_report C"
    "the program's URL without a path is the tonnage report | $app?$range | 200 | xml_report T"
    "a request the service refuses answers 500 with its error page
      | $app/C?desde=20180101&hasta=20180331 | 500 | html_error_page"
    "debug=SI writes the statements into the guide's debug folder as the CGI user
      | $app/T?$range&debug=SI | 200 | xml_report T; debug_files_written"
    "the password from the password file is in no answer, debug file or log
      | $app/T?$range&debug=SI | 200 | password_nowhere"
  )
  local file_cases=(
    "the viewer's address without its slash is sent to it | /wsxmldorvik | 301 | text/html | /wsxmldorvik/"
    "the viewer's page is its index.html | /wsxmldorvik/ | 200 | text/html"
    "the page's script is JavaScript | /wsxmldorvik/js/main.js | 200 | */javascript"
    "the page's style sheet is CSS | /wsxmldorvik/viewer.css | 200 | text/css"
    "the chart library comes from node_modules | /wsxmldorvik/vendor/uplot/uPlot.esm.js | 200 | */javascript"
  )
  e2e_run_cases "${cases[@]}" || status=1
  e2e_run_file_cases "${file_cases[@]}" || status=1
  e2e_sanitizer_reports || status=1
  return "$status"
}
