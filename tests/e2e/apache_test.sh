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
# shellcheck source=tests/e2e/apache.sh
source "$here/apache.sh"
# shellcheck source=tests/e2e/cases.sh
source "$here/cases.sh"
# shellcheck source=tests/e2e/documents.sh
source "$here/documents.sh"
# shellcheck source=tests/support/test-passwords.env
source "$here/../support/test-passwords.env"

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
cgi_user="$(e2e_apache_user)"

# Owner and mode as the guide gives them; the owner only as root, since
# otherwise the test's user owns everything and is the CGI's user too.
owned() {
  local owner="$1" mode="$2"
  shift 2
  [ "$(id -u)" -ne 0 ] || chown "$owner" "$@"
  chmod "$mode" "$@"
}

# The program: a copy of the one under test, which the CGI user can reach
# wherever the build is, run by the launcher at the guide's path.
mkdir -p "$E2E_DIR/service" "$odbc_folder" "$(dirname "$password_file")" "$debug" "$log"
e2e_keep "$debug" "$log"
install -m 0755 "$service" "$E2E_DIR/service/wsxmldorvik"
e2e_write_launcher "$E2E_DIR/service/wsxmldorvik" "$program"

# The data source beside a link to the system's driver list.
e2e_guide_snippet odbc-sqlite "$root" >"$odbc_folder/odbc.ini"
ln -s /etc/odbcinst.ini "$odbc_folder/odbcinst.ini"
database="$(sed -n 's/^Database[[:space:]]*=[[:space:]]*//p' "$odbc_folder/odbc.ini")"
mkdir -p "$(dirname "$database")"
"$demodb" --out "$database" --size tiny >/dev/null

# The viewer: the files of web/ and the library's folder in node_modules,
# readable by all as the guide's copies are.
viewer="$root/srv/wsxmldorvik"
mkdir -p "$viewer/web" "$viewer/node_modules/uplot/dist"
cp -R "$here/../../web/." "$viewer/web/"
echo 'export default function uPlot() {}' >"$viewer/node_modules/uplot/dist/uPlot.esm.js"
chmod -R a+rX "$viewer"

E2E_SECRET="$WSXML_TEST_PASSWORD"
printf '%s\n' "$E2E_SECRET" >"$password_file"

owned root:www-data 0750 "$odbc_folder" "$(dirname "$password_file")"
owned root:www-data 0640 "$odbc_folder/odbc.ini" "$password_file" "$database"
owned www-data:www-data 0750 "$debug" "$log"

e2e_start_apache
cp "$site" "$(e2e_apache_confdir)/conf-available/wsxmldorvik.conf"
e2e_apache_commands "$(e2e_guide_snippet apache-enable "$root")"

# --- checks -------------------------------------------------------------------

# The two statements, written by the CGI user; the folder is emptied
# afterwards (they are set aside for the run's password scan).
debug_files_written() {
  local file owner
  for file in uno.txt dos.txt; do
    if [ ! -f "$debug/$file" ]; then
      e2e_fail "no debug file $file"
      continue
    fi
    owner="$(stat -c %U "$debug/$file")"
    [ "$owner" = "$cgi_user" ] || e2e_fail "$file belongs to $owner, not to the CGI user $cgi_user"
  done
  grep -qi 'toneladasidx' "$debug"/* 2>/dev/null || e2e_fail "no debug file holds the tonnage statement"
  e2e_set_aside "$debug"
}

# Besides the answers (cases.sh), the files the service and Apache write.
password_nowhere() {
  local found
  found="$(grep -rlF -- "$E2E_SECRET" "$debug" "$log" "$E2E_DIR/apache/log" 2>/dev/null || true)"
  [ -z "$found" ] || e2e_fail "the password is in $found"
}

# --- cases --------------------------------------------------------------------

app=/cgi-bin/wsxmldorvik
range="desde=20180101&hasta=20180331&meses=1"
cases=(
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

# The viewer's files: "rule | path | status | Content-Type and, for a
# redirect, Location".
file_cases=(
  "the viewer's address without its slash is sent to it | /wsxmldorvik | 301 | text/html | /wsxmldorvik/"
  "the viewer's page is its index.html | /wsxmldorvik/ | 200 | text/html"
  "the page's script is JavaScript | /wsxmldorvik/js/main.js | 200 | text/javascript"
  "the page's style sheet is CSS | /wsxmldorvik/viewer.css | 200 | text/css"
  "the chart library comes from node_modules | /wsxmldorvik/vendor/uplot/uPlot.esm.js | 200 | text/javascript"
)
run_file_cases() {
  local case rule path status type location found number=0 failed=0
  for case in "$@"; do
    number=$((number + 1))
    IFS='|' read -r rule path status type location <<<"$case"
    rule="$(e2e_trim "$rule")"
    path="$(e2e_trim "$path")"
    e2e_fetch "$path"
    found="$E2E_STATUS $(e2e_header Content-Type) $(e2e_header Location)"
    if [ "$E2E_STATUS" = "$(e2e_trim "$status")" ] && [[ "$(e2e_header Content-Type)" == "$(e2e_trim "$type")"* ]] &&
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

status=0
e2e_run_cases "${cases[@]}" || status=1
run_file_cases "${file_cases[@]}" || status=1
e2e_sanitizer_reports || status=1
exit "$status"
