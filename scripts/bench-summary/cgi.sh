# shellcheck shell=bash
# shellcheck disable=SC2154 # the settings, the copies and the server are bench-summary.sh's
# Sourced by bench-summary.sh: CGI, the small report's time above the
# trivial request's on each copy. Fills cgi_rows.

# CGI: one request at a time, the four (each copy's trivial and small
# request) one after the other in each of CGI_ROUNDS rounds, the order
# rotated: a CGI answer's time varies from one to the next far more than
# the difference measured, so each takes the median of many.
kinds=(statements-trivial statements-small summary-trivial summary-small)
echo "== CGI"
for engine in sqlite pg; do
  declare -A seconds=()
  for round in $(seq 1 "$cgi_rounds"); do
    shift_by=$(((round - 1) % 4))
    for kind in "${kinds[@]:$shift_by}" "${kinds[@]:0:$shift_by}"; do
      written="$(curl -sS --max-time "$max_time" -o "$work/answers/cgi-$engine-$kind" -w '%{http_code} %{time_total}' \
        "$base/${engine}_${kind%-*}/wsxmldorvik/T?$(query_of "${kind#*-}")")"
      [ "${written%% *}" = 200 ] || fail "CGI $engine $kind answered ${written%% *}"
      seconds[$kind]+=" ${written#* }"
    done
  done
  declare -A above=()
  for way in statements summary; do
    # shellcheck disable=SC2086 # the rounds' figures, one a word
    above[$way]="$(awk -v t="$(median ${seconds[$way-trivial]})" -v s="$(median ${seconds[$way-small]})" \
      'BEGIN { printf "%.1f", 1000 * (s - t) }')"
  done
  # shellcheck disable=SC2086 # the rounds' figures, one a word
  cgi_rows+=("| $engine | $(awk -v s="$(median ${seconds[statements-trivial]})" 'BEGIN { printf "%.1f", 1000 * s }') | ${above[statements]} | ${above[summary]} | $(ratio "${above[statements]}" "${above[summary]}")x |")
  echo "${cgi_rows[-1]}"
  unset seconds above
done
