# shellcheck shell=bash
# Sourced by the end-to-end tests that need a PostgreSQL server of their own,
# one they may freeze or whose logins they may change while the run's
# server serves the other tests, set up as the deployment guide says.
#
#   e2e_pg_start ROOT             starts the server in E2E_DIR/postgresql
#                                 (its logs kept for the run's artifacts),
#                                 the test user's password the suite's;
#                                 makes the database dorvik of the guide's
#                                 DDL and one_deposit.sql; gives the
#                                 read-only login dorvik the password of
#                                 ROOT/etc/wsxmldorvik/password; writes the
#                                 guide's data source and driver list into
#                                 ROOT/etc/wsxmldorvik. Sets E2E_PG_DATA, the
#                                 server's data folder
#   e2e_pg_sql ARGS...            psql with ARGS as the server's test user,
#                                 quiet, stopping at the first error
#   e2e_pg_password FILE          gives the login dorvik the password on the
#                                 first line of FILE, as a SCRAM verifier,
#                                 so that the password never reaches the
#                                 server
#   e2e_pg_stop                   stops the server, if it runs

E2E_PG_HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
E2E_PG_FOLDER=""
E2E_PG_DATA=""

e2e_pg_value() { sed -n "s/^$1=//p" "$E2E_PG_FOLDER/connection.env"; }

e2e_pg_start() {
  local root="$1" port
  E2E_PG_FOLDER="$E2E_DIR/postgresql"
  e2e_keep "$E2E_PG_FOLDER/logs"
  bash "$E2E_PG_HERE/../../scripts/postgres-test-server.sh" start "$E2E_PG_FOLDER" \
    "$E2E_PG_HERE/../support/test-passwords.env" >/dev/null
  port="$(e2e_pg_value WSXML_PG_PORT)"
  # shellcheck disable=SC2034 # read by the tests
  E2E_PG_DATA="$(e2e_pg_value WSXML_PG_DATA)"
  (umask 077 && printf '127.0.0.1:%s:*:%s:%s\n' "$port" "$(e2e_pg_value WSXML_PG_USER)" \
    "$(e2e_pg_value WSXML_PG_PASSWORD)" >"$E2E_DIR/pgpass")
  e2e_pg_sql -d postgres -c "create database dorvik" >/dev/null
  e2e_pg_sql -d dorvik -f "$E2E_PG_HERE/../../docs/ddl/postgresql.sql" -f "$E2E_PG_HERE/one_deposit.sql" >/dev/null
  e2e_pg_password "$root/etc/wsxmldorvik/password"
  e2e_guide_snippet odbc-postgresql "" |
    sed -E -e "s/^(Servername *= *).*/\\1127.0.0.1/" -e "s/^(Port *= *).*/\\1$port/" \
      -e "s/^(SSLmode *= *).*/\\1disable/" >"$root/etc/wsxmldorvik/odbc.ini"
  e2e_guide_snippet odbcinst-postgresql "" >"$root/etc/wsxmldorvik/odbcinst.ini"
}

e2e_pg_sql() {
  PGPASSFILE="$E2E_DIR/pgpass" psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$(e2e_pg_value WSXML_PG_PORT)" \
    -U "$(e2e_pg_value WSXML_PG_USER)" "$@"
}

e2e_pg_password() {
  e2e_pg_sql -d dorvik <<<"alter role dorvik password '$(perl "$E2E_PG_HERE/scram.pl" "$1")';" >/dev/null
}

e2e_pg_stop() {
  [ -n "$E2E_PG_FOLDER" ] || return 0
  bash "$E2E_PG_HERE/../../scripts/postgres-test-server.sh" stop "$E2E_PG_FOLDER" >/dev/null || true
  E2E_PG_FOLDER=""
}
