# shellcheck shell=bash
# shellcheck disable=SC2154 # the settings, the data sources and the helpers are bench.sh's
# Sourced by bench.sh, the part summary: the opening balance from the summary
# against the statements (scripts/bench-summary.sh).

echo "== the opening balance from the summary against the statements (scripts/bench-summary.sh)"
bash "$here/bench-summary.sh"
