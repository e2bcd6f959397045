#!/usr/bin/env bash
# The cost of one CGI request, measured: the program run as a web server
# runs it (the request in its environment, a new process per request) on
# the demo database (wsxml_demodb --size demo: 30 deposits, about 90 000
# movement rows of each kind, 2018 to 2024) in SQLite and, made with
# docs/ddl/postgresql.sql and the same rows, in a throwaway PostgreSQL on
# 127.0.0.1, through the guide's data sources (docs/deploy.md: odbc-sqlite,
# odbc-postgresql and its driver list).
#
# Three requests of the tonnage report on each engine:
#   health  one deposit, one day (the guide's health check)
#   small   one deposit, one quarter
#   yearly  every deposit, 2024 by month
# ROUNDS rounds (default 7); in each, every request of both engines runs
# COUNT times in a row (default 20), one after the other, so that all six
# share the machine's load alike. Per request and engine: the median over
# the rounds of the mean time of a request, and its ratio to the health
# check on SQLite. Every answer must be a 200. The table is printed and
# written to build-cost/request-cost.md. Run as root on Debian 12 (it
# installs what is missing: LOAD_PACKAGES of scripts/packages.sh).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
out="$root/build-cost"
rounds="${ROUNDS:-7}"
count="${COUNT:-20}"
for number in "$rounds" "$count"; do
  [[ "$number" =~ ^[1-9][0-9]*$ ]] || { echo "ROUNDS and COUNT take whole numbers of at least 1" >&2; exit 1; }
done

# shellcheck source=scripts/packages.sh
source "$here/packages.sh"
install_missing_packages "${LOAD_PACKAGES[@]}"
# shellcheck source=tests/e2e/guide.sh
source "$root/tests/e2e/guide.sh"

# shellcheck source=scripts/measuring.sh
source "$here/measuring.sh"
measuring_build "$out" wsxmldorvik wsxml_demodb
work="$out/cost"
rm -rf "$work"
mkdir -p "$work/odbc"

database="$out/demo.db"
if [ ! -e "$database" ] || [ "$WSXML_DEMODB" -nt "$database" ]; then
  "$WSXML_DEMODB" --out "$database" --size demo
fi
measuring_postgresql "$out" "$work" "$database"

# The guide's data sources, under the names sqlite and pg, beside a driver
# list of the guide's PostgreSQL entry and the system's SQLite3 entry.
{
  e2e_guide_snippet odbc-sqlite "" | sed -e 's/^\[.*\]$/[sqlite]/' -e "s#^Database *=.*#Database = $database#"
  e2e_guide_snippet odbc-postgresql "" | sed -E -e 's/^\[.*\]$/[pg]/' -e 's/^(Servername *= *).*/\1127.0.0.1/' \
    -e "s/^(Port *= *).*/\\1$PG_PORT/" -e 's/^(SSLmode *= *).*/\1disable/'
} >"$work/odbc/odbc.ini"
{
  e2e_guide_snippet odbcinst-postgresql ""
  awk '/^\[/ { keep = ($0 == "[SQLite3]") } keep' /etc/odbcinst.ini
} >"$work/odbc/odbcinst.ini"

requests=(
  "health /T depo=1&desde=20240102&hasta=20240102&meses=1"
  "small /T depo=1&desde=20240101&hasta=20240331&meses=3"
  "yearly /T desde=20240101&hasta=20241231&meses=1"
)
engines=(sqlite pg)

# Runs one request COUNT times; sets mean to the mean seconds of one.
mean=""
run_block() {
  local engine="$1" path="$2" query="$3" start end i user
  user=demo
  [ "$engine" = sqlite ] || user="$PG_USER"
  start="$(date +%s%N)"
  for ((i = 0; i < count; i++)); do
    env -i GATEWAY_INTERFACE=CGI/1.1 SERVER_PROTOCOL=HTTP/1.1 REQUEST_METHOD=GET PATH_INFO="$path" \
      QUERY_STRING="$query" ODBCSYSINI="$work/odbc" WSXML_DSN="$engine" WSXML_USER="$user" \
      WSXML_PASSWORD_FILE="$work/pg-password" WSXML_SLOT_DIR="$work/slots" "$WSXML_SERVICE" >"$work/answer" 2>>"$work/errors.log"
    if [ "$(head -n 1 "$work/answer" | tr -d '\r')" != "Status: 200 OK" ]; then
      echo "request-cost.sh: $engine $path?$query did not answer 200: $(head -c 400 "$work/answer")" >&2
      exit 1
    fi
  done
  end="$(date +%s%N)"
  mean="$(awk -v ns="$((end - start))" -v n="$count" 'BEGIN { printf "%.4f", ns / n / 1e9 }')"
}

echo "== $rounds rounds of $count requests each"
for ((round = 1; round <= rounds; round++)); do
  for request in "${requests[@]}"; do
    read -r name path query <<<"$request"
    for engine in "${engines[@]}"; do
      run_block "$engine" "$path" "$query"
      echo "$engine $name $mean" >>"$work/times"
    done
  done
  echo "round $round of $rounds"
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
base="$(awk '$1 == "sqlite" && $2 == "health" { print $3 }' "$work/times" | median)"
{
  echo "Cost of one CGI request: median over $rounds rounds of the mean of $count requests in a row"
  echo "($(nproc) processors, load before: $(cut -d' ' -f1-3 /proc/loadavg))."
  echo
  echo "| request | engine | ms per request | ratio to the SQLite health check |"
  echo "|---|---|---|---|"
  for request in "${requests[@]}"; do
    read -r name _ _ <<<"$request"
    for engine in "${engines[@]}"; do
      value="$(awk -v e="$engine" -v r="$name" '$1 == e && $2 == r { print $3 }' "$work/times" | median)"
      awk -v r="$name" -v e="$engine" -v v="$value" -v b="$base" \
        'BEGIN { printf "| %s | %s | %.1f | %.2f |\n", r, (e == "pg" ? "PostgreSQL" : "SQLite"), v * 1000, v / b }'
    done
  done
} | tee "$out/request-cost.md"
