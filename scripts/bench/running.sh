# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154 # the settings and data sources are bench.sh's, and its parts read what is set here
# Sourced by bench.sh: running and timing the service, the floor program
# and the engines' shells, the samples and their medians, the statements
# the service runs for a report, and the reports by name.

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
