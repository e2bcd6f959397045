# shellcheck shell=bash
# Sourced by postgres-test-server.sh: the steps its commands share: where
# the binaries are, running as the server's user, a free port, the test
# password, a new data folder and its cluster launched, statements as the
# superuser, and connection.env read and written. Needs fail.

bindir() {
  if [ -n "${PG_BINDIR:-}" ]; then
    echo "$PG_BINDIR"
    return
  fi
  local found
  found="$(compgen -G '/usr/lib/postgresql/*/bin' | sort -V | tail -n 1)"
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

# Makes the data folder of a new server, writable by the user the server
# runs as and by nobody else, and prints its path.
new_data_folder() {
  if [ "$(id -u)" -eq 0 ]; then
    id postgres >/dev/null 2>&1 || fail "as root the server runs as the user postgres, which does not exist"
  fi
  local data
  data="$(mktemp -d "${TMPDIR:-/tmp}/wsxml-postgresql.XXXXXX")"
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$data"
    runuser -u postgres -- test -w "$data" || {
      rm -rf "$data"
      fail "the user postgres cannot write to $data (set TMPDIR)"
    }
  fi
  chmod 700 "$data"
  echo "$data"
}

# Stops a server that an earlier run left in <folder>, and makes the data
# folder of the new one in half_made.
begin_server() {
  mkdir -p "$1"
  stop_server "$1"
  half_made="$(new_data_folder)"
  trap remove_half_made EXIT
}

# Writes a file of the server's user, readable by that user only.
write_private_file() {
  as_server_user tee "$1" >/dev/null
  as_server_user chmod 600 "$1"
}

# Starts the cluster in <data>/cluster on a free port of 127.0.0.1, with its
# socket in <data> and the further options given, and prints the port.
launch_cluster() {
  local data="$1" options="$2" port
  # A throwaway cluster needs no durability. Nor does it run autovacuum: a
  # background analyze between two statements of a test may change the
  # plan, and with it the order of rows that no "order by" fixes.
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    port=$((20000 + RANDOM % 40000))
    port_in_use "$port" && continue
    if as_server_user "$(bindir)/pg_ctl" start -D "$data/cluster" -w -t 60 -l "$data/server.log" \
      -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$data -c fsync=off \
-c synchronous_commit=off -c full_page_writes=off -c autovacuum=off $options" >/dev/null; then
      echo "$port"
      return 0
    fi
    # Another program may have taken the port between the test and the start.
    grep -q "could not bind\|Address already in use" "$data/server.log" 2>/dev/null || break
  done
  tail -n 20 "$data/server.log" >&2 2>/dev/null || true
  fail "the server did not start"
}

# Runs SQL as the superuser, through the socket of the server with the data
# folder <data> and port <port>, in the database <database> (default
# postgres), and prints the results unaligned.
superuser_sql() {
  as_server_user "$(bindir)/psql" -X -q -A -t -v ON_ERROR_STOP=1 -h "$1" -p "$2" -d "${4:-postgres}" -c "$3"
}

# The value of an assignment of a connection.env.
env_value() {
  sed -n "s/^$2=//p" "$1" | tail -n 1
}

# As superuser_sql, on the server whose connection.env is in <folder>.
superuser_sql_in() {
  local env_file="$1/connection.env"
  [ -r "$env_file" ] || fail "no server in $1"
  superuser_sql "$(env_value "$env_file" WSXML_PG_DATA)" "$(env_value "$env_file" WSXML_PG_PORT)" "$2" "${3:-}"
}

write_connection_env() {
  local folder="$1" port="$2" password="$3" data="$4"
  (
    umask 077
    cat >"$folder/connection.env" <<EOF
WSXML_PG_HOST=127.0.0.1
WSXML_PG_PORT=$port
WSXML_PG_USER=$TEST_USER
WSXML_PG_PASSWORD=$password
WSXML_PG_DATA=$data
EOF
  )
}
