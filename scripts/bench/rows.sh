# shellcheck shell=bash
# shellcheck disable=SC2154 # the settings, the data sources and the helpers are bench.sh's
# Sourced by bench.sh, the part rows: how fast the query object reads rows,
# against a plain ODBC loop (Google Benchmark, SQLite).

echo "== reading rows (SQLite)"
WSXML_BENCH_DSN=bench_sqlite "$out/scripts/bench/wsxml_bench_rows" 2>&1 | tee "$work/rows.txt"
say "" "## Reading rows (SQLite)" "" '```'
grep -E '^(Benchmark|QueryObject|FieldByFieldOdbc)' "$work/rows.txt" >>"$results"
echo '```' >>"$results"
