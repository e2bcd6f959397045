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
measuring_build "$out" wsxmldorvik wsxml_demodb
measured="$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)"
rm -rf "$work"
mkdir -p "$work/answers"

lighttpd_pid=""
writers=()
frozen=()
stop_all() {
  [ "${#frozen[@]}" -eq 0 ] || kill -CONT "${frozen[@]}" 2>/dev/null || true
  [ "${#writers[@]}" -eq 0 ] || touch "$work/stop-writers"
  if [ -n "$lighttpd_pid" ]; then
    kill "$lighttpd_pid" 2>/dev/null || true
    wait "$lighttpd_pid" 2>/dev/null || true
  fi
}
measuring_on_exit stop_all

# --- the databases -------------------------------------------------------------------------

large="$out/large.db"
if [ ! -e "$large" ] || [ "$WSXML_DEMODB" -nt "$large" ]; then
  echo "== large database"
  "$WSXML_DEMODB" --out "$large" --size large
fi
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

cat >"$work/odbc.ini" <<EOF
[sqlite_statements]
Driver = SQLite3
Database = $work/statements.db

[sqlite_summary]
Driver = SQLite3
Database = $work/summary.db

[pg_statements]
Driver = PostgreSQL Unicode
Servername = 127.0.0.1
Port = $PG_PORT
Database = dorvik_statements
SSLmode = disable
UseDeclareFetch = 1
Fetch = 1000

[pg_summary]
Driver = PostgreSQL Unicode
Servername = 127.0.0.1
Port = $PG_PORT
Database = dorvik
SSLmode = disable
UseDeclareFetch = 1
Fetch = 1000
EOF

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
  local source pair
  {
    echo "server.document-root = \"$work\""
    echo "server.bind = \"127.0.0.1\""
    echo "server.port = $1"
    echo "server.errorlog = \"$work/lighttpd.log\""
    echo 'server.modules = ("mod_alias", "mod_cgi", "mod_setenv", "mod_fastcgi")'
    for source in "${sources[@]}"; do
      echo "\$HTTP[\"url\"] =~ \"^/$source/wsxmldorvik(/|\$)\" {"
      echo "    alias.url += (\"/$source/wsxmldorvik\" => \"$WSXML_SERVICE\")"
      echo "    cgi.assign = (\"\" => \"\")"
      echo "    setenv.add-environment = ("
      while IFS= read -r pair; do echo "        \"${pair%%=*}\" => \"${pair#*=}\","; done < <(settings_of "$source")
      echo "    )"
      echo "}"
      echo "\$HTTP[\"url\"] =~ \"^/$source-fcgi/wsxmldorvik(/|\$)\" {"
      echo "    fastcgi.server = (\"/$source-fcgi/wsxmldorvik\" => (("
      echo "        \"socket\" => \"$work/$source.socket\","
      echo "        \"bin-path\" => \"$WSXML_SERVICE\","
      echo "        \"max-procs\" => $jobs,"
      echo "        \"check-local\" => \"disable\","
      echo "        \"bin-environment\" => ("
      while IFS= read -r pair; do echo "            \"${pair%%=*}\" => \"${pair#*=}\","; done < <(settings_of "$source")
      echo "        ),"
      echo "    )))"
      echo "}"
    done
  } >"$work/lighttpd.conf"
}

echo "== lighttpd"
base=""
for _ in $(seq 1 20); do
  port=$((20000 + RANDOM % 30000))
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
  write_lighttpd_conf "$port"
  "$(command -v lighttpd || echo /usr/sbin/lighttpd)" -D -f "$work/lighttpd.conf" >>"$work/cgi-errors.log" 2>&1 &
  lighttpd_pid="$!"
  for _ in $(seq 1 100); do
    kill -0 "$lighttpd_pid" 2>/dev/null || break
    if curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$port/"; then
      base="http://127.0.0.1:$port"
      break 2
    fi
    sleep 0.1
  done
  kill "$lighttpd_pid" 2>/dev/null || true
  wait "$lighttpd_pid" 2>/dev/null || true
  lighttpd_pid=""
done
[ -n "$base" ] || fail "lighttpd did not start: $(cat "$work/cgi-errors.log" "$work/lighttpd.log")"

# --- requests --------------------------------------------------------------------------------

query_of() {
  case "$1" in
    trivial) echo "desde=20240101&hasta=20240101&meses=1&depo=999999" ;;
    small) echo "desde=20240101&hasta=20240331&meses=1&depo=$depo" ;;
    two-years) echo "desde=20230101&hasta=20241231&meses=1" ;;
  esac
}
untimed() { LC_ALL=C grep -av '^<Query[12]>' "$1"; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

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

# "requests p50_ms p99_ms" of one wrk run; fails unless every answer was a
# 200.
measure() {
  local url="$1" name="$2" connections="$3" line
  wrk -t "$((connections < 2 ? 1 : 2))" -c "$connections" -d "${duration}s" --timeout "${max_time}s" \
    -s "$here/load/statuses.lua" "$url" >"$work/$name.wrk" 2>&1 || true
  line="$(grep '^load: ' "$work/$name.wrk" || true)"
  [ -n "$line" ] || fail "wrk gave no result for $name: $(tail -n 3 "$work/$name.wrk")"
  declare -A figure=()
  for pair in ${line#load: }; do figure[${pair%%=*}]="${pair#*=}"; done
  [[ "${figure[statuses]}" =~ ^200:[0-9]+$ ]] || fail "$name answered other than 200: ${figure[statuses]}"
  echo "$(awk -v n="${figure[requests]}" -v s="${figure[seconds]}" 'BEGIN { printf "%.1f", n / s }') ${figure[p50_ms]} ${figure[p99_ms]}"
}

# A writer that commits one movement of the small report's deposit, dated
# before its range, every 100 ms to one copy, until stop_writers: the loop
# ends, and with its end of the pipe the client.
start_writer() {
  local source="$1" statement
  statement="insert into toneladasidx values ($depo, '20231215', 'ENT', 'I', 1, 1000);"
  rm -f "$work/stop-writers"
  if [[ "$source" == sqlite_* ]]; then
    { echo ".timeout 10000"; while [ ! -e "$work/stop-writers" ]; do echo "$statement"; sleep 0.1; done; } |
      sqlite3 -batch "$work/${source#sqlite_}.db" >/dev/null 2>>"$work/writer.log" &
  else
    local database=dorvik
    [ "$source" = pg_summary ] || database=dorvik_statements
    { while [ ! -e "$work/stop-writers" ]; do echo "$statement"; sleep 0.1; done; } |
      measuring_psql "$database" >/dev/null 2>>"$work/writer.log" &
  fi
  writers+=("$!")
}
stop_writers() {
  local pid
  touch "$work/stop-writers"
  for pid in "${writers[@]}"; do wait "$pid" 2>/dev/null || true; done
  writers=()
}

rows=()
wants persistent && echo "== the persistent mode"
wants persistent && for engine in sqlite pg; do
  for request in trivial small small-writer two-years; do
    query="$(query_of "${request%-writer}")"
    [ "$request" != small-writer ] || { start_writer "${engine}_statements" && start_writer "${engine}_summary"; }
    for connections in "${concurrency[@]}"; do
      declare -A rps=() p50=() p99=()
      speedup=() p50_ratio=() p99_ratio=()
      for run in $(seq 1 "$runs"); do
        order=(statements summary)
        [ $((run % 2)) = 1 ] || order=(summary statements)
        echo "-- $engine, $request, $connections connections, run $run of $runs: ${order[*]}"
        declare -A this=()
        for way in "${order[@]}"; do
          read -r r a b <<<"$(measure "$base/${engine}_$way-fcgi/wsxmldorvik/T?$query" "$engine-$way-$request-$connections-$run" "$connections")"
          this[$way-rps]="$r" this[$way-p50]="$a" this[$way-p99]="$b"
          rps[$way]+=" $r" p50[$way]+=" $a" p99[$way]+=" $b"
        done
        speedup+=("$(ratio "${this[summary-rps]}" "${this[statements-rps]}")")
        p50_ratio+=("$(ratio "${this[statements-p50]}" "${this[summary-p50]}")")
        p99_ratio+=("$(ratio "${this[statements-p99]}" "${this[summary-p99]}")")
        unset this
      done
      # shellcheck disable=SC2086 # the runs' figures, one a word
      rows+=("| $engine | $request | $connections | $(median ${rps[statements]}) | $(median ${p50[statements]}) | $(median ${p99[statements]}) | $(median ${rps[summary]}) | $(median ${p50[summary]}) | $(median ${p99[summary]}) | $(median "${speedup[@]}")x | $(median "${p50_ratio[@]}")x | $(median "${p99_ratio[@]}")x |")
      echo "${rows[-1]}"
      unset rps p50 p99
    done
    stop_writers
  done
done

# CGI: one request at a time, the four (each copy's trivial and small
# request) one after the other in each of CGI_ROUNDS rounds, the order
# rotated: a CGI answer's time varies from one to the next far more than
# the difference measured, so each takes the median of many.
cgi_rows=()
kinds=(statements-trivial statements-small summary-trivial summary-small)
wants cgi && echo "== CGI"
wants cgi && for engine in sqlite pg; do
  declare -A seconds=()
  for round in $(seq 1 "$cgi_rounds"); do
    shift_by=$(((round - 1) % 4))
    for kind in "${kinds[@]:$shift_by}" "${kinds[@]:0:$shift_by}"; do
      written="$(curl -sS --max-time "$max_time" -o "$work/answers/cgi-$engine-$kind" -w '%{http_code} %{time_total}' \
        "$base/${engine}_${kind%-*}/wsxmldorvik/T?$(query_of "${kind#*-}")")"
      [ "${written%% *}" = 200 ] || fail "CGI $engine $kind answered ${written%% *}"
      seconds[$kind]+=" ${written#* }"
    done
  done
  declare -A above=()
  for way in statements summary; do
    # shellcheck disable=SC2086 # the rounds' figures, one a word
    above[$way]="$(awk -v t="$(median ${seconds[$way-trivial]})" -v s="$(median ${seconds[$way-small]})" \
      'BEGIN { printf "%.1f", 1000 * (s - t) }')"
  done
  # shellcheck disable=SC2086 # the rounds' figures, one a word
  cgi_rows+=("| $engine | $(awk -v s="$(median ${seconds[statements-trivial]})" 'BEGIN { printf "%.1f", 1000 * s }') | ${above[statements]} | ${above[summary]} | $(ratio "${above[statements]}" "${above[summary]}")x |")
  echo "${cgi_rows[-1]}"
  unset seconds above
done

write_rows=()
wants writer && echo "== the writer's cost of the triggers"
# Seconds a command took.
timed() {
  local begun
  begun="$(date +%s.%N)"
  "$@" >/dev/null
  awk -v a="$begun" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }'
}
inserts() {
  local count="$1" wrapped="$2" i
  [ "$wrapped" = no ] || echo "begin;"
  for i in $(seq 1 "$count"); do
    printf "insert into toneladasidx values (%s, '2025%02d15', 'ENT', 'I', 1, %d);\n" "$depo" $((i % 12 + 1)) $((i * 10))
  done
  [ "$wrapped" = no ] || echo "commit;"
}
if wants writer; then
  inserts "$single" no >"$work/single.sql"
  inserts "$batch" yes >"$work/batch.sql"
fi
wants writer && for engine in sqlite pg; do
  for kind in single batch; do
    count="$single"
    [ "$kind" = single ] || count="$batch"
    declare -A per_second=()
    cost=()
    for run in $(seq 1 "$runs"); do
      order=(statements summary)
      [ $((run % 2)) = 1 ] || order=(summary statements)
      declare -A this=()
      for way in "${order[@]}"; do
        if [ "$engine" = sqlite ]; then
          spent="$(timed sqlite3 -batch "$work/$way.db" <"$work/$kind.sql")"
        else
          database=dorvik
          [ "$way" = summary ] || database=dorvik_statements
          spent="$(timed measuring_psql "$database" -f "$work/$kind.sql")"
        fi
        this[$way]="$(awk -v n="$count" -v s="$spent" 'BEGIN { printf "%.0f", n / s }')"
        per_second[$way]+=" ${this[$way]}"
      done
      cost+=("$(ratio "${this[statements]}" "${this[summary]}")")
      unset this
    done
    # shellcheck disable=SC2086 # the runs' figures, one a word
    write_rows+=("| $engine | $kind ($count rows) | $(median ${per_second[statements]}) | $(median ${per_second[summary]}) | $(median "${cost[@]}")x |")
    echo "${write_rows[-1]}"
    unset per_second
  done
done

freeze_rows=()
wants freeze && echo "== PostgreSQL frozen for $freeze s"
cluster_pids() {
  local postmaster
  postmaster="$(head -n 1 "$PG_DATA/cluster/postmaster.pid")"
  echo "$postmaster" $(pgrep -P "$postmaster")
}
wants freeze && for way in statements summary; do
  url="$base/pg_$way-fcgi/wsxmldorvik/T?$(query_of small)"
  clients=()
  for client in 1 2 3 4; do
    (
      while [ ! -e "$work/stop-clients" ]; do
        status="$(curl -s -o /dev/null --max-time "$max_time" -w '%{http_code}' "$url" || echo 000)"
        echo "$status $(date +%s.%N)"
      done
    ) >"$work/freeze-$way-$client.log" &
    clients+=("$!")
  done
  sleep 3
  read -ra frozen <<<"$(cluster_pids)"
  kill -STOP "${frozen[@]}"
  sleep "$freeze"
  thawed="$(date +%s.%N)"
  kill -CONT "${frozen[@]}"
  frozen=()
  sleep 15
  touch "$work/stop-clients"
  for pid in "${clients[@]}"; do wait "$pid" || true; done
  rm -f "$work/stop-clients"
  firsts=()
  others=0
  for client in 1 2 3 4; do
    firsts+=("$(awk -v t="$thawed" '$2 > t && $1 == 200 { printf "%.2f", $2 - t; exit }' "$work/freeze-$way-$client.log")")
    others=$((others + $(awk '$1 != 200' "$work/freeze-$way-$client.log" | wc -l)))
  done
  freeze_rows+=("| $way | $(printf '%s ' "${firsts[@]}")| $others |")
  echo "${freeze_rows[-1]}"
done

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
