# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154 # the settings, the server and the single runs are load.sh's, and it reads fault_rows
# Sourced by load.sh after the load: the faults of PostgreSQL (stopped in
# the middle of a report, frozen during one, stopped and restarted under a
# stream of requests), each tallied into a row of fault_rows, breaches of
# the rules added to faults. Stops lighttpd at the end.

fault_rows=()
# Tallies answer lines "name status kind seconds" of FILE into one row of
# the faults table, and notes every answer that breaks the rules.
tally() {
  local fault="$1" file="$2" name status kind seconds
  local total=0 complete=0 refusal=0 partial=0 unclear=0 none=0 longest=0
  while read -r name status kind seconds; do
    total=$((total + 1))
    case "$kind" in
      complete) complete=$((complete + 1)) ;;
      refusal) refusal=$((refusal + 1)) ;;
      partial) partial=$((partial + 1)) ;;
      unclear) unclear=$((unclear + 1)) ;;
      *) none=$((none + 1)) ;;
    esac
    [ "$kind" = complete ] || [ "$kind" = refusal ] || faults+=("$fault: $name answered $kind (status $status after $seconds s)")
    longest="$(awk -v a="$longest" -v b="$seconds" 'BEGIN { print (b > a ? b : a) }')"
  done <"$file"
  [ "$total" -gt 0 ] || faults+=("$fault: no answer was recorded")
  fault_rows+=("| $fault | $total | $complete | $refusal | $partial | $unclear | $none | $(printf '%.2f' "$longest") |")
  echo "${fault_rows[-1]}"
}

# Fetches URL as NAME and appends its line "name status kind seconds" to FILE.
fetch_into() {
  local url="$1" name="$2" file="$3" status seconds code
  read -r status seconds code <<<"$(fetch "$url" "$name")"
  echo "$name $status $(classify "$name" "$status" "$code") $seconds" >>"$file"
}

# Seconds to wait after a yearly PostgreSQL report began, to be in its
# middle.
mid_report="$(awk -v s="${single_seconds[pg-yearly]}" 'BEGIN { w = s * 0.4; printf "%.2f", (w < 0.3 ? 0.3 : w) }')"

# After each fault PostgreSQL answers again: a small report is complete.
answers_again() {
  local fault="$1" status seconds code
  read -r status seconds code <<<"$(fetch "$(url_of pg small)" "$fault-after")"
  [ "$(classify "$fault-after" "$status" "$code")" = complete ] ||
    faults+=("$fault: PostgreSQL did not answer again afterwards (status $status)")
}

echo "== fault: PostgreSQL stopped in the middle of a yearly report"
: >"$work/fault-stop.txt"
fetch_into "$(url_of pg yearly)" fault-stop "$work/fault-stop.txt" &
job=$!
background+=("$job")
sleep "$mid_report"
pg_ctl_do stop
wait_job "$job"
pg_ctl_do restart
tally "PostgreSQL stopped (fast) mid-report" "$work/fault-stop.txt"
answers_again fault-stop

echo "== fault: PostgreSQL frozen for $freeze s during a yearly report"
: >"$work/fault-freeze.txt"
fetch_into "$(url_of pg yearly)" fault-freeze "$work/fault-freeze.txt" &
job=$!
background+=("$job")
sleep "$mid_report"
postmaster="$(head -n 1 "$pg_data/cluster/postmaster.pid")"
mapfile -t frozen < <(echo "$postmaster"; pgrep -P "$postmaster")
kill -STOP "${frozen[@]}"
sleep "$freeze"
kill -CONT "${frozen[@]}"
frozen=()
wait_job "$job"
tally "PostgreSQL frozen ${freeze} s mid-report" "$work/fault-freeze.txt"
answers_again fault-freeze

echo "== fault: PostgreSQL stopped and restarted under a stream of requests (${stream_seconds} s)"
: >"$work/fault-stream.txt"
# Requests one report after the other until the stream's end (200 at most).
stream_worker() {
  local report="$1" end="$2" n=0
  while [ "$n" -lt 200 ] && [ "$(date +%s)" -lt "$end" ]; do
    n=$((n + 1))
    fetch_into "$(url_of pg "$report")" "stream-$report-$n" "$work/fault-stream.txt"
  done
}
end=$(($(date +%s) + stream_seconds))
workers=()
for report in "${reports[@]}"; do
  stream_worker "$report" "$end" &
  workers+=($!)
  background+=($!)
done
sleep "$stream_stop_at"
pg_ctl_do stop
sleep "$((stream_start_at - stream_stop_at))"
pg_ctl_do restart
for job in "${workers[@]}"; do
  wait_job "$job"
done
tally "PostgreSQL stopped at ${stream_stop_at} s, restarted at ${stream_start_at} s, stream of 2 workers" \
  "$work/fault-stream.txt"
answers_again fault-stream

wait_for_cgi
stop_lighttpd
