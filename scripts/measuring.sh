# shellcheck shell=bash
# shellcheck disable=SC2154 # here: the sourcing script's
# Sourced by the measuring scripts (bench.sh, load.sh, request-cost.sh): the
# build they measure, the end of what they leave running, and the
# throwaway PostgreSQL database they measure on, made the same way for all
# three. Needs `here`, the scripts folder.
#
#   measuring_build OUT TARGET... [-- CMAKE_OPTION...]
#       builds the targets in Release into OUT, without the tests (through
#       ccache when it is installed, with the options given), and sources
#       OUT/programs.sh (WSXML_SERVICE, WSXML_DEMODB)
#   measuring_on_exit FUNCTION
#       FUNCTION runs when the script exits (Ctrl-C too), before the
#       PostgreSQL server stops
#   measuring_postgresql OUT WORK SQLITE_FILE
#       starts the throwaway server (scripts/postgres-test-server.sh) in
#       OUT/postgresql, stopped when the script exits; makes the database
#       dorvik with the tables, indexes and read-only login of the shipped
#       DDL (docs/ddl/postgresql.sql), in the C collation that SQLite
#       compares names by; copies the rows of SQLITE_FILE into it
#       (scripts/sqlite-to-postgresql.sh: one transaction, then vacuum
#       analyze); writes WORK/pgpass and WORK/pg-password, the server's test
#       user's, removed on exit. Sets PG_PORT, PG_USER and PG_DATA (the
#       server's folder of its cluster and log)
#   measuring_psql DATABASE PSQL_ARGUMENT...
#       psql on that server's DATABASE as its test user, stopping at the
#       first error
#   measuring_pg_data_source NAME DATABASE
#       prints the odbc.ini section NAME of that server's DATABASE, with the
#       deployment guide's UseDeclareFetch = 1 and Fetch = 1000
#   measuring_large_database FILE
#       writes the large generated database (wsxml_demodb --size large) into
#       FILE unless it is there and newer than the generator

MEASURING_EXIT=()
MEASURING_PG_FOLDER=""
MEASURING_PG_PASSFILE=""
MEASURING_SECRETS=()
PG_PORT="" PG_USER="" PG_DATA=""

measuring_cleanup() {
  local action
  for action in "${MEASURING_EXIT[@]}"; do "$action" || true; done
  [ -z "$MEASURING_PG_FOLDER" ] || bash "$here/postgres-test-server.sh" stop "$MEASURING_PG_FOLDER" || true
  [ "${#MEASURING_SECRETS[@]}" -eq 0 ] || rm -f "${MEASURING_SECRETS[@]}"
}
trap measuring_cleanup EXIT
trap 'exit 130' INT TERM

measuring_on_exit() { MEASURING_EXIT+=("$1"); }

measuring_build() {
  local out="$1" targets=() options=(-DCMAKE_BUILD_TYPE=Release -DWSXML_TESTS=OFF)
  shift
  while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
    targets+=("$1")
    shift
  done
  [ "$#" -eq 0 ] || { shift && options+=("$@"); }
  if command -v ccache >/dev/null; then
    options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    # Builds of other folders of the same sources share the cache.
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$here")}"
  fi
  echo "== build (Release): $out"
  cmake -S "$(dirname "$here")" -B "$out" "${options[@]}" >/dev/null
  nice cmake --build "$out" -j"$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"
  # shellcheck source=/dev/null
  source "$out/programs.sh"
}

measuring_psql() {
  local database="$1"
  shift
  PGPASSFILE="$MEASURING_PG_PASSFILE" psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$PG_PORT" -U "$PG_USER" \
    -d "$database" "$@"
}

measuring_pg_value() { sed -n "s/^$1=//p" "$MEASURING_PG_FOLDER/connection.env"; }

measuring_postgresql() {
  local out="$1" work="$2" database="$3"
  echo "== PostgreSQL"
  MEASURING_PG_FOLDER="$out/postgresql"
  bash "$here/postgres-test-server.sh" start "$MEASURING_PG_FOLDER"
  PG_PORT="$(measuring_pg_value WSXML_PG_PORT)"
  PG_USER="$(measuring_pg_value WSXML_PG_USER)"
  # shellcheck disable=SC2034 # read by the sourcing script
  PG_DATA="$(measuring_pg_value WSXML_PG_DATA)"
  MEASURING_PG_PASSFILE="$work/pgpass"
  MEASURING_SECRETS+=("$work/pgpass" "$work/pg-password")
  (
    umask 077
    printf '127.0.0.1:%s:*:%s:%s\n' "$PG_PORT" "$PG_USER" "$(measuring_pg_value WSXML_PG_PASSWORD)" >"$work/pgpass"
    measuring_pg_value WSXML_PG_PASSWORD >"$work/pg-password"
  )
  echo "copying $(basename "$database") into PostgreSQL, with the tables and indexes of docs/ddl/postgresql.sql"
  measuring_psql postgres -c "create database dorvik template template0 encoding 'UTF8' lc_collate 'C' lc_ctype 'C'"
  measuring_psql dorvik -f "$(dirname "$here")/docs/ddl/postgresql.sql" >/dev/null
  PGPASSFILE="$work/pgpass" bash "$here/sqlite-to-postgresql.sh" "$database" -h 127.0.0.1 -p "$PG_PORT" -U "$PG_USER" \
    -d dorvik
}

measuring_pg_data_source() {
  cat <<EOF
[$1]
Driver = PostgreSQL Unicode
Servername = 127.0.0.1
Port = $PG_PORT
Database = $2
SSLmode = disable
UseDeclareFetch = 1
Fetch = 1000
EOF
}

measuring_large_database() {
  if [ ! -e "$1" ] || [ "$WSXML_DEMODB" -nt "$1" ]; then
    echo "== large database"
    "$WSXML_DEMODB" --out "$1" --size large
  fi
}
