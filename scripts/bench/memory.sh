# shellcheck shell=bash
# shellcheck disable=SC2154 # the settings, the data sources and the helpers are bench.sh's
# Sourced by bench.sh, the part memory: peak memory of each report against its
# answer's size, beside the floor program's peak and the trivial request's.

say "" "## Peak memory against the answer" ""
say "Peak resident memory (median of $runs runs) of the service and of the floor program for the same"
say "statements; base: the service's peak for the trivial request. The service's own part is its peak less"
say "the floor program's, which holds what the driver keeps; goal: the service's peak at most 2x the answer"
say "plus the fixed base, that is (peak - base) / answer at most 2."
say "" "| engine | report | answer KiB | service peak MiB | floor peak MiB | base MiB | (service - floor) / answer | (service - base) / answer |"
say "|---|---|---|---|---|---|---|---|"
for engine in "${engines[@]}"; do
  service_samples "$engine-trivial" "$engine" trivial
  base="$(median "${peak_of[$engine-trivial]}")"
  for report in "${reports[@]}" tonnage-8y container-8y; do
    echo "== memory: $engine $report"
    service_samples "$engine-$report" "$engine" "$report"
    statements="$(statements_file "$engine" "$report")"
    read -ra have <<<"${peak_of[floor-$engine-$report]:-}"
    floor_of "$engine"
    for ((i = ${#have[@]}; i < runs; ++i)); do
      timed "${floor[@]}" --statements "$statements"
      record "floor-$engine-$report"
    done
    k="$(median "${peak_of[$engine-$report]}")"
    f="$(median "${peak_of[floor-$engine-$report]}")"
    bytes="${bytes_of[$engine-$report]}"
    say "| $engine | $report | $(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1024 }') | $(mib "$k") | $(mib "$f") | $(mib "$base") | $(per_answer "$k" "$f" "$bytes") | $(per_answer "$k" "$base" "$bytes") |"
  done
done
