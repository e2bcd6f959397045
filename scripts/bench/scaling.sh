# shellcheck shell=bash
# shellcheck disable=SC2154 # the settings, the data sources and the helpers are bench.sh's
# Sourced by bench.sh, the part scaling: time and peak memory of both reports
# by month over 1, 2, 4 and 8 years, and the ratio per doubling of the range.

say "" "## Scaling with the range" ""
say "Both reports by month over the last 1, 2, 4 and 8 years up to $last_year; each round runs the four ranges one"
say "after the other. Per doubling: time (peak memory) of a range against the range half as long; goal: at most"
say "2.2x the time per 2x the range."
say "" "| engine | report | 1 year ms | 2 years ms | 4 years ms | 8 years ms | 1 to 2 | 2 to 4 | 4 to 8 | peak MiB 1/2/4/8 years |"
say "|---|---|---|---|---|---|---|---|---|---|"
for engine in "${engines[@]}"; do
  for kind in tonnage container; do
    echo "== scaling: $engine $kind"
    for ((round = 0; round < runs; ++round)); do
      for years in 1 2 4 8; do run_service "$engine-$kind-${years}y" "$engine" "${request_of[$kind-${years}y]}"; done
    done
    row="| $engine | $kind |"
    previous_s="" previous_k=""
    steps="" peaks=""
    for years in 1 2 4 8; do
      s="$(median "${seconds_of[$engine-$kind-${years}y]}")"
      k="$(median "${peak_of[$engine-$kind-${years}y]}")"
      row+=" $(ms "$s") |"
      [ -z "$previous_s" ] || steps+=" $(ratio "$s" "$previous_s") ($(ratio "$k" "$previous_k")) |"
      peaks+="${peaks:+ / }$(mib "$k")"
      previous_s="$s" previous_k="$k"
    done
    say "$row$steps $peaks |"
  done
done
