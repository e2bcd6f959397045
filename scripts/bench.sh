#!/usr/bin/env bash
# Measures the service on the large database (40 deposits, every day
# 2018-2025, about 1.2 million movement rows) in SQLite and, copied, in a
# throwaway PostgreSQL, against the floor that the database and its driver
# set: the same statements run by a minimal C program over ODBC
# (wsxml_odbc_floor) and by the engine's own shell (sqlite3, psql). Every
# comparison runs its programs side by side in one round, RUNS rounds
# (default 5), and gives medians and their ratios. The parts:
#   rows       how fast the query object reads rows, against a plain ODBC
#              loop that asks the driver for every field (Google Benchmark,
#              SQLite);
#   floor      the tonnage and the container report, 2019-2024 by month and
#              by year, and a small one (one deposit, one quarter): the
#              service as the web server runs it (CGI) against the floor
#              program and the shell running the statements the service ran
#              for that request, captured from an ODBC trace of one run and
#              the SQLite driver's trace or the PostgreSQL server's log;
#   trivial    a trivial request (one deposit, one day) against the floor
#              program connecting and running "select 1", and running the
#              trivial request's own statements;
#   scaling    time and peak memory of both reports by month over 1, 2, 4
#              and 8 years up to 2025, and the ratio per doubling of the
#              range;
#   memory     peak memory (maximum resident set) of each report against
#              its answer's size, beside the floor program's peak and the
#              trivial request's (the fixed base);
#   callgrind  instruction counts (valgrind) of the tonnage report by month
#              over two years (2024-2025), the service against the floor program, and where the
#              service's instructions go, by object file; on PostgreSQL,
#              where the engine runs in the server, also the server's CPU
#              time against the client's;
#   fastcgi    CGI against FastCGI, requests per second through lighttpd
#              at 1 and 4 connections, the order alternating
#              (scripts/load.sh --cgi-vs-fastcgi);
#   summary    the opening balance from the summary the database keeps
#              (docs/ddl/*-summary.sql) against the statements, with and
#              without a writer, the writer's cost of the triggers, and the
#              recovery from a frozen PostgreSQL (scripts/bench-summary.sh).
#
#   scripts/bench.sh [--part NAME]... [--engine sqlite|postgresql]...
#
# Without --part it runs every part, without --engine both engines. The
# data sources take extra lines from BENCH_SQLITE_OPTIONS and
# BENCH_PG_OPTIONS (words KEY=VALUE, for example "StepAPI=1"); the
# PostgreSQL one is by default the deployment guide's "UseDeclareFetch=1
# Fetch=1000" (set it empty for the driver's defaults). The results
# are printed and written to build-bench/bench-results.md; everything else
# the script writes stays in build-bench/ (BENCH_OUT names another folder).
# The PostgreSQL server it starts is stopped when it ends, however it ends.
# docs/bench.md tells more.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
out="${BENCH_OUT:-$root/build-bench}"
work="$out/bench"
runs="${RUNS:-5}"
jobs="$(nproc 2>/dev/null || echo 2)"
all_parts=(rows floor trivial scaling memory callgrind fastcgi summary)
all_engines=(sqlite postgresql)

fail() {
  echo "bench.sh: $*" >&2
  exit 1
}
usage() {
  echo "usage: scripts/bench.sh [--part $(
    IFS='|'
    echo "${all_parts[*]}"
  )]... [--engine sqlite|postgresql]..." >&2
  exit 2
}
listed() {
  local word="$1" item
  shift
  for item in "$@"; do [ "$item" = "$word" ] && return 0; done
  return 1
}

parts=()
engines=()
while [ "$#" -gt 0 ]; do
  case "$1" in
    --part)
      if [ "$#" -lt 2 ] || ! listed "$2" "${all_parts[@]}"; then usage; fi
      parts+=("$2")
      shift 2
      ;;
    --engine)
      if [ "$#" -lt 2 ] || ! listed "$2" "${all_engines[@]}"; then usage; fi
      engines+=("$2")
      shift 2
      ;;
    *) usage ;;
  esac
done
[ "${#parts[@]}" -gt 0 ] || parts=("${all_parts[@]}")
[ "${#engines[@]}" -gt 0 ] || engines=("${all_engines[@]}")
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || fail "RUNS takes a whole number of at least 1"
read -ra sqlite_options <<<"${BENCH_SQLITE_OPTIONS:-}"
read -ra pg_options <<<"${BENCH_PG_OPTIONS-UseDeclareFetch=1 Fetch=1000}"
for option in "${sqlite_options[@]}" "${pg_options[@]}"; do
  [[ "$option" =~ ^[A-Za-z]+=[^[:space:]]*$ ]] || fail "BENCH_SQLITE_OPTIONS and BENCH_PG_OPTIONS take KEY=VALUE words: $option"
done
wants() { listed "$1" "${parts[@]}"; }
# Whether a part other than rows, fastcgi and summary is asked for: those need the
# engines' data sources.
needs_engines=""
for part in floor trivial scaling memory callgrind; do wants "$part" && needs_engines=yes; done

# shellcheck source=scripts/packages.sh
source "$here/packages.sh"
install_missing_packages "${BENCH_PACKAGES[@]}"

started="$(date +%s)"
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
# shellcheck source=scripts/measuring.sh
source "$here/measuring.sh"
measuring_build "$out" wsxmldorvik wsxml_demodb wsxml_bench_rows wsxml_odbc_floor -- -DWSXML_BENCHMARKS=ON
floor_program="$out/scripts/bench/wsxml_odbc_floor"

rm -rf "$work"
mkdir -p "$work/statements" "$work/callgrind"
results="$out/bench-results.md"
: >"$results"
# Prints its arguments and keeps them for the results file.
say() {
  printf '%s\n' "$@"
  printf '%s\n' "$@" >>"$results"
}

# --- the database ------------------------------------------------------------------

# The large size up to 2025: eight whole years from 2018, the first day the
# reports read, for the scaling part.
database="$out/large.db"
last_year=2025
if [ ! -e "$database" ] || [ "$WSXML_DEMODB" -nt "$database" ] ||
  [ "$(sqlite3 "$database" "select max(fecha_mov) from Fila_Movimiento" 2>/dev/null)" != "${last_year}1231" ]; then
  echo "== large database, 2018-$last_year"
  /usr/bin/time -f "written in %e s" "$WSXML_DEMODB" --out "$database" --size large --to-year "$last_year"
fi
sql() { sqlite3 -batch -noheader "$database" "$1"; }
movements="$(sql "select (select count(*) from Fila_Movimiento) + (select count(*) from toneladasidx)")"
containers="$(sql "select count(*) from Fila_Contenedor")"
deposits="$(sql "select count(*) from depositos")"
# The small reports' deposits: the first one each report shows.
tonnage_depo="$(sql "select min(codigodep) from depositos where toneladas = 1 and mostrar = 1")"
container_depo="$(sql "select min(codigodep) from depositos where contenedores = 1 and mostrar = 1")"

{
  echo "[bench_sqlite]"
  echo "Driver = SQLite3"
  echo "Database = $database"
  [ "${#sqlite_options[@]}" -eq 0 ] || printf '%s\n' "${sqlite_options[@]/=/ = }"
} >"$work/odbc.ini"
export ODBCINI="$work/odbc.ini"
# The driver list: the system's, with psqlODBC's communication log off (it
# writes a file in /tmp for every connection), as the deployment guide has
# it.
mkdir -p "$work/drivers"
sed 's/^CommLog *= *1 *$/CommLog = 0/' "$(odbcinst -j | sed -n 's/^DRIVERS\.*: //p')" >"$work/drivers/odbcinst.ini"
export ODBCSYSINI="$work/drivers"

# --- PostgreSQL ------------------------------------------------------------------------

postmaster="" pg_log=""
# Runs a statement as the throwaway server's superuser.
pg_superuser() { bash "$here/postgres-test-server.sh" sql "$out/postgresql" "$1" >/dev/null; }
if [ -n "$needs_engines" ] && listed postgresql "${engines[@]}"; then
  measuring_postgresql "$out" "$work" "$database"
  postmaster="$(head -n 1 "$PG_DATA/cluster/postmaster.pid")"
  pg_log="$PG_DATA/server.log"
  {
    echo
    echo "[bench_pg]"
    echo "Driver = PostgreSQL Unicode"
    echo "Servername = 127.0.0.1"
    echo "Port = $PG_PORT"
    echo "Database = dorvik"
    echo "SSLmode = disable"
    [ "${#pg_options[@]}" -eq 0 ] || printf '%s\n' "${pg_options[@]/=/ = }"
  } >>"$work/odbc.ini"
fi

# shellcheck source=scripts/bench/running.sh
source "$here/bench/running.sh"

say "# Benchmark results" ""
say "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on this machine: $jobs cores ($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)),"
say "program at $(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown); large database 2018-$last_year:"
say "$movements movement rows, $containers containers, $deposits deposits. $runs runs of each measurement, medians."
# shellcheck disable=SC2016 # the backquotes are Markdown's
say "Reports: $(for r in "${reports[@]}" trivial; do printf '%s = `%s?%s`; ' "$r" "${request_of[$r]%% *}" "${request_of[$r]#* }"; done)"
say "Data source options: SQLite ${sqlite_options[*]:-none}; PostgreSQL ${pg_options[*]:-none}."

if wants rows; then
  # shellcheck source=scripts/bench/rows.sh
  source "$here/bench/rows.sh"
fi
if wants floor; then
  # shellcheck source=scripts/bench/floor.sh
  source "$here/bench/floor.sh"
fi
if wants trivial; then
  # shellcheck source=scripts/bench/trivial.sh
  source "$here/bench/trivial.sh"
fi
if wants scaling; then
  # shellcheck source=scripts/bench/scaling.sh
  source "$here/bench/scaling.sh"
fi
if wants memory; then
  # shellcheck source=scripts/bench/memory.sh
  source "$here/bench/memory.sh"
fi
if wants callgrind; then
  # shellcheck source=scripts/bench/callgrind.sh
  source "$here/bench/callgrind.sh"
fi
if wants fastcgi; then
  # shellcheck source=scripts/bench/fastcgi.sh
  source "$here/bench/fastcgi.sh"
fi
if wants summary; then
  # shellcheck source=scripts/bench/summary.sh
  source "$here/bench/summary.sh"
fi

elapsed=$(($(date +%s) - started))
say "" "The script took ${elapsed} s; the load average (1, 5, 15 min) was $load_before before it and $(cut -d' ' -f1-3 /proc/loadavg) after it."
echo "written to $results"
