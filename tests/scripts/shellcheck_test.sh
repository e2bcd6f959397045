#!/usr/bin/env bash
# Every shell script of the source tree (the files named *.sh and .ci/run),
# checked by shellcheck with the files they source followed: any finding
# fails the test. Build folders (those holding a CMakeCache.txt), node_modules
# and .git are left out. The scripts checked and the findings are kept in
# the run's artifacts folder (WSXML_TEST_ARTIFACTS) when it is given.
#   usage: shellcheck_test.sh SOURCE_FOLDER
set -euo pipefail

root="$1"
cd "$root"
mapfile -t scripts < <(
  find . \( -name .git -o -name node_modules -o -exec test -e '{}/CMakeCache.txt' \; \) -prune -o \
    -type f -name '*.sh' -print | sed 's#^\./##' | sort
)
[ ! -e .ci/run ] || scripts+=(.ci/run)
[ "${#scripts[@]}" -gt 0 ] || { echo "no shell scripts found under $root" >&2; exit 1; }
kept=/dev/null
if [ -n "${WSXML_TEST_ARTIFACTS:-}" ]; then
  mkdir -p "$WSXML_TEST_ARTIFACTS/shellcheck"
  printf '%s\n' "${scripts[@]}" >"$WSXML_TEST_ARTIFACTS/shellcheck/scripts.txt"
  kept="$WSXML_TEST_ARTIFACTS/shellcheck/findings.txt"
fi
# Paths in "# shellcheck source=" directives are relative to the source folder.
shellcheck --external-sources --severity=style "${scripts[@]}" 2>&1 | tee "$kept"
echo "ok: shellcheck finds nothing"
