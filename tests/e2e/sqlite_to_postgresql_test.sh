#!/usr/bin/env bash
# End-to-end: scripts/sqlite-to-postgresql.sh, which the deployment guide
# (docs/deploy.md) names, copies the tiny demo database into a new database
# of the run's PostgreSQL test server made with the PostgreSQL DDL: every
# table then holds the rows of SQLite's, and a second copy into tables that
# hold rows is refused and changes nothing.
#   usage: sqlite_to_postgresql_test.sh DEMODB_PROGRAM
# WSXML_TEST_POSTGRESQL names the folder of the server's connection.env.
set -euo pipefail
umask 077

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
sources="$here/../.."
demodb="$1"
connection="${WSXML_TEST_POSTGRESQL:?WSXML_TEST_POSTGRESQL names no server folder: run the test through ctest}/connection.env"
pg_value() { sed -n "s/^$1=//p" "$connection"; }
pg_port="$(pg_value WSXML_PG_PORT)"
pg_user="$(pg_value WSXML_PG_USER)"
database="dorvik_copy_$$"

work="$(mktemp -d "${TMPDIR:-/tmp}/wsxml-copy-test.XXXXXX")"
# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
  psql_on postgres -c "drop database if exists $database" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
printf '127.0.0.1:%s:*:%s:%s\n' "$pg_port" "$pg_user" "$(pg_value WSXML_PG_PASSWORD)" >"$work/pgpass"
export PGPASSFILE="$work/pgpass"
connect=(-h 127.0.0.1 -p "$pg_port" -U "$pg_user" -d "$database")
psql_on() {
  local name="$1"
  shift
  psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$pg_port" -U "$pg_user" -d "$name" "$@"
}

"$demodb" --out "$work/dorvik.db" --size tiny >/dev/null
psql_on postgres -c "create database $database" >/dev/null
psql_on "$database" -f "$sources/docs/ddl/postgresql.sql" >/dev/null

status=0
if bash "$sources/scripts/sqlite-to-postgresql.sh" "$work/dorvik.db" "${connect[@]}" >"$work/copy.log" 2>&1; then
  echo "ok - the script copies the demo database"
else
  echo "not ok - the script failed: $(cat "$work/copy.log")"
  exit 1
fi

# Each table's rows, in the columns' order of SQLite's table and sorted, as
# text with tabs between the values and the numbers written alike (SQLite
# writes 25.0 where PostgreSQL writes 25).
same_numbers() {
  awk -F '\t' -v OFS='\t' '{ for (i = 1; i <= NF; i++) if ($i ~ /^-?[0-9]+(\.[0-9]+)?$/) $i = sprintf("%.15g", $i); print }'
}
rows_in_sqlite() {
  local columns
  columns="$(sqlite3 -batch -noheader "$work/dorvik.db" "select group_concat(name, ', ') from pragma_table_info('$1')")"
  sqlite3 -batch -noheader -separator $'\t' "$work/dorvik.db" "select $columns from $1" | same_numbers | LC_ALL=C sort
}
rows_in_postgresql() {
  local columns
  columns="$(sqlite3 -batch -noheader "$work/dorvik.db" "select group_concat(name, ', ') from pragma_table_info('$1')")"
  psql_on "$database" -A -t -F $'\t' -c "select $columns from $1" | same_numbers | LC_ALL=C sort
}
tables=(aduanas depositos Fila_Movimiento Fila_Contenedor toneladasidx SaldosInicialesCalc)
for table in "${tables[@]}"; do
  rows_in_sqlite "$table" >"$work/$table.sqlite"
  rows_in_postgresql "$table" >"$work/$table.postgresql"
  if [ ! -s "$work/$table.sqlite" ]; then
    echo "not ok - the demo database's $table is empty: nothing to compare"
    status=1
  elif cmp -s "$work/$table.sqlite" "$work/$table.postgresql"; then
    echo "ok - $table holds SQLite's $(wc -l <"$work/$table.sqlite") rows"
  else
    echo "not ok - $table differs from SQLite's:"
    diff "$work/$table.sqlite" "$work/$table.postgresql" | head -n 5
    status=1
  fi
done

# A second copy finds rows and copies nothing.
if bash "$sources/scripts/sqlite-to-postgresql.sh" "$work/dorvik.db" "${connect[@]}" >"$work/again.log" 2>&1; then
  echo "not ok - a second copy into tables with rows succeeded"
  status=1
elif ! grep -q 'holds .* rows already' "$work/again.log"; then
  echo "not ok - the second copy failed for another reason: $(cat "$work/again.log")"
  status=1
elif ! cmp -s "$work/toneladasidx.postgresql" <(rows_in_postgresql toneladasidx); then
  echo "not ok - the refused second copy changed toneladasidx"
  status=1
else
  echo "ok - a second copy into tables with rows is refused"
fi
exit "$status"
