#!/usr/bin/env bash
# A throwaway PostgreSQL server for one test run.
#
#   postgres-test-server.sh start <folder> [<passwords>]
#                                            starts a new cluster and writes
#                                            <folder>/connection.env
#   postgres-test-server.sh stop <folder>    stops it, keeps its logs in
#                                            <folder>/logs and removes its data
#
# The cluster lives in a new temporary folder of its own, listens only on
# 127.0.0.1 at a free port, keeps its unix socket in that folder, and lets
# roles in with their passwords (scram-sha-256); its one test user may
# create databases and roles. The password is WSXML_TEST_PASSWORD of the
# file <passwords> (shell assignments, as tests/support/test-passwords.env)
# when it is given, else a random one. connection.env holds, as shell assignments:
#   WSXML_PG_HOST, WSXML_PG_PORT, WSXML_PG_USER, WSXML_PG_PASSWORD
#   WSXML_PG_DATA (the temporary folder, which stop removes)
# and is readable by its owner only. As root, the server runs as the
# "postgres" system user of Debian's postgresql package; otherwise as the
# current user. The binaries are taken from /usr/lib/postgresql/<version>/bin
# (the newest installed), or from PG_BINDIR when it is set.
#
# Both commands are idempotent: start replaces a server that an earlier run
# left in the same folder, stop without a server does nothing.
set -euo pipefail

readonly TEST_USER=wsxml_test

usage() {
  echo "usage: $0 start <folder> [<passwords>] | stop <folder>" >&2
  exit 2
}

fail() {
  echo "postgres-test-server: $*" >&2
  exit 1
}

bindir() {
  if [ -n "${PG_BINDIR:-}" ]; then
    echo "$PG_BINDIR"
    return
  fi
  local found
  found="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
  [ -n "$found" ] || fail "no PostgreSQL server is installed (Debian package postgresql)"
  echo "$found"
}

# Runs a command as the user the server belongs to.
as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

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

# The data folder of a start that has not finished; removed, with its
# server, when the script ends before it finishes.
half_made=""
remove_half_made() {
  [ -n "$half_made" ] || return 0
  as_server_user "$(bindir)/pg_ctl" stop -D "$half_made/cluster" -m immediate >/dev/null 2>&1 || true
  rm -rf "$half_made"
}

# The password of a passwords file, or a random one without it.
test_password() {
  local passwords="$1" password
  if [ -z "$passwords" ]; then
    head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24
    return
  fi
  [ -r "$passwords" ] || fail "cannot read $passwords"
  password="$(sed -n 's/^WSXML_TEST_PASSWORD=//p' "$passwords" | tail -n 1)"
  [[ "$password" =~ ^[A-Za-z0-9_]+$ ]] || fail "$passwords holds no WSXML_TEST_PASSWORD of letters, digits and _"
  echo "$password"
}

start_server() {
  local folder="$1" passwords="${2:-}"
  local password bin
  password="$(test_password "$passwords")"
  bin="$(bindir)"
  [ -x "$bin/initdb" ] && [ -x "$bin/pg_ctl" ] || fail "initdb or pg_ctl is missing in $bin"
  if [ "$(id -u)" -eq 0 ]; then
    id postgres >/dev/null 2>&1 || fail "as root the server runs as the user postgres, which does not exist"
  fi

  mkdir -p "$folder"
  stop_server "$folder"

  local data
  data="$(mktemp -d "${TMPDIR:-/tmp}/wsxml-postgresql.XXXXXX")"
  half_made="$data"
  trap remove_half_made EXIT
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$data"
    runuser -u postgres -- test -w "$data" || fail "the user postgres cannot write to $data (set TMPDIR)"
  fi
  chmod 700 "$data"

  as_server_user "$bin/initdb" -D "$data/cluster" --no-locale --encoding=UTF8 --auth-local=trust \
    --auth-host=scram-sha-256 >"$data/initdb.log" 2>&1 || {
    cat "$data/initdb.log" >&2
    false
  }
  # Over TCP only roles with a password come in (the test user, and the
  # logins the tests create); the socket is in the private data folder.
  as_server_user tee "$data/cluster/pg_hba.conf" >/dev/null <<EOF
local all all trust
host all all 127.0.0.1/32 scram-sha-256
EOF

  # A throwaway cluster needs no durability.
  local port started=""
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    port=$((20000 + RANDOM % 40000))
    port_in_use "$port" && continue
    if as_server_user "$bin/pg_ctl" start -D "$data/cluster" -w -t 60 -l "$data/server.log" \
      -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$data -c fsync=off \
-c synchronous_commit=off -c full_page_writes=off" >/dev/null; then
      started=yes
      break
    fi
    # Another program may have taken the port between the test and the start.
    grep -q "could not bind\|Address already in use" "$data/server.log" 2>/dev/null || break
  done
  if [ -z "$started" ]; then
    tail -n 20 "$data/server.log" >&2 2>/dev/null || true
    fail "the server did not start"
  fi

  # The password goes through standard input, never on a command line.
  as_server_user "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$data" -p "$port" -d postgres >/dev/null <<EOF
CREATE ROLE $TEST_USER LOGIN CREATEDB CREATEROLE PASSWORD '$password';
EOF

  local env_file="$folder/connection.env"
  (
    umask 077
    cat >"$env_file" <<EOF
WSXML_PG_HOST=127.0.0.1
WSXML_PG_PORT=$port
WSXML_PG_USER=$TEST_USER
WSXML_PG_PASSWORD=$password
WSXML_PG_DATA=$data
EOF
  )
  half_made=""
  echo "$("$bin/postgres" --version) listening on 127.0.0.1:$port (data in $data)"
}

case "${1:-} $#" in
  "start 2" | "start 3") start_server "$2" "${3:-}" ;;
  "stop 2") stop_server "$2" ;;
  *) usage ;;
esac
