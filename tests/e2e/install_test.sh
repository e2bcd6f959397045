#!/usr/bin/env bash
# End-to-end: `cmake --install` of the build into a new prefix places what
# the deployment guide (docs/deploy.md) says, and the installed program
# answers CGI requests (direct.sh) on a database made from the installed
# SQLite DDL.
#   usage: install_test.sh BUILD_FOLDER SOURCE_FOLDER
set -euo pipefail
umask 022

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tests/e2e/helpers.sh
source "$here/helpers.sh" cgi guide cases documents direct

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

# --- the installed files ---------------------------------------------------------

[ -x "$prefix/bin/wsxmldorvik" ] || e2e_fault "no program at bin/wsxmldorvik"
for file in web/index.html web/viewer.css web/js/main.js "${data#"$prefix"/}/ddl/postgresql.sql" \
  "${data#"$prefix"/}/ddl/sqlserver.sql" "${data#"$prefix"/}/ddl/sqlite.sql"; do
  [ -f "$prefix/$file" ] || e2e_fault "no $file"
done
(cd "$source_folder/web" && find . -type f | sort) >"$E2E_DIR/web.source"
(cd "$prefix/web" && find . -type f | sort) >"$E2E_DIR/web.installed"
cmp -s "$E2E_DIR/web.source" "$E2E_DIR/web.installed" || e2e_fault "web/ does not hold the viewer's files of the source tree"

# The chart library comes from the source tree's node_modules when npm
# installed it there; without it the install says how to get it.
if [ -d "$source_folder/node_modules/uplot/dist" ]; then
  [ -f "$prefix/node_modules/uplot/dist/uPlot.esm.js" ] || e2e_fault "the chart library is not in node_modules/uplot/dist"
  [ -f "$prefix/node_modules/uplot/LICENSE" ] || e2e_fault "the chart library's licence is not installed"
else
  grep -q "npm ci --omit=dev" "$E2E_DIR/install.log" || e2e_fault "the install does not say that the chart library is missing"
  [ ! -e "$prefix/node_modules" ] || e2e_fault "node_modules is installed without the chart library"
fi

# The examples are the guide's snippets as they stand in the guide.
examples=(
  "apache apache-wsxmldorvik.conf" "apache-viewer apache-viewer.conf" "lighttpd lighttpd-50-wsxmldorvik.conf"
  "lighttpd-viewer lighttpd-viewer.conf" "nginx nginx-wsxmldorvik.conf" "nginx-viewer nginx-viewer.conf"
  "odbc-sqlserver odbc-sqlserver.ini" "odbc-postgresql odbc-postgresql.ini"
  "odbcinst-postgresql odbcinst-postgresql.ini" "odbc-sqlite odbc-sqlite.ini"
  "lighttpd-fastcgi lighttpd-fastcgi.conf" "lighttpd-request-start request-start.lua" "spawn-fcgi spawn-fcgi.sh"
  "nginx-fastcgi nginx-fastcgi.conf" "apache-fastcgi apache-fastcgi.conf" "systemd-socket wsxmldorvik.socket"
  "systemd-service wsxmldorvik.service" "spawn-fcgi-pool wsxmldorvik-pool.sh" "spawn-fcgi-pool-settings pool.env"
  "nginx-pools nginx-pools.conf" "nginx-pools-location nginx-pools-location.conf"
)
for example in "${examples[@]}"; do
  read -r snippet file <<<"$example"
  if [ ! -f "$data/examples/$file" ]; then
    e2e_fault "no example $file"
  elif ! e2e_guide_snippet "$snippet" "" | cmp -s - "$data/examples/$file"; then
    e2e_fault "the example $file differs from the guide's snippet $snippet"
  fi
done
# Every snippet of the guide is installed but those that are commands to run
# and the Debian package's examples, which only the package installs (its
# test checks them).
commands="apache-enable build run-packages postgresql-large-objects package-nginx package-nginx-viewer"
commands+=" package-lighttpd package-password package-check replace-program lighttpd-rollout nginx-rollout package-rollout"
commands+=" password-rollout"
while read -r snippet; do
  [[ " $commands ${examples[*]%% *} " == *" $snippet "* ]] || e2e_fault "the guide's snippet $snippet is not installed"
done < <(sed -n 's/^<!-- snippet: \([^ ]*\) -->$/\1/p' "$E2E_GUIDE")
[ "$status" -eq 0 ] && echo "ok - the program, the viewer, the DDL and the guide's examples are installed"

# --- the guide's package lines -----------------------------------------------------

# The build line names every -dev package that scripts/packages.sh installs
# to build, but libsqlite3-dev (the demo database generator's and the
# tests').
# shellcheck source=scripts/packages.sh
source "$source_folder/scripts/packages.sh"
build_line="$(e2e_guide_snippet build "" | grep -m 1 '^apt-get install')"
for package in "${RUN_PACKAGES[@]}"; do
  [[ "$package" == *-dev && "$package" != libsqlite3-dev ]] || continue
  [[ " $build_line " == *" $package "* ]] || e2e_fault "the guide's build line lacks $package"
done
# The run-time line (with the PostgreSQL driver) brings the package of every
# library the program links, or a package that depends on it. The
# sanitizers' run-time libraries of a sanitizer build are the tests'.
run_line="$(e2e_guide_snippet run-packages "" | grep -m 1 '^apt-get install' | sed 's/#.*//')"
read -ra run_packages <<<"${run_line#apt-get install --no-install-recommends }"
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances \
  "${run_packages[@]}" 2>/dev/null | grep -v '^ ' | sort -u >"$E2E_DIR/run-packages"
package_of() {
  local file
  for file in "$1" "$(realpath "$1")" "/usr$1" "${1#/usr}"; do
    dpkg -S "$file" 2>/dev/null | sed -n '1s/:.*//p' | grep . && return 0
  done
  echo "no package has $1" >&2
  return 1
}
while read -r library; do
  package="$(package_of "$library")" || { e2e_fault "no package has $library"; continue; }
  [[ "$package" != libasan* && "$package" != libubsan* ]] || continue
  grep -qxF "$package" "$E2E_DIR/run-packages" || e2e_fault "the guide's run-time line does not bring $package ($library)"
done < <(ldd "$prefix/bin/wsxmldorvik" | sed -n 's/.*=> \(\/[^ ]*\) .*/\1/p')
[ "$status" -eq 0 ] && echo "ok - the guide's package lines build the program and bring the libraries it links"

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
