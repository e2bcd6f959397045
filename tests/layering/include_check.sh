#!/usr/bin/env bash
# Compiles a file that includes one header of the service with a layer's
# include path, and checks the outcome: "refused" when the header belongs to
# a layer above (the compiler cannot find it), "allowed" when it belongs to
# the layer or one below (the file compiles).
#   usage: include_check.sh refused|allowed HEADER COMPILER ARGS...
set -euo pipefail

expected="$1" header="$2"
shift 2
output="$(printf '#include "%s"\n' "$header" | "$@" -x c++ -fsyntax-only - 2>&1)" && compiled=1 || compiled=0
case "$expected" in
  refused)
    if [ "$compiled" = 1 ]; then
      echo "not ok - $header was found: the layer may include a header of a layer above it"
      exit 1
    fi
    grep -qF "$header: No such file or directory" <<<"$output" || {
      echo "not ok - the file failed to compile, but not for want of $header:"
      echo "$output"
      exit 1
    }
    echo "ok - $header is not found"
    ;;
  allowed)
    [ "$compiled" = 1 ] || {
      echo "not ok - $header does not compile with the layer's include path:"
      echo "$output"
      exit 1
    }
    echo "ok - $header is found and compiles"
    ;;
esac
