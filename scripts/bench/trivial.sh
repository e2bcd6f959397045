# shellcheck shell=bash
# shellcheck disable=SC2154 # the settings, the data sources and the helpers are bench.sh's
# Sourced by bench.sh, the part trivial: a trivial request against the floor
# program connecting and running select 1, and running the trivial request's
# statements.

say "" "## A trivial request against connecting and one select" ""
say "The trivial request against the floor program connecting and running \`select 1\`, and running the"
say "statements the service ran for that request; medians of $runs interleaved rounds."
say "" "| engine | service ms | floor select 1 ms | floor, same statements ms | service/select 1 | service/same statements | statements |"
say "|---|---|---|---|---|---|---|"
for engine in "${engines[@]}"; do
  echo "== trivial: $engine"
  statements="$(statements_file "$engine" trivial)"
  floor_of "$engine"
  for ((round = 0; round < runs; ++round)); do
    for ((turn = 0; turn < 3; ++turn)); do
      case $(((round + turn) % 3)) in
        0) run_service "$engine-trivial" "$engine" "${request_of[trivial]}" ;;
        1)
          timed "${floor[@]}" --select1
          record "select1-$engine"
          ;;
        2)
          timed "${floor[@]}" --statements "$statements"
          record "floor-$engine-trivial"
          read -r _ count _ <"$work/stdout"
          ;;
      esac
    done
  done
  service_ms="$(median "${seconds_of[$engine-trivial]}")"
  select_ms="$(median "${seconds_of[select1-$engine]}")"
  floor_ms="$(median "${seconds_of[floor-$engine-trivial]}")"
  say "| $engine | $(ms "$service_ms") | $(ms "$select_ms") | $(ms "$floor_ms") | $(ratio "$service_ms" "$select_ms") | $(ratio "$service_ms" "$floor_ms") | $count |"
done
