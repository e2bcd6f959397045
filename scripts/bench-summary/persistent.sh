# shellcheck shell=bash
# shellcheck disable=SC2154 # the settings, the copies and the server are bench-summary.sh's
# Sourced by bench-summary.sh: the persistent mode, wrk on each copy, the
# two one after the other, the order alternating; the small report also
# while a writer commits to each copy. Fills rows.

# "requests p50_ms p99_ms" of one wrk run; fails unless every answer was a
# 200.
measure() {
  local url="$1" name="$2" connections="$3"
  declare -A figure=()
  wrk_run "$name" "$url" "$connections" "$max_time"
  wrk_all_200 "$name"
  echo "$(wrk_rate) ${figure[p50_ms]} ${figure[p99_ms]}"
}

# A writer that commits one movement of the small report's deposit, dated
# before its range, every 100 ms to one copy, until stop_writers: the loop
# ends, and with its end of the pipe the client.
start_writer() {
  local source="$1" statement
  statement="insert into toneladasidx values ($depo, '20231215', 'ENT', 'I', 1, 1000);"
  rm -f "$work/stop-writers"
  if [[ "$source" == sqlite_* ]]; then
    { echo ".timeout 10000"; while [ ! -e "$work/stop-writers" ]; do echo "$statement"; sleep 0.1; done; } |
      sqlite3 -batch "$work/${source#sqlite_}.db" >/dev/null 2>>"$work/writer.log" &
  else
    local database=dorvik
    [ "$source" = pg_summary ] || database=dorvik_statements
    { while [ ! -e "$work/stop-writers" ]; do echo "$statement"; sleep 0.1; done; } |
      measuring_psql "$database" >/dev/null 2>>"$work/writer.log" &
  fi
  writers+=("$!")
}
stop_writers() {
  local pid
  touch "$work/stop-writers"
  for pid in "${writers[@]}"; do wait "$pid" 2>/dev/null || true; done
  writers=()
}

echo "== the persistent mode"
for engine in sqlite pg; do
  for request in trivial small small-writer two-years; do
    query="$(query_of "${request%-writer}")"
    [ "$request" != small-writer ] || { start_writer "${engine}_statements" && start_writer "${engine}_summary"; }
    for connections in "${concurrency[@]}"; do
      declare -A rps=() p50=() p99=()
      speedup=() p50_ratio=() p99_ratio=()
      for run in $(seq 1 "$runs"); do
        alternate "$run" statements summary
        echo "-- $engine, $request, $connections connections, run $run of $runs: ${order[*]}"
        declare -A this=()
        for way in "${order[@]}"; do
          read -r r a b <<<"$(measure "$base/${engine}_$way-fcgi/wsxmldorvik/T?$query" "$engine-$way-$request-$connections-$run" "$connections")"
          this[$way-rps]="$r" this[$way-p50]="$a" this[$way-p99]="$b"
          rps[$way]+=" $r" p50[$way]+=" $a" p99[$way]+=" $b"
        done
        speedup+=("$(ratio "${this[summary-rps]}" "${this[statements-rps]}")")
        p50_ratio+=("$(ratio "${this[statements-p50]}" "${this[summary-p50]}")")
        p99_ratio+=("$(ratio "${this[statements-p99]}" "${this[summary-p99]}")")
        unset this
      done
      # shellcheck disable=SC2086 # the runs' figures, one a word
      rows+=("| $engine | $request | $connections | $(median ${rps[statements]}) | $(median ${p50[statements]}) | $(median ${p99[statements]}) | $(median ${rps[summary]}) | $(median ${p50[summary]}) | $(median ${p99[summary]}) | $(median "${speedup[@]}")x | $(median "${p50_ratio[@]}")x | $(median "${p99_ratio[@]}")x |")
      echo "${rows[-1]}"
      unset rps p50 p99
    done
    stop_writers
  done
done
