# shellcheck shell=bash
# Sourced by the end-to-end tests: requests over HTTP, run as a table of
# cases.
#
# A case is a text "rule | request | status | checks", on one line or
# several: the request is a path under E2E_URL, the status the HTTP status
# expected, and the checks shell commands (separated by ";") that look at
# the answer: headers in the file E2E_HEADERS, body in the file E2E_BODY. A
# check reports what is wrong with e2e_fail and carries on, so that one run
# shows every fault of a case; it returns non-zero only when it could not
# run. Texts given to the body checks may hold bytes written as \xHH.
#
# Every answer is also checked for its status line, its content type
# ("text/xml" with 200, "text/html" otherwise, no charset), a Content-Length
# equal to the body's bytes, and the absence of E2E_SECRET (the database
# password) from headers and body. A web server that may send the program's
# answer chunked instead, without its Content-Length, sets E2E_CHUNKED_TOO.

# Requests a path; the answer's files go into the folder E2E_ANSWER, where
# checks may keep what they make of it until the next request clears it. A
# copy of the request and its answer stays in E2E_DIR/kept/answers for the
# run's password scan (cgi.sh).
E2E_FETCHES=0
e2e_fetch() {
  E2E_ANSWER="$E2E_DIR/answer"
  rm -rf "$E2E_ANSWER"
  mkdir "$E2E_ANSWER"
  E2E_HEADERS="$E2E_ANSWER/headers"
  E2E_BODY="$E2E_ANSWER/body"
  E2E_STATUS="$(curl -sS --max-time 120 -D "$E2E_HEADERS" -o "$E2E_BODY" -w '%{http_code}' "$E2E_URL$1")" ||
    E2E_STATUS="no answer"
  E2E_FETCHES=$((E2E_FETCHES + 1))
  local kept
  kept="$E2E_DIR/kept/answers/$(printf '%03d' "$E2E_FETCHES")"
  mkdir -p "$kept"
  printf '%s\n' "$1" >"$kept/request"
  cp "$E2E_HEADERS" "$E2E_BODY" "$kept/" 2>/dev/null || true
}

e2e_fail() {
  E2E_CASE_FAULTS+=("$*")
}

# The value of the answer's first header of that name (any case).
e2e_header() {
  tr -d '\r' <"$E2E_HEADERS" | awk -v name="$1" '
    index($0, ":") { if (tolower(substr($0, 1, index($0, ":") - 1)) == tolower(name)) {
      value = substr($0, index($0, ":") + 1); sub(/^[ \t]+/, "", value); print value; exit } }'
}

e2e_decode() { printf '%b' "$1"; }

# Whether the answer in E2E_HEADERS and E2E_BODY is a whole report: its
# Content-Length is the body's size, and the body ends with </xml> and CR LF.
e2e_whole_report() {
  [ "$(e2e_header Content-Length)" = "$(wc -c <"$E2E_BODY")" ] && tail -c 8 "$E2E_BODY" | cmp -s - <(printf '</xml>\r\n')
}

body_has() {
  local text
  text="$(e2e_decode "$1")"
  LC_ALL=C grep -qF -- "$text" "$E2E_BODY" || e2e_fail "the body lacks \"$1\""
}

body_lacks() {
  local text
  text="$(e2e_decode "$1")"
  ! LC_ALL=C grep -qF -- "$text" "$E2E_BODY" || e2e_fail "the body holds \"$1\""
}

# The error answer of a failed action: its page names the error and the path.
html_error_page() {
  body_has '<h1>Internal Application Error</h1>'
  body_has '<p>Message: '
  body_has '<p>Path info: '
}

e2e_common_checks() {
  local expected="$1" status_line type length size
  status_line="$(head -n 1 "$E2E_HEADERS" | tr -d '\r')"
  [[ "$status_line" == "HTTP/1.1 $expected "* ]] || e2e_fail "status line \"$status_line\""
  type="$(e2e_header Content-Type)"
  if [ "$expected" = 200 ]; then
    [ "$type" = "text/xml; charset=windows-1252" ] || e2e_fail "Content-Type \"$type\", expected \"text/xml; charset=windows-1252\""
  else
    [ "$type" = "text/html" ] || e2e_fail "Content-Type \"$type\", expected \"text/html\""
  fi
  length="$(e2e_header Content-Length)"
  size="$(wc -c <"$E2E_BODY")"
  if [ -z "$length" ] && [ -n "${E2E_CHUNKED_TOO:-}" ]; then
    [ "$(e2e_header Transfer-Encoding)" = chunked ] || e2e_fail "neither a Content-Length nor chunked"
  else
    [ "$length" = "$size" ] || e2e_fail "Content-Length \"$length\" but the body has $size bytes"
  fi
  if [ -n "${E2E_SECRET:-}" ] && LC_ALL=C grep -qF -- "$E2E_SECRET" "$E2E_HEADERS" "$E2E_BODY"; then
    e2e_fail "the database password is in the answer"
  fi
}

e2e_trim() {
  local text="$1"
  text="${text#"${text%%[![:space:]]*}"}"
  printf '%s' "${text%"${text##*[![:space:]]}"}"
}

# Runs the cases in order; fails when any case failed.
e2e_run_cases() {
  local case rule request status checks number=0 failed=0
  for case in "$@"; do
    number=$((number + 1))
    IFS='|' read -r -d '' rule request status checks <<<"$case" || true
    rule="$(e2e_trim "$rule")"
    request="$(e2e_trim "$request")"
    status="$(e2e_trim "$status")"
    E2E_CASE_FAULTS=()
    e2e_fetch "$request"
    if [ "$E2E_STATUS" != "$status" ]; then
      e2e_fail "status $E2E_STATUS, expected $status"
      e2e_fail "body: $(head -c 600 "$E2E_BODY" 2>/dev/null | tr -d '\r')"
    else
      e2e_common_checks "$status"
      eval "$checks" || e2e_fail "the checks did not run to their end: $(e2e_trim "$checks")"
    fi
    if [ "${#E2E_CASE_FAULTS[@]}" -eq 0 ]; then
      echo "ok $number - $rule"
    else
      echo "not ok $number - $rule ($request)"
      printf '    %s\n' "${E2E_CASE_FAULTS[@]}"
      failed=$((failed + 1))
    fi
  done
  echo "$((number - failed)) of $number cases passed"
  [ "$failed" -eq 0 ]
}
