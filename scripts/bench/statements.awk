# Reads a unixODBC trace of one run of the service and writes the statements
# it ran (SQLExecDirect), in order, each followed by a line holding only ";":
# the statements file of wsxml_odbc_floor, the sqlite3 shell and psql.
# The trace cuts long statements short; the report's two long statements come
# whole from the files the service saves with debug=SI, given as debug1 and
# debug2 (lines ended by CR LF, as the service sends them). Every statement
# written has the length the trace gives; a statement cut short with no file
# left for it ends the script with status 1. Run with LC_ALL=C: lengths are
# counted in bytes, as the trace counts the characters of ASCII statements.

function whole_file(path,    line, text) {
  text = ""
  while ((getline line < path) > 0) text = text line "\n"
  close(path)
  return text
}

function emit(text, declared) {
  if (length(text) != declared) {
    ++cut
    if (cut > 2 || (cut == 1 ? debug1 : debug2) == "") {
      printf "statement %d is cut short in the trace and no saved statement is left for it\n", count + 1 > "/dev/stderr"
      failed = 1
      exit 1
    }
    text = whole_file(cut == 1 ? debug1 : debug2)
    if (length(text) != declared) {
      printf "the saved statement %d has %d characters, the trace says %d\n", cut, length(text), declared > "/dev/stderr"
      failed = 1
      exit 1
    }
  }
  ++count
  printf "%s%s;\n", text, (text ~ /\n$/ ? "" : "\n")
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
    emit(substr(text, 1, RSTART - 1), declared)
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
