# shellcheck shell=bash
# shellcheck disable=SC2154 # the settings, the data sources and the helpers are bench.sh's
# Sourced by bench.sh, the part callgrind: instruction counts (valgrind) of
# the service and the floor program, the service's by object file, and on
# PostgreSQL the server's CPU time against the client's.

# Instructions of a callgrind profile, in total and by object file
# ("Ir object" lines, largest first).
instructions() { awk '/^summary:/ { print $2 }' "$1"; }
by_object() { awk -f "$here/bench/objects.awk" "$1" | sort -rn; }
# CPU seconds the PostgreSQL server spent in backends that have ended
# (the postmaster's children), and in the postmaster.
server_cpu() {
  awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.2f", ($12 + $13 + $14 + $15) / hz }' \
    "/proc/$postmaster/stat"
}

# The tonnage report by month over two years: every deposit, 24 periods, a
# third of the rows of the six years, which keeps valgrind's runs short.
report=tonnage-2y
say "" "## Instruction counts (callgrind), $report" ""
say "The service and the floor program running the same statements under valgrind --tool=callgrind; the"
say "service's instructions by object file (share of its total). The SQLite engine runs inside the process;"
say "PostgreSQL's runs in the server, so there the table holds the client side only, and the server's CPU time"
say "against the client's (user + system, median of $runs runs without valgrind) gives the engine's share."
say "" "| engine | service instructions | floor instructions | service/floor |"
say "|---|---|---|---|"
objects=()
for engine in "${engines[@]}"; do
  echo "== callgrind: $engine $report"
  statements="$(statements_file "$engine" "$report")"
  # valgrind runs the service tens of times slower than it runs: its time
  # limits are raised out of the way.
  cgi_of "$engine" "${request_of[$report]%% *}" "${request_of[$report]#* }" WSXML_REQUEST_TIMEOUT=3600 \
    WSXML_STATEMENT_TIMEOUT=3600
  "${cgi[@]}" valgrind --tool=callgrind --callgrind-out-file="$work/callgrind/service-$engine.out" \
    "$WSXML_SERVICE" >"$work/stdout" 2>"$work/callgrind/service-$engine.log"
  check_answer "the service under callgrind on $engine"
  floor_of "$engine"
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind/floor-$engine.out" \
    "${floor[@]}" --statements "$statements" \
    >/dev/null 2>"$work/callgrind/floor-$engine.log" || fail "the floor program failed under callgrind"
  service_ir="$(instructions "$work/callgrind/service-$engine.out")"
  floor_ir="$(instructions "$work/callgrind/floor-$engine.out")"
  say "| $engine | $service_ir | $floor_ir | $(ratio "$service_ir" "$floor_ir") |"
  objects+=("$engine")
done
for engine in "${objects[@]}"; do
  service_ir="$(instructions "$work/callgrind/service-$engine.out")"
  say "" "The service's instructions on $engine by object file:" ""
  say "| object | instructions | share |" "|---|---|---|"
  while read -r ir object; do
    say "| $object | $ir | $(awk -v a="$ir" -v b="$service_ir" 'BEGIN { printf "%.1f%%", 100 * a / b }') |"
  done < <(by_object "$work/callgrind/service-$engine.out" | head -n 8)
done
if listed postgresql "${engines[@]}"; then
  say "" "CPU time on PostgreSQL, $report (median of $runs interleaved runs):" ""
  say "| program | client CPU s | server CPU s | server share |" "|---|---|---|---|"
  statements="$(statements_file postgresql "$report")"
  cgi_of postgresql "${request_of[$report]%% *}" "${request_of[$report]#* }"
  floor_of postgresql
  declare -A client_cpu=() server_cpus=()
  for ((round = 0; round < runs; ++round)); do
    for program in service floor; do
      before="$(server_cpu)"
      if [ "$program" = service ]; then
        /usr/bin/time -f '%U %S' -o "$work/cpu" "${cgi[@]}" "$WSXML_SERVICE" >/dev/null
      else
        /usr/bin/time -f '%U %S' -o "$work/cpu" "${floor[@]}" --statements "$statements" >/dev/null
      fi
      # The backend has ended once the server counts its time.
      sleep 0.3
      after="$(server_cpu)"
      client_cpu[$program]+="$(awk '{ print $1 + $2 }' "$work/cpu") "
      server_cpus[$program]+="$(awk -v a="$before" -v b="$after" 'BEGIN { print b - a }') "
    done
  done
  for program in service floor; do
    c="$(median "${client_cpu[$program]}")"
    s="$(median "${server_cpus[$program]}")"
    say "| $program | $c | $s | $(awk -v c="$c" -v s="$s" 'BEGIN { printf "%.0f%%", (c + s > 0 ? 100 * s / (c + s) : 0) }') |"
  done
fi
