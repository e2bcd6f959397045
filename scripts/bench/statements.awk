# Reads a unixODBC trace of one run of the service and writes the statements
# it ran (SQLExecDirect), in order, each followed by a line holding only ";":
# the statements file of wsxml_odbc_floor, the sqlite3 shell and psql.
# The trace gives the order and the length of every statement but cuts long
# ones short (what it shows of them ends in "..."), so every statement is taken whole from a second record of the
# same run, the file given as whole, which source names:
#   sqlite      the SQLite ODBC driver's own trace (Tracefile of the data
#               source): "-- sqlite3_prepare_v2: STATEMENT", the statement
#               running on over the lines up to the next line that begins
#               with "-- ";
#   postgresql  the server's log with log_statement = all: "... [PID] LOG:
#               statement: STATEMENT" or "... LOG:  execute NAME: STATEMENT",
#               the statement running on up to the next line that begins
#               with a log line's time stamp (the log puts a tab after
#               every line break of a message, which is taken away). The
#               driver sends a statement with commands of its own, as a
#               cursor's declaration followed by ";fetch ...", so the
#               statement may be one part of what is logged.
# Each statement of the trace is matched, in order, with the first record
# after the one matched before that holds, on its own (first or after ";" or
# a cursor declaration's " for ", last or before ";"), a statement of the
# length the trace gives that begins with what the trace shows of it; what
# the driver sends of its own (transactions, savepoints, fetches, settings,
# catalogue queries) matches none and is passed over. A statement with no match ends the script with status 1. Run with
# LC_ALL=C: lengths are counted in bytes, as the trace counts the characters
# of ASCII statements.

function keep() {
  if (inside) whole_of[++records] = text
  inside = 0
}

# Whether the record holds at AT a statement of LENGTH characters on its own:
# first or after a ";" or a cursor declaration's " for ", last or before a
# ";".
function stands_alone(record, at, length_,    end) {
  end = at + length_
  if (end - 1 > length(record)) return 0
  if (at > 1 && substr(record, at - 1, 1) != ";" && substr(record, 1, at - 1) !~ / for $/) return 0
  return end - 1 == length(record) || substr(record, end, 1) == ";"
}

function take(shown, declared,    i, record, at, from) {
  for (i = taken + 1; i <= records && shown != ""; ++i) {
    record = whole_of[i]
    from = 0
    while ((at = index(substr(record, from + 1), shown)) > 0) {
      at += from
      if (stands_alone(record, at, declared)) {
        taken = i
        return substr(record, at, declared)
      }
      from = at
    }
  }
  printf "statement %d (%d characters, beginning \"%s\") is not in %s\n", count + 1, declared, substr(shown, 1, 60), whole > "/dev/stderr"
  failed = 1
  exit 1
}

BEGIN {
  if (source != "sqlite" && source != "postgresql") {
    print "statements.awk: source is sqlite or postgresql" > "/dev/stderr"
    failed = 1
    exit 1
  }
  stamp = "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]"
  while ((status = getline line < whole) > 0) {
    if (source == "sqlite" && line ~ /^-- /) {
      keep()
      if (index(line, "-- sqlite3_prepare_v2: ") == 1) {
        inside = 1
        text = substr(line, 24)
      }
    } else if (source == "postgresql" && line ~ stamp) {
      keep()
      if (match(line, /\] LOG:  (statement|execute [^:]*): /)) {
        inside = 1
        text = substr(line, RSTART + RLENGTH)
      }
    } else if (inside) {
      # The server's log puts a tab after every line break of a message.
      if (source == "postgresql") sub(/^\t/, "", line)
      text = text "\n" line
    }
  }
  if (status < 0) {
    printf "cannot read %s\n", whole > "/dev/stderr"
    failed = 1
    exit 1
  }
  keep()
  close(whole)
}

/^\t\t\tSQL = \[/ && inside == 0 {
  inside = 1
  text = substr($0, index($0, "[") + 1)
  next_line = 0
}
inside == 1 {
  if (next_line) text = text "\n" $0
  next_line = 1
  if (match(text, /\]\[length = [0-9]+\]$/)) {
    declared = substr(text, RSTART + 11, RLENGTH - 12) + 0
    shown = substr(text, 1, RSTART - 1)
    # A statement cut short ends in "..." that is not its own.
    if (length(shown) != declared && shown ~ /\.\.\.$/) shown = substr(shown, 1, length(shown) - 3)
    if (length(shown) > declared) {
      printf "statement %d shows %d characters, the trace says %d\n", count + 1, length(shown), declared > "/dev/stderr"
      failed = 1
      exit 1
    }
    statement = take(shown, declared)
    ++count
    printf "%s%s;\n", statement, (statement ~ /\n$/ ? "" : "\n")
    inside = 0
  }
}
END {
  if (failed) exit 1
  if (count == 0) {
    print "the trace holds no statement" > "/dev/stderr"
    exit 1
  }
}
