# shellcheck shell=bash
# shellcheck disable=SC2034 # the lists are read by the sourcing scripts
# Debian packages the service needs, and a function that installs the
# missing ones. Sourced by the scripts of this folder.

# To build and run the service on its SQLite demo database. Every build
# needs libfcgi-dev (the persistent mode, FastCGI), and the program links
# libfcgi0ldbl in CGI mode too. The guide's build line (docs/deploy.md) names
# the -dev packages of this list but libsqlite3-dev, which only the demo
# database generator and the tests need (tests/e2e/install_test.sh checks).
RUN_PACKAGES=(g++ cmake make unixodbc unixodbc-dev libsqliteodbc sqlite3 libsqlite3-dev libfcgi-dev libfcgi0ldbl
  lighttpd curl)
# Everything the tests use besides; clang and its runtime libraries
# (libFuzzer, the sanitizers) build the fuzz targets; the browser tests drive
# Debian's chromium (with Node.js, see install_node_if_missing) and a font
# for its screenshots; the password scan reads ctest's test list with jq;
# the FastCGI tests send requests with cgi-fcgi (libfcgi-bin), start the
# service for nginx with spawn-fcgi, and give lighttpd the guide's mod_magnet
# (lighttpd-modules-lua); the package test builds the Debian package
# (dpkg-dev), checks it with lintian, checks its systemd units with
# systemd-analyze and starts the service on a socket with
# systemd-socket-activate (systemd); the systemd test makes a Debian 12
# root with debootstrap and boots it with systemd-nspawn
# (systemd-container); the FastCGI test checks /metrics with promtool
# (prometheus); the lint test checks every shell script with shellcheck.
TEST_PACKAGES=("${RUN_PACKAGES[@]}" googletest libgtest-dev libgmock-dev libxml2-utils postgresql odbc-postgresql apache2
  nginx fcgiwrap clang libclang-rt-14-dev chromium fonts-dejavu-core jq libfcgi-bin spawn-fcgi lighttpd-modules-lua
  dpkg-dev systemd lintian debootstrap systemd-container prometheus shellcheck)
# What the Debian package (scripts/package.sh) is built with besides:
# dpkg-shlibdeps (dpkg-dev) computes its dependencies, dpkg-buildflags
# (dpkg-dev) gives Debian's hardening flags; RUN_PACKAGES has
# libsqlite3-dev for the demo database generator it ships.
PACKAGE_PACKAGES=("${RUN_PACKAGES[@]}" dpkg-dev)
# What the benchmarks use besides: Google Benchmark, GNU time for peak
# memory, valgrind for instruction counts, the PostgreSQL server and driver.
BENCH_PACKAGES=("${RUN_PACKAGES[@]}" libbenchmark-dev time valgrind postgresql odbc-postgresql)
# What the load and fault measurements (scripts/load.sh) use besides; nginx,
# spawn-fcgi and lighttpd's mod_magnet serve its overload of the persistent mode.
LOAD_PACKAGES=("${RUN_PACKAGES[@]}" wrk postgresql odbc-postgresql nginx spawn-fcgi lighttpd-modules-lua)

# Installs those of the given packages that are not installed. Needs root;
# without it, names what is missing and fails.
install_missing_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them (sudo apt-get install ${missing[*]}) or run this script as root." >&2
    return 1
  fi
  echo "== installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Node.js and npm, which install the report viewer's chart library and the
# browser tests' driver (package-lock.json). Debian's packages nodejs and npm
# give them when the node or npm command is missing; a Node.js that brings
# its own npm (NodeSource's, which conflicts with Debian's npm) is used as it
# is.
install_node_if_missing() {
  command -v node >/dev/null && command -v npm >/dev/null && return 0
  install_missing_packages nodejs npm
}

# Installs the npm packages that package-lock.json pins into node_modules/ of
# the folder ROOT; further arguments go to npm ci (--omit=dev: the viewer's
# library alone).
install_node_modules() {
  local root="$1"
  shift
  echo "== npm ci${*:+ $*}"
  (cd "$root" && npm ci --no-audit --no-fund "$@")
}
