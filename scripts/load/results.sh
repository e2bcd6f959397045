# shellcheck shell=bash
# shellcheck disable=SC2154 # the settings and the figures are load.sh's
# Sourced by load.sh last: the database password looked for in every answer
# and log, and the summary table, printed and written to load-results.md in
# the output folder. Its status is the script's: non-zero when a check
# failed.

# --- the password ----------------------------------------------------------------------------

password_leaks="$(grep -rlF -f "$work/pg-password" "$work/answers" "$work/lighttpd.log" "$work/cgi-errors.log" \
  2>/dev/null || true)"
[ -z "$password_leaks" ] || faults+=("the database password is in: $password_leaks")
log_lines="$(grep -c 'wsxmldorvik: ' "$work/cgi-errors.log" || true)"

# --- summary ---------------------------------------------------------------------------------

elapsed=$(($(date +%s) - started))
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"
{
  echo "# Load and fault measurements"
  echo
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on this machine: $jobs cores ($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)),"
  echo "program at $(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown), lighttpd CGI on 127.0.0.1,"
  echo "large database: $movements movement rows, $containers containers, $deposits deposits, in SQLite and in"
  echo "PostgreSQL $("$pg_bin/postgres" --version | awk '{ print $3 }'). ${duration} s per wrk run; curl and wrk wait ${max_time} s at most"
  echo "for an answer.${extra_settings[*]:+ CGI settings: ${extra_settings[*]}.} The script took ${elapsed} s; the load"
  echo "average (1, 5, 15 min) was $load_before before it and $load_after after it."
  echo
  echo "Reports: small = \`/T?$(query_of small)\`, yearly = \`/T?$(query_of yearly)\`."
  echo
  echo "## One CGI run, no load"
  echo
  echo "| engine | report | seconds | bytes |"
  echo "|---|---|---|---|"
  for engine in "${engines[@]}"; do
    for report in "${reports[@]}"; do
      echo "| $engine | $report | ${single_seconds[$engine-$report]} | ${single_bytes[$engine-$report]} |"
    done
  done
  echo
  echo "## Load (wrk through lighttpd)"
  echo
  echo "Answered: requests answered within the run; latency of those; statuses: answers by HTTP status;"
  echo "drain: seconds the CGI processes still running when wrk stopped took to end; sampled bodies: two"
  echo "answers fetched with curl during the run, compared with the single run's."
  echo
  echo "| engine | report | connections | answered | answers/s | p50 ms | p99 ms | statuses | wrk timeouts / errors | drain s | sampled bodies |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${load_rows[@]}"
  echo
  echo "## Faults of PostgreSQL"
  echo
  echo "Complete: 200 with the whole document; refusal: 500/503 HTML page; partial: 200 with a cut"
  echo "document; unclear: any other answer; none: no answer within ${max_time} s."
  echo
  echo "| fault | answers | complete | refusal | partial | unclear | none | longest s |"
  echo "|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${fault_rows[@]}"
  echo
  if [ -z "$password_leaks" ]; then
    echo "Lines in the program's error log: $log_lines. The database password is in no answer and no log line."
  else
    echo "Lines in the program's error log: $log_lines. The database password is in some files (see below)."
  fi
  echo
  if [ "${#faults[@]}" -eq 0 ]; then
    echo "Every check passed."
  else
    echo "Checks that failed:"
    echo
    printf -- '- %s\n' "${faults[@]}"
  fi
} >"$out/load-results.md"

echo
cat "$out/load-results.md"
echo
echo "written to $out/load-results.md"
[ "${#faults[@]}" -eq 0 ]
