# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154 # the settings, the server and the single runs are load.sh's, and it reads faults and load_rows
# Sourced by load.sh: the load, wrk at each concurrency on each report and
# engine through lighttpd, with two answers sampled during each run and
# compared with the single run's. Fills load_rows and faults.

faults=()
load_rows=()
# Fetches two answers while wrk runs, a third and two thirds into it.
sample_during_run() {
  local url="$1" name="$2" i
  for i in 1 2; do
    sleep "$(awk -v d="$duration" 'BEGIN { printf "%.2f", d / 3 }')"
    fetch "$url" "$name-$i" >"$work/answers/$name-$i.result"
  done
}

for engine in "${engines[@]}"; do
  for report in "${reports[@]}"; do
    for c in "${concurrency[@]}"; do
      name="load-$engine-$report-c$c"
      url="$(url_of "$engine" "$report")"
      echo "== wrk: $engine, $report report, $c connections, ${duration} s"
      sample_during_run "$url" "$name" &
      sampler=$!
      background+=("$sampler")
      wrk_run "$name" "$url" "$c" "$max_time"
      wait_for_cgi
      wait_job "$sampler"
      declare -A figure=()
      if ! wrk_figures "$name"; then
        faults+=("wrk gave no result for $name: $(tail -n 3 "$work/$name.wrk")")
        unset figure
        continue
      fi
      # Bodies of the sampled answers: equal to the single run's, or what
      # they were instead.
      bodies=""
      for i in 1 2; do
        { read -r status seconds code <"$work/answers/$name-$i.result"; } 2>/dev/null || status=000 seconds=0 code=-1
        kind="$(classify "$name-$i" "$status" "$code")"
        if [ "$kind" = complete ]; then
          if cmp -s <(untimed "$work/answers/$name-$i.body") <(untimed "$work/single-$engine-$report.body"); then
            kind=equal
          else
            kind=differs
            faults+=("the body of $name-$i differs from a single run's")
          fi
        fi
        [ "$kind" != partial ] && [ "$kind" != unclear ] || faults+=("$name-$i: $kind answer, status $status")
        bodies+="${bodies:+, }$kind"
      done
      rps="$(awk -v n="${figure[requests]}" -v s="${figure[seconds]}" 'BEGIN { printf "%.2f", (s > 0 ? n / s : 0) }')"
      p50="${figure[p50_ms]}"
      p99="${figure[p99_ms]}"
      if [ "${figure[requests]}" = 0 ]; then p50="-"; p99="-"; fi
      load_rows+=("| $engine | $report | $c | ${figure[requests]} | $rps | $p50 | $p99 | ${figure[statuses]:--} | ${figure[timeouts]} / ${figure[errors]} | $drained | $bodies |")
      echo "${load_rows[-1]}"
      unset figure
    done
  done
done
