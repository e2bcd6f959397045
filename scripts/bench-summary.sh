#!/usr/bin/env bash
# The opening balance from the summary the database keeps by triggers
# (docs/ddl/*-summary.sql) against the reports' statements, on the large
# generated database in SQLite and, copied, in a throwaway PostgreSQL: the
# same data twice on each engine, one copy with the summary ("summary") and
# one without ("statements"), served by the same lighttpd, side by side in
# one run:
#   1. the persistent mode (FastCGI, one process per core): wrk for
#      DURATION seconds (default 8) at each count of CONCURRENCY connections
#      (default "1 4") on a trivial request (one day of a deposit that does
#      not exist), the small report (one deposit, one quarter by month) and
#      two years by month; the small report again while a writer commits a
#      movement before its range every 100 ms to each copy. RUNS runs
#      (default 3), the two copies one after the other, the order
#      alternating from run to run: requests per second, median and
#      99th-percentile latency (medians of the runs), and the medians of the
#      runs' ratios (statements over summary for the latencies, summary over
#      statements for requests per second);
#   2. CGI, one request at a time: the time of the small report above
#      that of the trivial request, on each copy (medians of CGI_ROUNDS
#      rounds, default 40, of the four requests, the order rotated), and
#      its ratio;
#   3. the writer's cost of the triggers: single-row inserts into
#      toneladasidx, each its own transaction (SINGLE, default 500), and
#      in one transaction (BATCH, default 20000), per second, on each copy;
#   4. PostgreSQL frozen (SIGSTOP) for FREEZE seconds (default 40) while four
#      clients ask for the small report in the persistent mode, each
#      copy in turn: when each client's first complete answer came after
#      the server was continued.
# PARTS chooses among "persistent cgi writer freeze" (default all four).
# Every answer compared is checked to equal a CGI run on the statements'
# copy but for the <Query1>/<Query2> timings. The tables are printed and
# written to build-bench-summary/summary-results.md (BENCH_SUMMARY_OUT
# moves the folder). Every server it starts is stopped when it ends.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
out="${BENCH_SUMMARY_OUT:-$root/build-bench-summary}"
work="$out/work"
runs="${RUNS:-3}"
duration="${DURATION:-8}"
read -ra concurrency <<<"${CONCURRENCY:-1 4}"
single="${SINGLE:-500}"
batch="${BATCH:-20000}"
freeze="${FREEZE:-40}"
cgi_rounds="${CGI_ROUNDS:-40}"
read -ra parts <<<"${PARTS:-persistent cgi writer freeze}"
wants() { [[ " ${parts[*]} " == *" $1 "* ]]; }
jobs="$(nproc 2>/dev/null || echo 2)"
max_time=120

fail() {
  echo "bench-summary.sh: $*" >&2
  exit 1
}
for number in "$runs" "$duration" "$single" "$batch" "$freeze" "$cgi_rounds" "${concurrency[@]}"; do
  [[ "$number" =~ ^[1-9][0-9]*$ ]] ||
    fail "RUNS, DURATION, SINGLE, BATCH, FREEZE, CGI_ROUNDS and CONCURRENCY take whole numbers of at least 1"
done

# shellcheck source=scripts/packages.sh
source "$here/packages.sh"
install_missing_packages "${LOAD_PACKAGES[@]}"
# shellcheck source=scripts/measuring.sh
source "$here/measuring.sh"
# shellcheck source=scripts/measuring-web.sh
source "$here/measuring-web.sh"
measuring_build "$out" wsxmldorvik wsxml_demodb
measured="$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)"
rm -rf "$work"
mkdir -p "$work/answers"

lighttpd_pid=""
writers=()
frozen=()
stop_lighttpd() {
  [ -n "$lighttpd_pid" ] || return 0
  kill "$lighttpd_pid" 2>/dev/null || true
  wait "$lighttpd_pid" 2>/dev/null || true
  lighttpd_pid=""
}
stop_all() {
  [ "${#frozen[@]}" -eq 0 ] || kill -CONT "${frozen[@]}" 2>/dev/null || true
  [ "${#writers[@]}" -eq 0 ] || touch "$work/stop-writers"
  stop_lighttpd
}
measuring_on_exit stop_all

# --- the databases -------------------------------------------------------------------------

large="$out/large.db"
measuring_large_database "$large"
cp "$large" "$work/statements.db"
cp "$large" "$work/summary.db"
echo "== the summary in SQLite"
sqlite3 -batch "$work/summary.db" <"$root/docs/ddl/sqlite-summary.sql"
depo="$(sqlite3 -batch -noheader "$large" "select min(codigodep) from depositos where toneladas = 1 and mostrar = 1")"

measuring_postgresql "$out" "$work" "$work/statements.db"
echo "== the summary in PostgreSQL (dorvik), and a copy without it (dorvik_statements)"
measuring_psql dorvik -f "$root/docs/ddl/postgresql-summary.sql" >/dev/null
measuring_psql postgres -c "create database dorvik_statements template dorvik"
measuring_psql dorvik_statements -c "drop function toneladas_por_mes_cuenta, contenedores_por_mes_cuenta cascade" \
  -c "drop table toneladas_por_mes, contenedores_por_mes"
measuring_psql dorvik_statements -c "vacuum analyze"

{
  cat <<EOF
[sqlite_statements]
Driver = SQLite3
Database = $work/statements.db

[sqlite_summary]
Driver = SQLite3
Database = $work/summary.db

EOF
  measuring_pg_data_source pg_statements dorvik_statements
  echo
  measuring_pg_data_source pg_summary dorvik
} >"$work/odbc.ini"

settings_of() {
  echo "ODBCINI=$work/odbc.ini"
  echo "WSXML_DSN=$1"
  echo "WSXML_MAX_CONCURRENT=64"
  if [[ "$1" == pg_* ]]; then
    echo "WSXML_USER=$PG_USER"
    echo "WSXML_PASSWORD_FILE=$work/pg-password"
  else
    echo "WSXML_USER=bench"
  fi
}

sources=(sqlite_statements sqlite_summary pg_statements pg_summary)

# /<source>/wsxmldorvik as CGI, /<source>-fcgi/wsxmldorvik in the persistent
# mode, as the guide's lighttpd snippets write them.
write_lighttpd_conf() {
  local source settings
  {
    lighttpd_conf_head "$work" "$1"
    for source in "${sources[@]}"; do
      mapfile -t settings < <(settings_of "$source")
      lighttpd_cgi_site "$source" "${settings[@]}"
      lighttpd_fastcgi_site "$source-fcgi" "$work/$source.socket" "$jobs" "${settings[@]}"
    done
  } >"$work/lighttpd.conf"
}

echo "== lighttpd"
start_lighttpd

# --- requests --------------------------------------------------------------------------------

query_of() {
  case "$1" in
    trivial) echo "desde=20240101&hasta=20240101&meses=1&depo=999999" ;;
    small) echo "desde=20240101&hasta=20240331&meses=1&depo=$depo" ;;
    two-years) echo "desde=20230101&hasta=20241231&meses=1" ;;
  esac
}

# Every copy answers each request as CGI on the statements' copy does, in
# both modes.
echo "== answers"
for engine in sqlite pg; do
  for request in trivial small two-years; do
    reference="$work/answers/$engine-$request"
    curl -sS --max-time "$max_time" -o "$reference" "$base/${engine}_statements/wsxmldorvik/T?$(query_of "$request")"
    tail -c 8 "$reference" | grep -q '</xml>' || fail "$engine $request: $(head -c 400 "$reference")"
    for site in "${engine}_summary" "${engine}_summary-fcgi" "${engine}_statements-fcgi"; do
      curl -sS --max-time "$max_time" -o "$work/answers/$site-$request" "$base/$site/wsxmldorvik/T?$(query_of "$request")"
      cmp -s <(untimed "$reference") <(untimed "$work/answers/$site-$request") ||
        fail "$site answered the $request request otherwise than CGI on the statements"
    done
  done
done

rows=()
cgi_rows=()
write_rows=()
freeze_rows=()
if wants persistent; then
  # shellcheck source=scripts/bench-summary/persistent.sh
  source "$here/bench-summary/persistent.sh"
fi
if wants cgi; then
  # shellcheck source=scripts/bench-summary/cgi.sh
  source "$here/bench-summary/cgi.sh"
fi
if wants writer; then
  # shellcheck source=scripts/bench-summary/writer.sh
  source "$here/bench-summary/writer.sh"
fi
if wants freeze; then
  # shellcheck source=scripts/bench-summary/freeze.sh
  source "$here/bench-summary/freeze.sh"
fi

{
  echo "# The opening balance from the summary against the statements"
  echo
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on this machine: $jobs cores, program at"
  echo "$measured, lighttpd on 127.0.0.1, the large database"
  echo "($(sqlite3 -batch -noheader "$large" "select count(*) from toneladasidx") tonnage rows) in SQLite and PostgreSQL, each twice: with the summary"
  echo "and without it. $runs runs, the order alternating; medians of the runs, and the medians of the runs' ratios."
  echo "Trivial: \`/T?$(query_of trivial)\`; small: \`/T?$(query_of small)\`; two years: \`/T?$(query_of two-years)\`;"
  echo "small-writer: the small report while a writer commits a movement before its range every 100 ms."
  echo
  echo "Persistent mode ($jobs FastCGI processes), wrk for $duration s: requests per second and latency (ms)."
  echo
  echo "| engine | request | connections | statements req/s | p50 | p99 | summary req/s | p50 | p99 | req/s summary / statements | p50 statements / summary | p99 statements / summary |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "CGI, one request at a time, $cgi_rounds rounds: the median milliseconds of the trivial request (statements' copy),"
  echo "and the median of the small report's above the median of the trivial request's, on each copy."
  echo
  echo "| engine | trivial | small above trivial, statements | small above trivial, summary | statements / summary |"
  echo "|---|---|---|---|---|"
  printf '%s\n' "${cgi_rows[@]}"
  echo
  echo "The writer: inserts into toneladasidx per second, each its own transaction (single) or all in one (batch)."
  echo
  echo "| engine | inserts | without the summary | with it | without / with |"
  echo "|---|---|---|---|---|"
  printf '%s\n' "${write_rows[@]}"
  echo
  echo "PostgreSQL frozen (SIGSTOP) for $freeze s while four clients ask for the small report in the persistent mode:"
  echo "seconds from the server's return to each client's first complete answer, and the answers that were not 200."
  echo
  echo "| copy | first answer of each client (s) | not 200 |"
  echo "|---|---|---|"
  printf '%s\n' "${freeze_rows[@]}"
} >"$out/summary-results.md"
echo
cat "$out/summary-results.md"
