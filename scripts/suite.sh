# shellcheck shell=bash
# The steps of the test command (scripts/test.sh), sourced by it: ROOT is
# the source folder and JOBS the build's parallel jobs. Each answers
# non-zero as soon as one of its steps fails. Their caller tests their
# status, which switches set -e off inside them, so the steps are chained:
# a failed build never goes on to run the tests of an earlier one.

# run_suite BUILD_DIR CMAKE_ARGS...: configures, builds and runs every test.
run_suite() {
  local build_dir="$1"
  shift
  echo "== configure and build: $build_dir" &&
    cmake -S "$ROOT" -B "$build_dir" "$@" &&
    cmake --build "$build_dir" -j"$JOBS" &&
    echo "== tests: $build_dir" &&
    ctest --test-dir "$build_dir" --output-on-failure -j"$JOBS"
}

# The fuzz targets load no ODBC driver, so they need no suppressions, and the
# fast unwinder keeps them fast.
run_fuzz() {
  local build_dir="$ROOT/build-fuzz"
  echo "== configure and build: $build_dir" &&
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWSXML_FUZZ=ON \
      -DWSXML_TESTS=OFF -DWSXML_WERROR=ON &&
    cmake --build "$build_dir" -j"$JOBS" --target wsxml_fuzz_targets &&
    echo "== fuzz tests: $build_dir" &&
    ASAN_OPTIONS="detect_leaks=1" ctest --test-dir "$build_dir" -L fuzz --no-tests=error --output-on-failure -j"$JOBS"
}
