# shellcheck shell=bash
# shellcheck disable=SC2154 # the settings, the copies and the server are bench-summary.sh's
# Sourced by bench-summary.sh: the writer's cost of the triggers, inserts
# per second into each copy, one a transaction and all in one. Fills
# write_rows.

echo "== the writer's cost of the triggers"
# Seconds a command took.
timed() {
  local begun
  begun="$(date +%s.%N)"
  "$@" >/dev/null
  awk -v a="$begun" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }'
}
inserts() {
  local count="$1" wrapped="$2" i
  [ "$wrapped" = no ] || echo "begin;"
  for i in $(seq 1 "$count"); do
    printf "insert into toneladasidx values (%s, '2025%02d15', 'ENT', 'I', 1, %d);\n" "$depo" $((i % 12 + 1)) $((i * 10))
  done
  [ "$wrapped" = no ] || echo "commit;"
}
inserts "$single" no >"$work/single.sql"
inserts "$batch" yes >"$work/batch.sql"
for engine in sqlite pg; do
  for kind in single batch; do
    count="$single"
    [ "$kind" = single ] || count="$batch"
    declare -A per_second=()
    cost=()
    for run in $(seq 1 "$runs"); do
      alternate "$run" statements summary
      declare -A this=()
      for way in "${order[@]}"; do
        if [ "$engine" = sqlite ]; then
          spent="$(timed sqlite3 -batch "$work/$way.db" <"$work/$kind.sql")"
        else
          database=dorvik
          [ "$way" = summary ] || database=dorvik_statements
          spent="$(timed measuring_psql "$database" -f "$work/$kind.sql")"
        fi
        this[$way]="$(awk -v n="$count" -v s="$spent" 'BEGIN { printf "%.0f", n / s }')"
        per_second[$way]+=" ${this[$way]}"
      done
      cost+=("$(ratio "${this[statements]}" "${this[summary]}")")
      unset this
    done
    # shellcheck disable=SC2086 # the runs' figures, one a word
    write_rows+=("| $engine | $kind ($count rows) | $(median ${per_second[statements]}) | $(median ${per_second[summary]}) | $(median "${cost[@]}")x |")
    echo "${write_rows[-1]}"
    unset per_second
  done
done
