# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154 # the settings, the server and the single runs are load.sh's; figure is filled by wrk_all_200
# Sourced by load.sh --cgi-vs-fastcgi: the persistent mode against CGI,
# side by side in one run, the trivial request in the persistent mode
# against a static file, and the memory of one FastCGI process; writes
# cgi-vs-fastcgi.md into the output folder.

# Requests per second of one wrk run on URL at CONNECTIONS; fails unless
# every answer was a 200.
requests_per_second() {
  local url="$1" name="$2" connections="$3"
  declare -A figure=()
  wrk_run "$name" "$url" "$connections" "$max_time"
  wrk_all_200 "$name"
  wrk_rate
}

# Resident set (KiB) of the one process of /mem-fcgi: the one listening on
# its socket.
memory_process_kib() {
  local pid
  pid="$(ss -xlpH | grep -F "$work/mem-fcgi.socket" | grep -o 'pid=[0-9]*' | head -n 1 | cut -d= -f2)"
  awk '/^VmRSS:/ { print $2 }' "/proc/${pid:-0}/status" 2>/dev/null || echo 0
}

# A deposit that does not exist: the connection and the statements that
# find nothing, the least a report costs.
trivial="desde=20240101&hasta=20240101&meses=1&depo=999999"
rows=()
# The two ways of serving, in the order of the first run; each run
# starts with the other.
ways=(cgi fastcgi)
site_of() {
  case "$2" in
    cgi) echo "$1" ;;
    *) echo "$1-fcgi" ;;
  esac
}
for engine in "${engines[@]}"; do
  for request in trivial small yearly two-years; do
    query="$trivial"
    [ "$request" = trivial ] || query="$(query_of "$request")"
    # Every way's answer equals a CGI run's but for the timings.
    for way in "${ways[@]}"; do
      site="$(site_of "$engine" "$way")"
      read -r status _ code <<<"$(fetch "$base/$site/wsxmldorvik/T?$query" "check-$site-$request")"
      [ "$status" = 200 ] || fail "$site answered $status to the $request request"
      cmp -s <(untimed "$work/answers/check-$engine-$request.body") \
        <(untimed "$work/answers/check-$site-$request.body") ||
        fail "the $way answer to the $request request on $engine differs from the CGI answer"
    done
    for connections in "${fastcgi_concurrency[@]}"; do
      declare -A figures=()
      fastcgi_per_cgi=()
      for run in $(seq 1 "$runs"); do
        alternate "$run" "${ways[@]}"
        echo "== wrk: $engine, $request request, $connections connections, run $run of $runs: ${order[*]}"
        declare -A this=()
        for way in "${order[@]}"; do
          this[$way]="$(requests_per_second "$base/$(site_of "$engine" "$way")/wsxmldorvik/T?$query" \
            "$way-$engine-$request-$connections-$run" "$connections")"
          [ "$way" != cgi ] || wait_for_cgi
          figures[$way]+=" ${this[$way]}"
        done
        fastcgi_per_cgi+=("$(ratio "${this[fastcgi]}" "${this[cgi]}")")
        unset this
      done
      # shellcheck disable=SC2086 # the runs' figures, one a word
      rows+=("| $engine | $request | $connections | $(median ${figures[cgi]}) | $(median ${figures[fastcgi]}) | $(median "${fastcgi_per_cgi[@]}")x |")
      echo "${rows[-1]}"
      unset figures
    done
  done
done

# The trivial request against a static file of its bytes, which lighttpd
# sends itself: the least any answer through the same server costs.
static_rows=()
cp "$work/answers/check-sqlite-trivial.body" "$work/www/trivial.xml"
for engine in "${engines[@]}"; do
  for connections in "${fastcgi_concurrency[@]}"; do
    static_figures=()
    fastcgi_figures=()
    slower=()
    for run in $(seq 1 "$runs"); do
      alternate "$run" static fastcgi
      echo "== wrk: $engine, trivial request against a static file, $connections connections, run $run of $runs: ${order[*]}"
      declare -A this=()
      for way in "${order[@]}"; do
        url="$base/trivial.xml"
        [ "$way" = static ] || url="$base/$engine-fcgi/wsxmldorvik/T?$trivial"
        this[$way]="$(requests_per_second "$url" "$way-$engine-trivial-$connections-$run" "$connections")"
      done
      static_figures+=("${this[static]}")
      fastcgi_figures+=("${this[fastcgi]}")
      slower+=("$(ratio "${this[static]}" "${this[fastcgi]}")")
      unset this
    done
    static_rows+=("| $engine | $connections | $(median "${static_figures[@]}") | $(median "${fastcgi_figures[@]}") | $(median "${slower[@]}")x |")
    echo "${static_rows[-1]}"
  done
done

echo "== memory of one FastCGI process"
mem_url="$base/mem-fcgi/wsxmldorvik/T"
curl -sS --max-time "$max_time" "$mem_url?$trivial&n=[1-100]" >/dev/null
after_100="$(memory_process_kib)"
curl -sS --max-time "$max_time" -o "$work/answers/mem-yearly.body" "$mem_url?$(query_of yearly)"
after_large="$(memory_process_kib)"
curl -sS --max-time "$max_time" "$mem_url?$trivial&n=[1-10000]" >/dev/null
after_10000="$(memory_process_kib)"
cmp -s <(untimed "$work/answers/mem-yearly.body") <(untimed "$work/single-sqlite-yearly.body") ||
  fail "the yearly report of the measured FastCGI process differs from a CGI run's"
stop_lighttpd
{
  echo "# CGI against FastCGI"
  echo
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on this machine: $jobs cores, program at"
  echo "$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown), lighttpd on 127.0.0.1, the large database."
  echo "wrk at ${fastcgi_concurrency[*]} connections, $runs runs of ${duration} s each; within a run CGI and FastCGI"
  echo "($jobs processes) one after the other, the order alternating from run to run. Requests per second (medians of the runs) and"
  echo "the medians of the runs' ratios. Trivial: \`/T?$trivial\`; small: \`/T?$(query_of small)\`;"
  echo "yearly: \`/T?$(query_of yearly)\`; two years: \`/T?$(query_of two-years)\`."
  echo
  echo "| engine | request | connections | CGI | FastCGI | FastCGI / CGI |"
  echo "|---|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "The trivial request in the persistent mode (FastCGI) against a static file of its bytes"
  echo "through the same lighttpd, alternating within each run: requests per second (medians) and how many times"
  echo "longer the trivial request takes (the median of the runs' ratios)."
  echo
  echo "| engine | connections | static file | FastCGI, trivial | trivial / static |"
  echo "|---|---|---|---|---|"
  printf '%s\n' "${static_rows[@]}"
  echo
  echo "Resident set of one FastCGI process (SQLite): after 100 trivial requests ${after_100} KiB;"
  echo "after a yearly report (${single_bytes[sqlite-yearly]} bytes) ${after_large} KiB; after 10,000 more"
  echo "trivial requests ${after_10000} KiB."
} >"$out/cgi-vs-fastcgi.md"
echo
cat "$out/cgi-vs-fastcgi.md"
