# shellcheck shell=bash
# Sourced by the end-to-end tests that make the service's requests wait on
# the database: a second session, the database's own shell, takes a lock
# that every reader of the reports' tables waits for until it commits.
#
#   e2e_lock_sqlite DATABASE OUTPUT
#                                 the sqlite3 shell holds BEGIN EXCLUSIVE
#                                 on the SQLite file DATABASE
#   e2e_lock_postgresql OUTPUT    psql holds an exclusive lock on the table
#                                 depositos of the database dorvik of the
#                                 test's PostgreSQL server (postgresql.sh)
#   e2e_unlock                    commits and waits for the shell; fails,
#                                 printing its messages, when it failed
#   e2e_unlock_now                ends the shell, whatever it was doing (for
#                                 a test's cleanup)
# Each lock returns once another reader finds the database locked, and fails
# when none does. The shell's messages go into the file OUTPUT; its input is
# file descriptor 7, which processes started while it runs should not get
# (7>&-): the shell ends only when it commits.

E2E_LOCK_HOLDER=""
E2E_LOCK_OUTPUT=""
E2E_LOCK_END=""

e2e_lock_holder() {
  local fifo
  fifo="$(mktemp -u "$E2E_DIR/holder.XXXXXX")"
  mkfifo "$fifo"
  "$@" <"$fifo" >"$E2E_LOCK_OUTPUT" 2>&1 &
  E2E_LOCK_HOLDER=$!
  exec 7>"$fifo"
  rm -f "$fifo"
}

# Until the reader READER... fails.
e2e_lock_taken() {
  for _ in $(seq 1 100); do
    "$@" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  echo "the lock of the database's shell did not lock a reader out" >&2
  return 1
}

e2e_lock_sqlite() {
  E2E_LOCK_OUTPUT="$2"
  E2E_LOCK_END=$'COMMIT;\n.quit'
  e2e_lock_holder sqlite3 -batch "$1"
  echo "BEGIN EXCLUSIVE;" >&7
  # The sqlite3 shell waits for no lock: a reader fails at once.
  e2e_lock_taken sqlite3 -batch "$1" "select count(*) from depositos"
}

e2e_lock_postgresql() {
  E2E_LOCK_OUTPUT="$1"
  E2E_LOCK_END=$'COMMIT;\n\\q'
  e2e_lock_holder e2e_pg_sql -d dorvik
  printf 'BEGIN;\nLOCK TABLE depositos IN ACCESS EXCLUSIVE MODE;\n' >&7
  e2e_lock_taken e2e_pg_sql -d dorvik -c "set lock_timeout = '100ms'; select count(*) from depositos"
}

e2e_unlock() {
  printf '%s\n' "$E2E_LOCK_END" >&7
  exec 7>&-
  wait "$E2E_LOCK_HOLDER" || {
    E2E_LOCK_HOLDER=""
    echo "the shell that held the lock failed: $(cat "$E2E_LOCK_OUTPUT")" >&2
    return 1
  }
  E2E_LOCK_HOLDER=""
}

e2e_unlock_now() {
  [ -n "$E2E_LOCK_HOLDER" ] || return 0
  exec 7>&-
  kill "$E2E_LOCK_HOLDER" 2>/dev/null || true
  wait "$E2E_LOCK_HOLDER" 2>/dev/null || true
  E2E_LOCK_HOLDER=""
}
