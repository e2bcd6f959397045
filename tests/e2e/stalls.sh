# shellcheck shell=bash
# shellcheck disable=SC2154 # the test's limits and folders are stall_test.sh's
# Sourced by stall_test.sh: timing helpers, the client that asks for the
# scenario's report and records each answer, what is wrong with an answer
# during or after a stall, and a stall scenario run.

# Seconds (with fractions) from one EPOCHREALTIME to another.
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

# Sleeps until SECONDS after the EPOCHREALTIME BEGAN.
sleep_until() {
  sleep "$(awk -v t="$(($2))" -v a="$1" -v n="$EPOCHREALTIME" 'BEGIN { d = a + t - n; printf "%.3f", (d > 0 ? d : 0) }')"
}

# --- the client ---------------------------------------------------------------------------

# Asks for the scenario's report as NAME: the answer goes into
# answers/NAME, the line "NAME SENT CURL_EXIT STATUS SECONDS" (SENT an
# EPOCHREALTIME) into the scenario's records.
probe() {
  local name="$1" folder="$answers/$1" sent result code
  mkdir -p "$folder"
  printf '%s\n' "$report" >"$folder/request"
  sent="$EPOCHREALTIME"
  curl -sS --max-time "$max_time" -D "$folder/headers" -o "$folder/body" -w '%{http_code} %{time_total}' \
    "$E2E_URL$report" >"$folder/result" 2>"$folder/curl.log" && code=0 || code=$?
  result="$(cat "$folder/result")"
  [[ "$result" =~ ^[0-9]{3}\ [0-9.]+$ ]] || result="000 $(seconds_between "$sent" "$EPOCHREALTIME")"
  echo "$name $sent $code $result" >>"$records"
}

# The status of the answer to NAME.
status_of() { awk -v name="$1" '$1 == name { print $4 }' "$records"; }

# What is wrong with one answer during or after the stall; empty for
# nothing.
fault_of() {
  local name="$1" code="$2" status="$3" seconds="$4" folder="$answers/$1"
  case "$code" in
    0) ;;
    28) echo "no answer within $max_time s" && return ;;
    *) echo "no answer: $(tr -d '\r\n' <"$folder/curl.log")" && return ;;
  esac
  E2E_HEADERS="$folder/headers"
  E2E_BODY="$folder/body"
  ! LC_ALL=C grep -qF -- "$E2E_SECRET" "$E2E_HEADERS" "$E2E_BODY" || echo "the database password is in the answer"
  awk -v s="$seconds" -v l="$answer_limit" 'BEGIN { exit !(s > l) }' && echo "answered after more than $answer_limit s"
  case "$status" in
    200)
      e2e_whole_report || echo "200 without a complete report"
      ;;
    500)
      LC_ALL=C grep -qF -- "$deadline_text" "$E2E_BODY" || echo "500 without the deadline's page"
      if awk -v s="$seconds" -v l="$((request_timeout + deadline_lateness))" 'BEGIN { exit !(s > l) }'; then
        echo "the deadline's 500 came more than $deadline_lateness s after the time limit"
      fi
      ;;
    503) [ -n "$(e2e_header Retry-After)" ] || echo "503 without Retry-After" ;;
    *) echo "status $status is not the service's" ;;
  esac
}

# --- a stall ------------------------------------------------------------------------------

faults=()

# Runs the scenario NAME: asks for REPORT before, while STALL SECONDS long
# (the commands STALL and RELEASE begin and end it; RELEASE returns once the
# database answers again), and after, until a 200; prints the table of the
# requests and keeps it in kept/NAME/requests.txt.
run_stall() {
  local scenario="$1" seconds="$2" stall="$3" release="$4" began ended released k name sent code status taken
  local fault stalled=0 recovered="" table longest=0 pool_before first_taken limit
  scenario="$server-$scenario"
  local -A answered=()
  report="$5"
  records="$E2E_DIR/kept/$scenario/records"
  answers="$E2E_DIR/kept/$scenario/answers"
  table="$E2E_DIR/kept/$scenario/requests.txt"
  mkdir -p "$answers"
  : >"$records"

  echo "# $scenario: the database stalls for $seconds s"
  for k in 1 2 3; do
    probe "before-$k"
    [ "$(status_of "before-$k")" = 200 ] || faults+=("$scenario: before the stall, before-$k was not answered 200")
  done
  pool >"$E2E_DIR/kept/$scenario/processes" || true
  pool_before="$(pool)"

  "$stall"
  began="$EPOCHREALTIME"
  for k in $(seq -w 1 10); do
    probe "burst-$k" &
    probes+=($!)
  done
  for ((k = 1; k * 2 < seconds; k++)); do
    sleep_until "$began" $((k * 2))
    probe "$(printf 'tick-%02d' "$k")" &
    probes+=($!)
    pool >>"$E2E_DIR/kept/$scenario/processes" || true
  done
  sleep_until "$began" "$seconds"
  ended="$EPOCHREALTIME"
  "$release"
  released="$EPOCHREALTIME"

  for ((k = 1; k <= 40; k++)); do
    name="$(printf 'after-%02d' "$k")"
    probe "$name"
    [ "$(status_of "$name")" != 200 ] || break
    awk -v a="$released" -v n="$EPOCHREALTIME" 'BEGIN { exit !(n - a < 30) }' || break
    sleep 1
  done
  wait "${probes[@]}" || true
  probes=()

  {
    printf '%-9s %6s %6s %7s  %s\n' request sent status seconds fault
    while read -r name sent code status taken; do
      fault="$(fault_of "$name" "$code" "$status" "$taken" | paste -sd ';' | sed 's/;/; /g')"
      [[ "$name" != before-* ]] || fault=""
      printf '%-9s %6s %6s %7.1f  %s\n' "$name" "$(seconds_between "$began" "$sent")" "$status" "$taken" "${fault:-ok}"
      [ -z "$fault" ] || faults+=("$scenario: $name sent at $(seconds_between "$began" "$sent") s: $fault")
      if [[ "$name" == burst-* || "$name" == tick-* ]]; then
        [ "$status" = 200 ] || stalled=1
        answered[$status]=$((${answered[$status]:-0} + 1))
        longest="$(awk -v a="$longest" -v b="$taken" 'BEGIN { print (b > a ? b : a) }')"
      fi
      if [[ -z "$recovered" && "$name" == after-* && "$status" = 200 ]]; then
        recovered="$(awk -v a="$released" -v s="$sent" -v t="$taken" 'BEGIN { printf "%.1f", s + t - a }')"
      fi
    done < <(sort -k2,2n "$records")
    echo "during the stall: $(for status in "${!answered[@]}"; do echo "${answered[$status]} x $status"; done |
      sort -k3 | paste -sd ',' | sed 's/,/, /g') (000: no answer); the longest took $(printf '%.1f' "$longest") s"
    echo "the stall ended at $(seconds_between "$began" "$ended") s; the database answered again at" \
      "$(seconds_between "$began" "$released") s; first 200 after that: ${recovered:-none} s later"
    echo "FastCGI processes seen: $(sort -u "$E2E_DIR/kept/$scenario/processes" | wc -l) (2 at the start)"
  } >"$table"
  cat "$table"
  [ "$(pool)" = "$pool_before" ] || faults+=("$scenario: the FastCGI processes changed: $(paste -sd ' ' <<<"$pool_before") at the start, $(pool | paste -sd ' ') at the end")
  [ "$stalled" = 1 ] || faults+=("$scenario: every request during the stall was answered 200: the database did not stall")
  first_taken="$(awk '$1 == "before-1" { print $5 }' "$records")"
  limit="$(awk -v l="$recovery_limit" -v f="${first_taken:-0}" 'BEGIN { printf "%.1f", l + f }')"
  if [ -z "$recovered" ]; then
    faults+=("$scenario: no 200 after the database answered again")
  elif awk -v r="$recovered" -v l="$limit" 'BEGIN { exit !(r > l) }'; then
    faults+=("$scenario: the first 200 came $recovered s after the database answered again, not within" \
      "$recovery_limit s and the $first_taken s of the first request before the stall")
  fi
}
