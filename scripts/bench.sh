#!/usr/bin/env bash
# Measures the service on the large database (tens of deposits, every day
# 2018-2024, about a million movement rows):
#   1. how fast the query object reads rows, against a plain ODBC loop that
#      asks the driver for every field (Google Benchmark);
#   2. whole report requests, as the web server runs them: the program with
#      its CGI environment, the tonnage and the container report over the
#      whole range by month and by year, for every deposit. Wall time and
#      peak memory (maximum resident set) per request;
#   3. the persistent mode (FastCGI) against CGI through lighttpd, and the
#      memory of a FastCGI process over many requests (scripts/load.sh
#      --cgi-vs-fastcgi, whose build and files are in build-load/).
# Everything it writes stays in build-bench/. RUNS sets the repetitions of
# each request (default 5).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
out="$root/build-bench"
runs="${RUNS:-5}"
jobs="$(nproc 2>/dev/null || echo 2)"

# shellcheck source=scripts/packages.sh
source "$here/packages.sh"
install_missing_packages "${BENCH_PACKAGES[@]}"

echo "== build (Release): $out"
cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Release -DWSXML_TESTS=OFF -DWSXML_BENCHMARKS=ON >/dev/null
cmake --build "$out" -j"$jobs" --target wsxmldorvik wsxml_demodb wsxml_bench_rows
source "$out/programs.sh"

if [ ! -e "$out/large.db" ] || [ "$WSXML_DEMODB" -nt "$out/large.db" ]; then
  echo "== large database"
  /usr/bin/time -f "written in %e s" "$WSXML_DEMODB" --out "$out/large.db" --size large
fi
sqlite3 "$out/large.db" "select 'movement rows: ' || ((select count(*) from Fila_Movimiento) + (select count(*) from toneladasidx)) || ', containers: ' || (select count(*) from Fila_Contenedor) || ', deposits: ' || (select count(*) from depositos)"

printf '[large]\nDriver = SQLite3\nDatabase = %s\n' "$out/large.db" >"$out/odbc.ini"
export ODBCINI="$out/odbc.ini"

echo "== reading rows"
WSXML_BENCH_DSN=large "$out/scripts/bench/wsxml_bench_rows"

echo "== report requests ($runs runs each; seconds and peak KiB per request)"
printf '%-4s %-44s %8s %8s %10s %9s\n' path query min median peak_KiB bytes
for request in \
  "/T desde=20180101&hasta=20241231&meses=1" \
  "/C desde=20180101&hasta=20241231&meses=1" \
  "/T desde=20180101&hasta=20241231&meses=12" \
  "/C desde=20240101&hasta=20241231&meses=1&teus=2"; do
  path="${request%% *}"
  query="${request#* }"
  times=()
  peak=0
  for _ in $(seq 1 "$runs"); do
    stats="$(env -i ODBCINI="$ODBCINI" WSXML_DSN=large PATH_INFO="$path" QUERY_STRING="$query" \
      SERVER_PROTOCOL=HTTP/1.1 REQUEST_METHOD=GET \
      /usr/bin/time -f "%e %M" "$WSXML_SERVICE" 2>&1 >"$out/answer")"
    read -r seconds kib <<<"$(tail -n 1 <<<"$stats")"
    if ! head -n 1 "$out/answer" | grep -q '200 OK'; then
      echo "request $path?$query failed:" >&2
      head -c 2000 "$out/answer" >&2
      exit 1
    fi
    times+=("$seconds")
    [ "$kib" -gt "$peak" ] && peak="$kib"
  done
  mapfile -t sorted < <(printf '%s\n' "${times[@]}" | sort -n)
  printf '%-4s %-44s %8s %8s %10s %9s\n' "$path" "$query" "${sorted[0]}" "${sorted[$(((${#sorted[@]} - 1) / 2))]}" \
    "$peak" "$(wc -c <"$out/answer")"
done
rm -f "$out/answer"

echo "== CGI against FastCGI (scripts/load.sh --cgi-vs-fastcgi)"
"$here/load.sh" --cgi-vs-fastcgi
