#!/usr/bin/env bash
# A throwaway PostgreSQL server for one test run.
#
#   postgres-test-server.sh start <folder> [<passwords>]
#                                            starts a new cluster and writes
#                                            <folder>/connection.env
#   postgres-test-server.sh standby <folder> <primary folder>
#                                            starts a hot standby of the server
#                                            that start made in <primary
#                                            folder> and writes
#                                            <folder>/connection.env
#   postgres-test-server.sh catch-up <folder> <primary folder>
#                                            waits (a minute at most) until
#                                            the standby in <folder> has
#                                            replayed what its primary had
#                                            committed when called
#   postgres-test-server.sh stop <folder>    stops a server or a standby,
#                                            keeps its logs in <folder>/logs
#                                            and removes its data
#   postgres-test-server.sh restart <folder> stops the server (fast: its
#                                            sessions are ended) and starts it
#                                            again on the same data and port
#   postgres-test-server.sh sql <folder> <statement> [<database>]
#                                            runs a statement as the
#                                            superuser (in the database
#                                            "postgres", or the one named)
#                                            and prints its rows
#
# The cluster lives in a new temporary folder of its own, listens only on
# 127.0.0.1 at a free port, keeps its unix socket in that folder, and lets
# roles in with their passwords (scram-sha-256); its one test user may
# create databases and roles, connect for replication, and pause and resume
# a standby's replay (through the database "postgres"). The password is
# WSXML_TEST_PASSWORD of the file <passwords> (shell assignments, as
# tests/support/test-passwords.env) when it is given, else a random one; it
# reaches the server in initdb's password file, never in the text of a
# statement. connection.env holds, as shell assignments:
#   WSXML_PG_HOST, WSXML_PG_PORT, WSXML_PG_USER, WSXML_PG_PASSWORD
#   WSXML_PG_DATA (the temporary folder, which stop removes)
# and is readable by its owner only. As root, the server runs as the
# "postgres" system user of Debian's postgresql package; otherwise as the
# current user. The binaries are taken from /usr/lib/postgresql/<version>/bin
# (the newest installed), or from PG_BINDIR when it is set.
#
# A standby is a copy of its primary taken with pg_basebackup -R: it
# streams the primary's write-ahead log over a replication connection,
# logging in as the test user with the password in a password file of its
# own data folder, replays it, and answers read-only queries meanwhile. It
# has the primary's databases and roles: its connection.env differs from
# the primary's in the port and the data folder only.
#
# start and standby replace a server that an earlier run left in the same
# folder; stop without a server does nothing.
set -euo pipefail

readonly TEST_USER=wsxml_test

usage() {
  echo "usage: $0 start <folder> [<passwords>] | standby <folder> <primary folder> |" \
    "catch-up <folder> <primary folder> | stop <folder> | restart <folder> | sql <folder> <statement> [<database>]" >&2
  exit 2
}

fail() {
  echo "postgres-test-server: $*" >&2
  exit 1
}

# shellcheck source=scripts/postgres-cluster.sh
source "$(dirname "${BASH_SOURCE[0]}")/postgres-cluster.sh"

stop_server() {
  local folder="$1"
  local env_file="$folder/connection.env"
  [ -f "$env_file" ] || return 0
  local data
  data="$(sed -n 's/^WSXML_PG_DATA=//p' "$env_file")"
  # Only a folder that start made is removed.
  case "$(basename "$data")" in
    wsxml-postgresql.*) ;;
    *) fail "$env_file names no data folder of this script: $data" ;;
  esac
  if [ -d "$data" ]; then
    if [ -f "$data/cluster/postmaster.pid" ]; then
      # A test may have left the server stopped (SIGSTOP); it shuts down
      # only once continued.
      kill -CONT "$(head -n 1 "$data/cluster/postmaster.pid")" 2>/dev/null || true
      as_server_user "$(bindir)/pg_ctl" stop -D "$data/cluster" -m fast -w -t 60 >/dev/null ||
        echo "postgres-test-server: the server in $data did not stop cleanly" >&2
    fi
    # The test run's password scan reads the server's logs.
    rm -rf "$folder/logs"
    mkdir -p "$folder/logs"
    cp "$data"/*.log "$folder/logs/" 2>/dev/null || true
    rm -rf "$data"
  fi
  rm -f "$env_file"
}

start_server() {
  local folder="$1" passwords="${2:-}"
  local password bin
  password="$(test_password "$passwords")"
  bin="$(bindir)"
  { [ -x "$bin/initdb" ] && [ -x "$bin/pg_ctl" ]; } || fail "initdb or pg_ctl is missing in $bin"

  begin_server "$folder"
  local data="$half_made"

  # initdb gives the password to the superuser; the test user takes over
  # its SCRAM verifier below, and the superuser comes in through the socket
  # only.
  write_private_file "$data/password" <<<"$password"
  as_server_user "$bin/initdb" -D "$data/cluster" --no-locale --encoding=UTF8 --auth-local=trust \
    --auth-host=scram-sha-256 --pwfile="$data/password" >"$data/initdb.log" 2>&1 || {
    cat "$data/initdb.log" >&2
    false
  }
  rm -f "$data/password"
  # Over TCP only roles with a password come in to a database (the test
  # user, and the logins the tests create; the superuser has none), and the
  # test user for replication; the socket is in the private data folder.
  as_server_user tee "$data/cluster/pg_hba.conf" >/dev/null <<EOF
local all all trust
host all all 127.0.0.1/32 scram-sha-256
host replication $TEST_USER 127.0.0.1/32 scram-sha-256
EOF

  local port
  port="$(launch_cluster "$data" "-c wal_level=replica")"
  superuser_sql "$data" "$port" "
CREATE ROLE $TEST_USER LOGIN CREATEDB CREATEROLE REPLICATION;
DO \$\$ BEGIN
  EXECUTE format('ALTER ROLE $TEST_USER PASSWORD %L',
                 (SELECT rolpassword FROM pg_authid WHERE rolname = current_user));
END \$\$;
ALTER ROLE CURRENT_USER PASSWORD NULL;
GRANT EXECUTE ON FUNCTION pg_wal_replay_pause(), pg_wal_replay_resume() TO $TEST_USER;" >/dev/null

  write_connection_env "$folder" "$port" "$password" "$data"
  half_made=""
  echo "$("$bin/postgres" --version) listening on 127.0.0.1:$port (data in $data)"
}

start_standby() {
  local folder="$1" primary="$2"
  local primary_env="$primary/connection.env" bin
  [ -r "$primary_env" ] || fail "no server in $primary to copy"
  bin="$(bindir)"
  [ -x "$bin/pg_basebackup" ] || fail "pg_basebackup is missing in $bin"
  local primary_port password
  primary_port="$(env_value "$primary_env" WSXML_PG_PORT)"
  password="$(env_value "$primary_env" WSXML_PG_PASSWORD)"

  begin_server "$folder"
  local data="$half_made"

  # The standby's WAL receiver reads the password from this file whenever
  # it connects: pg_basebackup -R names the file, not the password, in the
  # standby's primary_conninfo.
  write_private_file "$data/pgpass" <<<"127.0.0.1:$primary_port:replication:$TEST_USER:$password"
  as_server_user env PGPASSFILE="$data/pgpass" "$bin/pg_basebackup" -D "$data/cluster" -h 127.0.0.1 \
    -p "$primary_port" -U "$TEST_USER" -w -R -X stream -c fast --no-sync >"$data/basebackup.log" 2>&1 || {
    cat "$data/basebackup.log" >&2
    fail "pg_basebackup could not copy the server in $primary"
  }

  local port
  port="$(launch_cluster "$data" "-c hot_standby=on")"
  write_connection_env "$folder" "$port" "$password" "$data"
  half_made=""
  echo "$("$bin/postgres" --version) standby of 127.0.0.1:$primary_port listening on 127.0.0.1:$port" \
    "(data in $data)"
}

# The primary commits asynchronously (synchronous_commit=off): the end of
# the last record it inserted, rather than of the last one it wrote out,
# covers every commit made before the call. The standby reaches it once the
# primary's WAL writer has flushed it (within a fraction of a second) and
# the standby has replayed it.
catch_up() {
  local folder="$1" primary="$2" target
  target="$(superuser_sql_in "$primary" "SELECT pg_current_wal_insert_lsn()")"
  [[ "$target" =~ ^[0-9A-F]+/[0-9A-F]+$ ]] || fail "no write-ahead-log position from the server in $primary"
  for _ in $(seq 1 600); do
    [ "$(superuser_sql_in "$folder" "SELECT pg_last_wal_replay_lsn() >= '$target'")" = t ] && return 0
    sleep 0.1
  done
  fail "the standby in $folder has not replayed its primary's log up to $target within a minute" \
    "(it is at $(superuser_sql_in "$folder" "SELECT pg_last_wal_replay_lsn()"))"
}

restart_server() {
  local env_file="$1/connection.env" data
  [ -r "$env_file" ] || fail "no server in $1 to restart"
  data="$(env_value "$env_file" WSXML_PG_DATA)"
  as_server_user "$(bindir)/pg_ctl" restart -D "$data/cluster" -m fast -w -t 60 -l "$data/server.log" >/dev/null
}

case "${1:-} $#" in
  "start 2" | "start 3") start_server "$2" "${3:-}" ;;
  "standby 3") start_standby "$2" "$3" ;;
  "catch-up 3") catch_up "$2" "$3" ;;
  "stop 2") stop_server "$2" ;;
  "restart 2") restart_server "$2" ;;
  "sql 3" | "sql 4") superuser_sql_in "$2" "$3" "${4:-}" ;;
  *) usage ;;
esac
