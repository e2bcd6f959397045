#!/usr/bin/env bash
# The service on its SQLite demo database, behind a real web server
# (lighttpd) on 127.0.0.1, on this machine:
#   1. installs the Debian packages that are missing (only when run as root),
#   2. builds (Release, into build/),
#   3. writes the demo database demo/dorvik.db (when it is missing or the
#      generator was rebuilt since), its data source demo/odbc.ini and the
#      web server's configuration demo/lighttpd.conf,
#   4. installs the report viewer's chart library (npm ci, into
#      node_modules/) when it is missing or older than package-lock.json,
#   5. starts lighttpd, which serves the report viewer (web/) at / and runs
#      build's wsxmldorvik in its persistent mode (FastCGI) at
#      /cgi-bin/wsxmldorvik, and prints the viewer's address and example
#      URLs.
# It then serves until interrupted (Ctrl-C). With --once it instead fetches
# one tonnage and one container report, prints their first lines, checks
# that the viewer's page and chart library are served, stops the server and
# exits 0 only when all answered 200.
#
# PORT selects the port (default 8080). Everything the demo writes is in
# demo/ at the project root; nothing in /etc is changed.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
demo="$root/demo"
port="${PORT:-8080}"
jobs="$(nproc 2>/dev/null || echo 2)"

usage() { echo "usage: scripts/demo.sh [--once]   (PORT=8080 by default)"; }
once=0
case "${1:-}" in
  "") ;;
  --once) once=1 ;;
  -h | --help) usage; exit 0 ;;
  *) usage >&2; exit 2 ;;
esac

# shellcheck source=scripts/packages.sh
source "$here/packages.sh"
install_missing_packages "${RUN_PACKAGES[@]}"
install_node_if_missing

# The unit tests need GoogleTest, which the demo does not install; the
# setting is given either way, so that build/ follows what this machine has.
tests=OFF
dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q 'install ok installed' && tests=ON
echo "== build: $root/build"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DWSXML_TESTS="$tests" >/dev/null
cmake --build "$root/build" -j"$jobs" --target wsxmldorvik wsxml_demodb
# WSXML_SERVICE and WSXML_DEMODB: where the build put the two programs.
# shellcheck source=/dev/null
source "$root/build/programs.sh"

mkdir -p "$demo/debug"
if [ ! -e "$demo/dorvik.db" ] || [ "$WSXML_DEMODB" -nt "$demo/dorvik.db" ]; then
  echo "== demo database"
  "$WSXML_DEMODB" --out "$demo/dorvik.db" --size demo
fi

cat >"$demo/odbc.ini" <<EOF
[webdorvik]
Driver = SQLite3
Database = $demo/dorvik.db
EOF

# The viewer needs the library only; the browser tests' driver comes with
# scripts/test.sh.
if [ ! -e "$root/node_modules/uplot/dist/uPlot.esm.js" ] ||
  [ "$root/package-lock.json" -nt "$root/node_modules/.package-lock.json" ]; then
  install_node_modules "$root" --omit=dev
fi

# The viewer's files as they are in web/, its chart library from
# node_modules, with the MIME types of Debian's lighttpd configuration. The
# service runs in its persistent mode: lighttpd starts two FastCGI processes
# of it, which keep their database connection from one request to the next.
# They get no variable of the web server's own: their data source list and
# settings are given here.
cat >"$demo/lighttpd.conf" <<EOF
server.document-root = "$root/web"
server.bind = "127.0.0.1"
server.port = $port
server.modules = ("mod_alias", "mod_fastcgi")
server.errorlog = "$demo/lighttpd.log"
index-file.names = ("index.html")
include_shell "/usr/share/lighttpd/create-mime.conf.pl"
alias.url = ("/vendor/uplot/" => "$root/node_modules/uplot/dist/")
\$HTTP["url"] =~ "^/cgi-bin/wsxmldorvik(/|\$)" {
  fastcgi.server = ("/cgi-bin/wsxmldorvik" => ((
    "socket" => "$demo/fastcgi.socket",
    "bin-path" => "$WSXML_SERVICE",
    "max-procs" => 2,
    "check-local" => "disable",
    "bin-copy-environment" => ("PATH"),
    "bin-environment" => (
      "ODBCINI" => "$demo/odbc.ini",
      "WSXML_DSN" => "webdorvik",
      "WSXML_USER" => "demo",
      "WSXML_CATALOGUE" => "on",
      "WSXML_DEBUG_DIR" => "$demo/debug"
    )
  )))
}
EOF

server=""
stop_server() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=""
  fi
}
trap stop_server EXIT
trap 'exit 130' INT TERM

lighttpd="$(command -v lighttpd || echo /usr/sbin/lighttpd)"
: >"$demo/lighttpd.log"
"$lighttpd" -D -f "$demo/lighttpd.conf" &
server=$!
base="http://127.0.0.1:$port"
ready=0
for _ in $(seq 1 100); do
  if ! kill -0 "$server" 2>/dev/null; then
    server=""
    echo "lighttpd stopped (is port $port taken? PORT=... picks another):" >&2
    cat "$demo/lighttpd.log" >&2
    exit 1
  fi
  if grep -q 'server started' "$demo/lighttpd.log" && curl -s -o /dev/null --max-time 2 "$base/"; then
    ready=1
    break
  fi
  sleep 0.1
done
if [ "$ready" -eq 0 ]; then
  echo "lighttpd does not answer on $base" >&2
  exit 1
fi

app="$base/cgi-bin/wsxmldorvik"
tonnage="$app/T?desde=20190101&hasta=20191231&meses=3"
containers="$app/C?desde=20190101&hasta=20191231&meses=3"
viewer="$base/?report=T&desde=20190101&hasta=20191231&meses=3"

if [ "$once" -eq 1 ]; then
  status=0
  for url in "$tonnage" "$containers"; do
    code="$(curl -sS --max-time 120 -o "$demo/answer" -w '%{http_code}' "$url")" || code="no answer"
    echo "== $url: HTTP $code"
    # The body is Windows-1252.
    head -c 600 "$demo/answer" | iconv -c -f WINDOWS-1252 -t UTF-8 | tr -d '\r'
    echo
    [ "$code" = 200 ] || status=1
  done
  rm -f "$demo/answer"
  # The viewer's page and its chart library, each with its MIME type.
  for check in "$base/ text/html" "$base/js/main.js text/javascript" "$base/vendor/uplot/uPlot.esm.js text/javascript"; do
    url="${check% *}"
    type="$(curl -sS --max-time 10 -o /dev/null -w '%{http_code} %{content_type}' "$url")" || type="no answer"
    echo "== $url: $type"
    case "$type" in
      "200 ${check##* }"*) ;;
      *) status=1 ;;
    esac
  done
  exit "$status"
fi

cat <<EOF

The report viewer (tables and charts of both reports), 2019 by quarter:
    $viewer

WsXMLDorvik serves the demo database at $app
  tonnage report, 2019 by quarter:
    $tonnage
  container report, 2019 by quarter:
    $containers
  tonnage report of the enclosures 1 and 3, 2024 by month:
    $app/T?desde=20240101&hasta=20241231&meses=1&aduana=1,3
  container report of the port deposits, two-TEU containers only, 2023 by half-year:
    $app/C?desde=20230101&hasta=20231231&meses=6&IP=S&teus=2
Press Ctrl-C to stop.
EOF
wait "$server"
