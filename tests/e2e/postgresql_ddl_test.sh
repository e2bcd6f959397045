#!/usr/bin/env bash
# End-to-end: the PostgreSQL DDL (docs/ddl/postgresql.sql) on the test run's
# PostgreSQL server. The test user applies it to a new database, as the
# tables' owner; the read-only login it creates gets its password as a
# SCRAM verifier made from a password file (scram.pl), so the password
# never reaches the server. The program, run as a CGI program (direct.sh),
# logs in as that login through the guide's PostgreSQL data source and
# driver list, and answers both reports; the login reads the six tables
# and can change nothing. The guide's driver list stops psqlODBC's
# per-connection log file, which Debian's registration (CommLog=1) writes
# into /tmp.
#   usage: postgresql_ddl_test.sh SERVICE_PROGRAM
# WSXML_TEST_POSTGRESQL names the folder of the server's connection.env.
set -euo pipefail
umask 077

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tests/e2e/helpers.sh
source "$here/helpers.sh" cgi guide cases documents direct

service="$1"
connection="${WSXML_TEST_POSTGRESQL:?WSXML_TEST_POSTGRESQL names no server folder: run the test through ctest}/connection.env"
pg_value() { sed -n "s/^$1=//p" "$connection"; }
pg_port="$(pg_value WSXML_PG_PORT)"
pg_user="$(pg_value WSXML_PG_USER)"
login=dorvik
database="dorvik_ddl_$$"

e2e_init
E2E_SECRET="$WSXML_TEST_PASSWORD"
printf '%s\n' "$E2E_SECRET" >"$E2E_DIR/password"
{
  printf '127.0.0.1:%s:*:%s:%s\n' "$pg_port" "$pg_user" "$(pg_value WSXML_PG_PASSWORD)"
  printf '127.0.0.1:%s:*:%s:%s\n' "$pg_port" "$login" "$E2E_SECRET"
} >"$E2E_DIR/pgpass"
psql_as() {
  local user="$1"
  shift
  PGPASSFILE="$E2E_DIR/pgpass" psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$pg_port" -U "$user" "$@"
}

# A login of an earlier run of this test, or of another test of the run that
# ran the DDL, goes first. Dropping what it owns takes the rights of the
# role, which its creator grants itself.
psql_as "$pg_user" -d postgres <<SQL >/dev/null
select format('grant %I to current_user; drop owned by %I; ', '$login', '$login') from pg_roles
  where rolname = '$login' \gexec
drop role if exists $login;
create database $database;
SQL
ddl="$here/../../docs/ddl/postgresql.sql"
psql_as "$pg_user" -d "$database" -f "$ddl" >/dev/null
psql_as "$pg_user" -d "$database" -f "$E2E_ONE_DEPOSIT_SQL" >/dev/null
verifier="$(perl "$here/scram.pl" "$E2E_DIR/password")"
psql_as "$pg_user" -d "$database" <<<"alter role $login password '$verifier';" >/dev/null
status=0
# It runs again, on the database with its data and login: the reports below
# read the data and log in with the password of the first run.
if answer="$(psql_as "$pg_user" -d "$database" -f "$ddl" 2>&1)"; then
  echo "ok - the DDL runs a second time"
else
  echo "not ok - the DDL's second run failed: $answer"
  status=1
fi
# A failing statement leaves nothing: the DDL with a faulty statement in
# the middle, on a new database, creates no table.
psql_as "$pg_user" -d postgres -c "create database ${database}_failed" >/dev/null
sed 's/^create index if not exists depositos_aduana on depositos (codigoad);$/create index depositos_aduana on no_such_table (codigoad);/' \
  "$ddl" >"$E2E_DIR/failing.sql"
if ! grep -q 'no_such_table' "$E2E_DIR/failing.sql"; then
  echo "not ok - no index statement of the DDL to make fail"
  status=1
elif psql_as "$pg_user" -d "${database}_failed" -f "$E2E_DIR/failing.sql" >/dev/null 2>&1; then
  echo "not ok - the DDL with a faulty statement did not fail"
  status=1
elif [ "$(psql_as "$pg_user" -d "${database}_failed" -tA -c "select count(*) from pg_tables where schemaname = 'public'")" != 0 ]; then
  echo "not ok - the DDL with a faulty statement left tables behind: it is not one transaction"
  status=1
else
  echo "ok - the DDL with a faulty statement leaves nothing"
fi
psql_as "$pg_user" -d postgres -c "drop database ${database}_failed" >/dev/null

# The guide's data source at the test server (which has no TLS), beside the
# guide's driver list.
mkdir "$E2E_DIR/odbc"
e2e_guide_snippet odbc-postgresql "" |
  sed -E -e "s/^(Servername *= *).*/\\1127.0.0.1/" -e "s/^(Port *= *).*/\\1$pg_port/" \
    -e "s/^(Database *= *).*/\\1$database/" -e "s/^(SSLmode *= *).*/\\1disable/" >"$E2E_DIR/odbc/odbc.ini"
e2e_guide_snippet odbcinst-postgresql "" >"$E2E_DIR/odbc/odbcinst.ini"

# With its SSLmode, the guide's data source refuses the test server, which
# offers no TLS.
mkdir "$E2E_DIR/odbc-tls"
e2e_guide_snippet odbc-postgresql "" |
  sed -E -e "s/^(Servername *= *).*/\\1127.0.0.1/" -e "s/^(Port *= *).*/\\1$pg_port/" \
    -e "s/^(Database *= *).*/\\1$database/" >"$E2E_DIR/odbc-tls/odbc.ini"
cp "$E2E_DIR/odbc/odbcinst.ini" "$E2E_DIR/odbc-tls/odbcinst.ini"
checked="$(env -i PATH="$PATH" ODBCSYSINI="$E2E_DIR/odbc-tls" WSXML_USER="$login" WSXML_PASSWORD_FILE="$E2E_DIR/password" \
  WSXML_MAX_CONCURRENT=0 "$service" --check 2>&1 || true)"
if grep -q '^FAILED  connection as .*SSL was required' <<<"$checked"; then
  echo "ok - the guide's data source refuses a server without TLS"
else
  echo "not ok - the guide's data source does not insist on TLS: $(grep 'connection as' <<<"$checked")"
  status=1
fi

E2E_DIRECT_PROGRAM="$service"
E2E_DIRECT_ENV=("ODBCSYSINI=$E2E_DIR/odbc" "WSXML_DSN=$(sed -n 's/^\[\(.*\)\]$/\1/p' "$E2E_DIR/odbc/odbc.ini")"
  "WSXML_USER=$login" "WSXML_PASSWORD_FILE=$E2E_DIR/password")
# Log files older than this are other programs' whose process ids came
# round again.
touch "$E2E_DIR/requests-began"
e2e_run_cases "${E2E_ONE_DEPOSIT_CASES[@]}" || status=1

# --- the login reads and changes nothing ----------------------------------------------

# "rule | read-only | statement | outcome": the login's sessions as it logs
# in (read-only "default") or with its read-only default switched off, as
# the login itself may ("off"), so that the rights alone are tested; the
# outcome is ok, or the text of the error expected.
statements=(
  "the login reads each of the six tables | default
    | select (select count(*) from aduanas) + (select count(*) from depositos) + (select count(*) from Fila_Movimiento)
        + (select count(*) from Fila_Contenedor) + (select count(*) from toneladasidx)
        + (select count(*) from SaldosInicialesCalc) | ok"
  "the login cannot add a row | off | insert into aduanas values (2, 'Puerto Sur') | permission denied"
  "the login cannot change a row | off | update toneladasidx set peso_bruto = 0 | permission denied"
  "the login cannot remove rows | off | delete from Fila_Contenedor | permission denied"
  "the login cannot create a table | off | create table otra (codigo integer) | permission denied"
  "the login cannot create a temporary table | off | create temporary table otra (codigo integer) | permission denied"
  "the login logs in with default_transaction_read_only on | default
    | do \$\$ begin assert current_setting('default_transaction_read_only') = 'on'; end \$\$ | ok"
  "the login's writes are refused as read-only | default | insert into aduanas values (2, 'Puerto Sur')
    | read-only transaction"
)
# Large objects need no right, and neither lo_create nor lo_from_bytea
# heeds the read-only default: after the guide's step for a superuser, the
# login creates none.
large_objects=(
  "the login cannot create a large object | default | select lo_create(0) | permission denied"
  "the login cannot create a large object with its read-only default off | off | select lo_create(0)
    | permission denied"
  "the login cannot fill a large object | off | select lo_from_bytea(0, 'x') | permission denied"
  "the login cannot fill a large object in a read-only transaction | default | select lo_from_bytea(0, 'x')
    | permission denied"
)
number=0
run_statements() {
for case in "$@"; do
  number=$((number + 1))
  IFS='|' read -r -d '' rule read_only statement outcome <<<"$case" || true
  rule="$(e2e_trim "$rule")"
  read_only="$(e2e_trim "$read_only")"
  outcome="$(e2e_trim "$outcome")"
  options=""
  [ "$read_only" = default ] || options="-c default_transaction_read_only=$read_only"
  if answer="$(PGOPTIONS="$options" psql_as "$login" -d "$database" -c "$statement" 2>&1)"; then
    found=ok
  else
    found="$answer"
  fi
  if [[ "$found" == *"$outcome"* ]]; then
    echo "ok $number - $rule"
  else
    echo "not ok $number - $rule: $found"
    status=1
  fi
done
}
run_statements "${statements[@]}"
bash "$here/../../scripts/postgres-test-server.sh" sql "$WSXML_TEST_POSTGRESQL" \
  "$(e2e_guide_snippet postgresql-large-objects "")" "$database" >/dev/null
run_statements "${large_objects[@]}"

# --- no psqlODBC log file -----------------------------------------------------------------

# psqlODBC names its files after the program, the user and the process id.
log_files_of() {
  local pid="$1" file
  for file in /tmp/psqlodbc_*"$pid".log /tmp/mylog_*"$pid".log; do
    [[ -e "$file" && "${file%"$pid".log}" != *[0-9] && ! "$file" -ot "$E2E_DIR/requests-began" ]] && echo "$file"
  done
  return 0
}
left=""
for pid in "${E2E_DIRECT_PIDS[@]}"; do
  left+="$(log_files_of "$pid")"
done
if [ -z "$left" ]; then
  echo "ok - the guide's driver list leaves no psqlODBC log file"
else
  echo "not ok - the guide's driver list leaves psqlODBC log files: $left"
  status=1
fi
# The same request with CommLog=1, as Debian registers the driver, leaves
# one: the look above finds what it looks for.
sed -i -E 's/^(CommLog *= *)0/\11/' "$E2E_DIR/odbc/odbcinst.ini"
E2E_DIRECT_PIDS=()
e2e_fetch "/T?depo=10&desde=20240105&hasta=20240105&meses=1"
left="$(log_files_of "${E2E_DIRECT_PIDS[0]}")"
if [ -n "$left" ]; then
  echo "ok - with CommLog=1 in the driver list psqlODBC leaves its log file"
  while IFS= read -r file; do rm -f "$file"; done <<<"$left"
else
  echo "not ok - with CommLog=1 in the driver list no psqlODBC log file was found"
  status=1
fi

psql_as "$pg_user" -d postgres -c "drop database $database" >/dev/null || true
exit "$status"
