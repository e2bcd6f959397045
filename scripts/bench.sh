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

# --- running and timing ------------------------------------------------------------------

# The service's CGI environment on an engine, as VAR=VALUE words. Its
# places for reports at work are its own: other services of this user on
# the machine take none of them.
service_env() {
  echo "ODBCINI=$ODBCINI"
  echo "ODBCSYSINI=$ODBCSYSINI"
  echo "WSXML_SLOT_DIR=$work/slots"
  if [ "$1" = sqlite ]; then
    echo "WSXML_DSN=bench_sqlite"
  else
    echo "WSXML_DSN=bench_pg"
    echo "WSXML_USER=$PG_USER"
    echo "WSXML_PASSWORD_FILE=$work/pg-password"
  fi
}
# Sets cgi to the environment of the service answering PATH?QUERY on
# ENGINE as a web server runs it, a command line waiting for the program;
# more VAR=VALUE words after the query go to the environment.
cgi=()
cgi_of() {
  local engine="$1" path="$2" query="$3" settings
  shift 3
  mapfile -t settings < <(service_env "$engine")
  cgi=(env -i PATH="$PATH" "${settings[@]}" "$@" PATH_INFO="$path" QUERY_STRING="$query" SERVER_PROTOCOL=HTTP/1.1
    REQUEST_METHOD=GET GATEWAY_INTERFACE=CGI/1.1)
}
# Sets floor to the floor program's command line on ENGINE, waiting for
# --statements FILE or --select1.
floor=()
floor_of() {
  if [ "$1" = sqlite ]; then
    floor=("$floor_program" --dsn bench_sqlite)
  else
    floor=("$floor_program" --dsn bench_pg --user "$PG_USER" --password-file "$work/pg-password")
  fi
}
# Sets shell to the command line of the engine's shell, which reads the
# statements from its standard input in one transaction, as the service
# runs them.
shell=()
shell_of() {
  if [ "$1" = sqlite ]; then
    shell=(sqlite3 -batch -cmd begin "$database")
  else
    shell=(env PGPASSFILE="$work/pgpass" psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$PG_PORT" -U "$PG_USER"
      -d dorvik -1 -A -t -f -)
  fi
}

# Runs a program with its output in $work/stdout; sets took (seconds) and
# peak (KiB, maximum resident set). A failing program ends the script.
took=0 peak=0
timed() {
  local begun ended
  begun="$EPOCHREALTIME"
  if ! /usr/bin/time -f %M -o "$work/peak" "$@" >"$work/stdout" 2>"$work/stderr"; then
    fail "$1 failed: $(head -c 1500 "$work/stderr")"
  fi
  ended="$EPOCHREALTIME"
  took="$(awk -v a="$begun" -v b="$ended" 'BEGIN { printf "%.4f", b - a }')"
  peak="$(tail -n 1 "$work/peak")"
}

# Checks that $work/stdout is a complete 200 answer of the service, and
# sets answer_bytes to the size of its body.
answer_bytes=0
check_answer() {
  head -n 1 "$work/stdout" | grep -q '^Status: 200' || fail "$1 failed: $(head -c 1500 "$work/stdout")"
  cmp -s <(tail -c 8 "$work/stdout") <(printf '</xml>\r\n') || fail "$1: the answer is cut short"
  answer_bytes="$(LC_ALL=C sed '1,/^\r$/d' "$work/stdout" | wc -c)"
}

# Samples by key, blank-separated.
declare -A seconds_of peak_of bytes_of
record() {
  seconds_of[$1]+="$took "
  peak_of[$1]+="$peak "
}
median() {
  # shellcheck disable=SC2086 # one sample a word
  printf '%s\n' $1 | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# KiB A less KiB B, per byte of an answer of N bytes.
per_answer() { awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { printf "%.1f", (a - b) * 1024 / n }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# One run of the service on ENGINE for a report "PATH QUERY", recorded
# under KEY.
run_service() {
  local key="$1" engine="$2" path="${3%% *}" query="${3#* }"
  cgi_of "$engine" "$path" "$query"
  timed "${cgi[@]}" "$WSXML_SERVICE"
  check_answer "$engine $path?$query"
  bytes_of[$key]="$answer_bytes"
  record "$key"
}

# The statements the service runs for the report REPORT on ENGINE, in a
# file of their own (captured once per run of this script): one run with a
# unixODBC trace, which gives their order and lengths but cuts long ones
# short, and a record of the same run that holds them whole: on SQLite the
# driver's own trace (Tracefile of the data source), on PostgreSQL the
# server's log, with log_statement = all for the database while that run
# lasts (set by the superuser: the test user may not). The traces go to
# short paths in /tmp, as unixODBC cuts long trace paths short.
statements_file() {
  local engine="$1" report="$2" name file trace whole logged=0 settings=()
  local path="${request_of[$report]%% *}" query="${request_of[$report]#* }"
  name="$work/statements/$engine-$report"
  file="$name.sql"
  if [ ! -e "$file" ]; then
    trace="$(mktemp /tmp/wsxml-trace.XXXXXX)"
    rm -rf "$name.ini"
    mkdir -p "$name.ini"
    {
      cat "$ODBCSYSINI/odbcinst.ini"
      printf '\n[ODBC]\nTrace = Yes\nTraceFile = %s\n' "$trace"
    } >"$name.ini/odbcinst.ini"
    settings=(ODBCSYSINI="$name.ini")
    if [ "$engine" = sqlite ]; then
      whole="$(mktemp /tmp/wsxml-sqlite-trace.XXXXXX)"
      awk -v trace="$whole" '{ print } $0 == "[bench_sqlite]" { print "Tracefile = " trace }' "$ODBCINI" >"$name.ini/odbc.ini"
      settings+=(ODBCINI="$name.ini/odbc.ini")
    else
      whole="$(mktemp /tmp/wsxml-server-log.XXXXXX)"
      logged="$(stat -c %s "$pg_log")"
      pg_superuser "alter database dorvik set log_statement = 'all'"
    fi
    cgi_of "$engine" "$path" "$query" "${settings[@]}"
    "${cgi[@]}" "$WSXML_SERVICE" >"$work/stdout"
    if [ "$engine" = postgresql ]; then
      pg_superuser "alter database dorvik reset log_statement"
      tail -c +"$((logged + 1))" "$pg_log" >"$whole"
    fi
    check_answer "the traced run of $engine $report"
    if ! LC_ALL=C awk -v source="$engine" -v whole="$whole" -f "$here/bench/statements.awk" "$trace" >"$file.part"; then
      rm -f "$trace" "$whole"
      fail "no statements taken from the traces of $engine $report"
    fi
    rm -f "$trace" "$whole"
    mv "$file.part" "$file"
  fi
  echo "$file"
}

# The reports by name, as "PATH QUERY".
declare -A request_of=(
  [tonnage-month]="/T desde=20190101&hasta=20241231&meses=1"
  [tonnage-year]="/T desde=20190101&hasta=20241231&meses=12"
  [tonnage-small]="/T desde=20240101&hasta=20240331&meses=3&depo=$tonnage_depo"
  [container-month]="/C desde=20190101&hasta=20241231&meses=1"
  [container-year]="/C desde=20190101&hasta=20241231&meses=12"
  [container-small]="/C desde=20240101&hasta=20240331&meses=3&depo=$container_depo"
  [trivial]="/T desde=20180101&hasta=20180101&meses=1&depo=$tonnage_depo"
)
reports=(tonnage-month tonnage-year tonnage-small container-month container-year container-small)
for years in 1 2 4 8; do
  request_of[tonnage-${years}y]="/T desde=$((last_year + 1 - years))0101&hasta=${last_year}1231&meses=1"
  request_of[container-${years}y]="/C desde=$((last_year + 1 - years))0101&hasta=${last_year}1231&meses=1"
done

# Brings the service's samples under KEY to RUNS, one run after the other.
service_samples() {
  local key="$1" engine="$2" report="$3" have
  read -ra have <<<"${seconds_of[$key]:-}"
  for ((i = ${#have[@]}; i < runs; ++i)); do run_service "$key" "$engine" "${request_of[$report]}"; done
}

say "# Benchmark results" ""
say "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on this machine: $jobs cores ($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)),"
say "program at $(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown); large database 2018-$last_year:"
say "$movements movement rows, $containers containers, $deposits deposits. $runs runs of each measurement, medians."
# shellcheck disable=SC2016 # the backquotes are Markdown's
say "Reports: $(for r in "${reports[@]}" trivial; do printf '%s = `%s?%s`; ' "$r" "${request_of[$r]%% *}" "${request_of[$r]#* }"; done)"
say "Data source options: SQLite ${sqlite_options[*]:-none}; PostgreSQL ${pg_options[*]:-none}."

# --- rows -----------------------------------------------------------------------------------

if wants rows; then
  echo "== reading rows (SQLite)"
  WSXML_BENCH_DSN=bench_sqlite "$out/scripts/bench/wsxml_bench_rows" 2>&1 | tee "$work/rows.txt"
  say "" "## Reading rows (SQLite)" "" '```'
  grep -E '^(Benchmark|QueryObject|FieldByFieldOdbc)' "$work/rows.txt" >>"$results"
  echo '```' >>"$results"
fi

# --- floor ----------------------------------------------------------------------------------

if wants floor; then
  say "" "## Reports against the floor" ""
  say "Medians of $runs rounds; in each round the service, the floor program and the shell run one after the other,"
  say "starting with a different one each round. Statements and rows: what the floor program ran and fetched."
  say "" "| engine | report | service ms | floor ms | shell ms | service/floor | shell/floor | statements | rows |"
  say "|---|---|---|---|---|---|---|---|---|"
  for engine in "${engines[@]}"; do
    for report in "${reports[@]}"; do
      echo "== floor: $engine $report"
      statements="$(statements_file "$engine" "$report")"
      floor_of "$engine"
      shell_of "$engine"
      for ((round = 0; round < runs; ++round)); do
        for ((turn = 0; turn < 3; ++turn)); do
          case $(((round + turn) % 3)) in
            0) run_service "$engine-$report" "$engine" "${request_of[$report]}" ;;
            1)
              timed "${floor[@]}" --statements "$statements"
              record "floor-$engine-$report"
              read -r _ count _ rows _ <"$work/stdout"
              ;;
            2)
              timed "${shell[@]}" <"$statements"
              record "shell-$engine-$report"
              ;;
          esac
        done
      done
      service_ms="$(median "${seconds_of[$engine-$report]}")"
      floor_ms="$(median "${seconds_of[floor-$engine-$report]}")"
      shell_ms="$(median "${seconds_of[shell-$engine-$report]}")"
      say "| $engine | $report | $(ms "$service_ms") | $(ms "$floor_ms") | $(ms "$shell_ms") | $(ratio "$service_ms" "$floor_ms") | $(ratio "$shell_ms" "$floor_ms") | $count | $rows |"
    done
  done
fi

# --- trivial --------------------------------------------------------------------------------

if wants trivial; then
  say "" "## A trivial request against connecting and one select" ""
  say "The trivial request against the floor program connecting and running \`select 1\`, and running the"
  say "statements the service ran for that request; medians of $runs interleaved rounds."
  say "" "| engine | service ms | floor select 1 ms | floor, same statements ms | service/select 1 | service/same statements | statements |"
  say "|---|---|---|---|---|---|---|"
  for engine in "${engines[@]}"; do
    echo "== trivial: $engine"
    statements="$(statements_file "$engine" trivial)"
    floor_of "$engine"
    for ((round = 0; round < runs; ++round)); do
      for ((turn = 0; turn < 3; ++turn)); do
        case $(((round + turn) % 3)) in
          0) run_service "$engine-trivial" "$engine" "${request_of[trivial]}" ;;
          1)
            timed "${floor[@]}" --select1
            record "select1-$engine"
            ;;
          2)
            timed "${floor[@]}" --statements "$statements"
            record "floor-$engine-trivial"
            read -r _ count _ <"$work/stdout"
            ;;
        esac
      done
    done
    service_ms="$(median "${seconds_of[$engine-trivial]}")"
    select_ms="$(median "${seconds_of[select1-$engine]}")"
    floor_ms="$(median "${seconds_of[floor-$engine-trivial]}")"
    say "| $engine | $(ms "$service_ms") | $(ms "$select_ms") | $(ms "$floor_ms") | $(ratio "$service_ms" "$select_ms") | $(ratio "$service_ms" "$floor_ms") | $count |"
  done
fi

# --- scaling --------------------------------------------------------------------------------

if wants scaling; then
  say "" "## Scaling with the range" ""
  say "Both reports by month over the last 1, 2, 4 and 8 years up to $last_year; each round runs the four ranges one"
  say "after the other. Per doubling: time (peak memory) of a range against the range half as long; goal: at most"
  say "2.2x the time per 2x the range."
  say "" "| engine | report | 1 year ms | 2 years ms | 4 years ms | 8 years ms | 1 to 2 | 2 to 4 | 4 to 8 | peak MiB 1/2/4/8 years |"
  say "|---|---|---|---|---|---|---|---|---|---|"
  for engine in "${engines[@]}"; do
    for kind in tonnage container; do
      echo "== scaling: $engine $kind"
      for ((round = 0; round < runs; ++round)); do
        for years in 1 2 4 8; do run_service "$engine-$kind-${years}y" "$engine" "${request_of[$kind-${years}y]}"; done
      done
      row="| $engine | $kind |"
      previous_s="" previous_k=""
      steps="" peaks=""
      for years in 1 2 4 8; do
        s="$(median "${seconds_of[$engine-$kind-${years}y]}")"
        k="$(median "${peak_of[$engine-$kind-${years}y]}")"
        row+=" $(ms "$s") |"
        [ -z "$previous_s" ] || steps+=" $(ratio "$s" "$previous_s") ($(ratio "$k" "$previous_k")) |"
        peaks+="${peaks:+ / }$(mib "$k")"
        previous_s="$s" previous_k="$k"
      done
      say "$row$steps $peaks |"
    done
  done
fi

# --- memory ---------------------------------------------------------------------------------

if wants memory; then
  say "" "## Peak memory against the answer" ""
  say "Peak resident memory (median of $runs runs) of the service and of the floor program for the same"
  say "statements; base: the service's peak for the trivial request. The service's own part is its peak less"
  say "the floor program's, which holds what the driver keeps; goal: the service's peak at most 2x the answer"
  say "plus the fixed base, that is (peak - base) / answer at most 2."
  say "" "| engine | report | answer KiB | service peak MiB | floor peak MiB | base MiB | (service - floor) / answer | (service - base) / answer |"
  say "|---|---|---|---|---|---|---|---|"
  for engine in "${engines[@]}"; do
    service_samples "$engine-trivial" "$engine" trivial
    base="$(median "${peak_of[$engine-trivial]}")"
    for report in "${reports[@]}" tonnage-8y container-8y; do
      echo "== memory: $engine $report"
      service_samples "$engine-$report" "$engine" "$report"
      statements="$(statements_file "$engine" "$report")"
      read -ra have <<<"${peak_of[floor-$engine-$report]:-}"
      floor_of "$engine"
      for ((i = ${#have[@]}; i < runs; ++i)); do
        timed "${floor[@]}" --statements "$statements"
        record "floor-$engine-$report"
      done
      k="$(median "${peak_of[$engine-$report]}")"
      f="$(median "${peak_of[floor-$engine-$report]}")"
      bytes="${bytes_of[$engine-$report]}"
      say "| $engine | $report | $(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1024 }') | $(mib "$k") | $(mib "$f") | $(mib "$base") | $(per_answer "$k" "$f" "$bytes") | $(per_answer "$k" "$base" "$bytes") |"
    done
  done
fi

# --- callgrind ------------------------------------------------------------------------------

# Instructions of a callgrind profile, in total and by object file
# ("Ir object" lines, largest first).
instructions() { awk '/^summary:/ { print $2 }' "$1"; }
by_object() { awk -f "$here/bench/objects.awk" "$1" | sort -rn; }
# CPU seconds the PostgreSQL server spent in backends that have ended
# (the postmaster's children), and in the postmaster.
server_cpu() {
  awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.2f", ($12 + $13 + $14 + $15) / hz }' \
    "/proc/$postmaster/stat"
}

# The tonnage report by month over two years: every deposit, 24 periods, a
# third of the rows of the six years, which keeps valgrind's runs short.
if wants callgrind; then
  report=tonnage-2y
  say "" "## Instruction counts (callgrind), $report" ""
  say "The service and the floor program running the same statements under valgrind --tool=callgrind; the"
  say "service's instructions by object file (share of its total). The SQLite engine runs inside the process;"
  say "PostgreSQL's runs in the server, so there the table holds the client side only, and the server's CPU time"
  say "against the client's (user + system, median of $runs runs without valgrind) gives the engine's share."
  say "" "| engine | service instructions | floor instructions | service/floor |"
  say "|---|---|---|---|"
  objects=()
  for engine in "${engines[@]}"; do
    echo "== callgrind: $engine $report"
    statements="$(statements_file "$engine" "$report")"
    # valgrind runs the service tens of times slower than it runs: its time
    # limits are raised out of the way.
    cgi_of "$engine" "${request_of[$report]%% *}" "${request_of[$report]#* }" WSXML_REQUEST_TIMEOUT=3600 \
      WSXML_STATEMENT_TIMEOUT=3600
    "${cgi[@]}" valgrind --tool=callgrind --callgrind-out-file="$work/callgrind/service-$engine.out" \
      "$WSXML_SERVICE" >"$work/stdout" 2>"$work/callgrind/service-$engine.log"
    check_answer "the service under callgrind on $engine"
    floor_of "$engine"
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind/floor-$engine.out" \
      "${floor[@]}" --statements "$statements" \
      >/dev/null 2>"$work/callgrind/floor-$engine.log" || fail "the floor program failed under callgrind"
    service_ir="$(instructions "$work/callgrind/service-$engine.out")"
    floor_ir="$(instructions "$work/callgrind/floor-$engine.out")"
    say "| $engine | $service_ir | $floor_ir | $(ratio "$service_ir" "$floor_ir") |"
    objects+=("$engine")
  done
  for engine in "${objects[@]}"; do
    service_ir="$(instructions "$work/callgrind/service-$engine.out")"
    say "" "The service's instructions on $engine by object file:" ""
    say "| object | instructions | share |" "|---|---|---|"
    while read -r ir object; do
      say "| $object | $ir | $(awk -v a="$ir" -v b="$service_ir" 'BEGIN { printf "%.1f%%", 100 * a / b }') |"
    done < <(by_object "$work/callgrind/service-$engine.out" | head -n 8)
  done
  if listed postgresql "${engines[@]}"; then
    say "" "CPU time on PostgreSQL, $report (median of $runs interleaved runs):" ""
    say "| program | client CPU s | server CPU s | server share |" "|---|---|---|---|"
    statements="$(statements_file postgresql "$report")"
    cgi_of postgresql "${request_of[$report]%% *}" "${request_of[$report]#* }"
    floor_of postgresql
    declare -A client_cpu=() server_cpus=()
    for ((round = 0; round < runs; ++round)); do
      for program in service floor; do
        before="$(server_cpu)"
        if [ "$program" = service ]; then
          /usr/bin/time -f '%U %S' -o "$work/cpu" "${cgi[@]}" "$WSXML_SERVICE" >/dev/null
        else
          /usr/bin/time -f '%U %S' -o "$work/cpu" "${floor[@]}" --statements "$statements" >/dev/null
        fi
        # The backend has ended once the server counts its time.
        sleep 0.3
        after="$(server_cpu)"
        client_cpu[$program]+="$(awk '{ print $1 + $2 }' "$work/cpu") "
        server_cpus[$program]+="$(awk -v a="$before" -v b="$after" 'BEGIN { print b - a }') "
      done
    done
    for program in service floor; do
      c="$(median "${client_cpu[$program]}")"
      s="$(median "${server_cpus[$program]}")"
      say "| $program | $c | $s | $(awk -v c="$c" -v s="$s" 'BEGIN { printf "%.0f%%", (c + s > 0 ? 100 * s / (c + s) : 0) }') |"
    done
  fi
fi

# --- fastcgi --------------------------------------------------------------------------------

if wants fastcgi; then
  echo "== CGI against FastCGI (scripts/load.sh --cgi-vs-fastcgi)"
  bash "$here/load.sh" --cgi-vs-fastcgi
fi

# --- summary --------------------------------------------------------------------------------

if wants summary; then
  echo "== the opening balance from the summary against the statements (scripts/bench-summary.sh)"
  bash "$here/bench-summary.sh"
fi

elapsed=$(($(date +%s) - started))
say "" "The script took ${elapsed} s; the load average (1, 5, 15 min) was $load_before before it and $(cut -d' ' -f1-3 /proc/loadavg) after it."
echo "written to $results"
