# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154 # the settings and the server are load.sh's, and it reads what is set here
# Sourced by load.sh: the reports' requests, fetching and classifying an
# answer, and one CGI run of each report on each engine, the bodies the
# answers under load are compared with.

reports=(small yearly)
query_of() {
  case "$1" in
    small) echo "desde=20240101&hasta=20240331&meses=3&depo=$depo" ;;
    two-years) echo "desde=20230101&hasta=20241231&meses=1" ;;
    *) echo "desde=20240101&hasta=20241231&meses=1" ;;
  esac
}
url_of() { echo "$base/$1/wsxmldorvik/T?$(query_of "$2")"; }

# Requests URL, waiting LIMIT seconds at most (default max_time); its
# headers and body go to answers/NAME.headers and answers/NAME.body. Prints
# "status seconds curl-exit-code".
fetch() {
  local url="$1" name="$2" limit="${3:-$max_time}" written code=0
  written="$(curl -sS --max-time "$limit" -D "$work/answers/$name.headers" -o "$work/answers/$name.body" \
    -w '%{http_code} %{time_total}' "$url" 2>/dev/null)" || code=$?
  echo "${written:-000 0} $code"
}

header_of() {
  tr -d '\r' <"$work/answers/$1.headers" 2>/dev/null |
    awk -v name="$2" 'index($0, ":") && tolower(substr($0, 1, index($0, ":") - 1)) == tolower(name) {
      value = substr($0, index($0, ":") + 1); sub(/^[ \t]+/, "", value); last = value } END { print last }'
}

# What an answer is:
#   complete  a 200 whose body ends with </xml>CRLF and whose length is its
#             Content-Length
#   partial   a 200 that is not complete
#   refusal   a 500 or 503 whose body is an HTML page with a heading or a
#             paragraph
#   unclear   any other answer
#   none      no answer within curl's --max-time, or no connection
classify() {
  local name="$1" status="$2" code="$3" body="$work/answers/$1.body" length size
  if [ "$status" = 200 ]; then
    length="$(header_of "$name" Content-Length)"
    size="$(wc -c <"$body" 2>/dev/null || echo 0)"
    if [ "$code" = 0 ] && [ "$length" = "$size" ] && cmp -s <(tail -c 8 "$body") <(printf '</xml>\r\n'); then
      echo complete
    else
      echo partial
    fi
  elif [ "$code" != 0 ] || [ "$status" = 000 ]; then
    echo none
  elif [[ "$status" =~ ^50[03]$ ]] && [[ "$(header_of "$name" Content-Type)" == text/html* ]] &&
    grep -qE '<h1>|<p>' "$body"; then
    echo refusal
  else
    echo unclear
  fi
}

# The body of a single CGI run of each report on each engine, and how long
# that run took.
declare -A single_seconds single_bytes
echo "== single runs"
for engine in "${engines[@]}"; do
  mapfile -t settings < <(settings_of "$engine")
  for report in "${reports[@]}"; do
    answer="$work/single-$engine-$report"
    begun="$(date +%s.%N)"
    env -i PATH="$PATH" "${settings[@]}" PATH_INFO=/T QUERY_STRING="$(query_of "$report")" SERVER_PROTOCOL=HTTP/1.1 \
      REQUEST_METHOD=GET GATEWAY_INTERFACE=CGI/1.1 "$WSXML_SERVICE" >"$answer.cgi"
    single_seconds[$engine-$report]="$(awk -v a="$begun" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')"
    head -n 1 "$answer.cgi" | grep -q '^Status: 200' || fail "a single $report report on $engine failed: $(head -c 600 "$answer.cgi")"
    LC_ALL=C sed '1,/^\r$/d' "$answer.cgi" >"$answer.body"
    single_bytes[$engine-$report]="$(wc -c <"$answer.body")"
    echo "$engine $report: ${single_seconds[$engine-$report]} s, ${single_bytes[$engine-$report]} bytes"
  done
done
