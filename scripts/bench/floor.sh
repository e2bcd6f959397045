# shellcheck shell=bash
# shellcheck disable=SC2154 # the settings, the data sources and the helpers are bench.sh's
# Sourced by bench.sh, the part floor: the reports against the floor program
# and the engine's shell running the statements the service ran.

say "" "## Reports against the floor" ""
say "Medians of $runs rounds; in each round the service, the floor program and the shell run one after the other,"
say "starting with a different one each round. Statements and rows: what the floor program ran and fetched."
say "" "| engine | report | service ms | floor ms | shell ms | service/floor | shell/floor | statements | rows |"
say "|---|---|---|---|---|---|---|---|---|"
for engine in "${engines[@]}"; do
  for report in "${reports[@]}"; do
    echo "== floor: $engine $report"
    statements="$(statements_file "$engine" "$report")"
    floor_of "$engine"
    shell_of "$engine"
    for ((round = 0; round < runs; ++round)); do
      for ((turn = 0; turn < 3; ++turn)); do
        case $(((round + turn) % 3)) in
          0) run_service "$engine-$report" "$engine" "${request_of[$report]}" ;;
          1)
            timed "${floor[@]}" --statements "$statements"
            record "floor-$engine-$report"
            read -r _ count _ rows _ <"$work/stdout"
            ;;
          2)
            timed "${shell[@]}" <"$statements"
            record "shell-$engine-$report"
            ;;
        esac
      done
    done
    service_ms="$(median "${seconds_of[$engine-$report]}")"
    floor_ms="$(median "${seconds_of[floor-$engine-$report]}")"
    shell_ms="$(median "${seconds_of[shell-$engine-$report]}")"
    say "| $engine | $report | $(ms "$service_ms") | $(ms "$floor_ms") | $(ms "$shell_ms") | $(ratio "$service_ms" "$floor_ms") | $(ratio "$shell_ms" "$floor_ms") | $count | $rows |"
  done
done
