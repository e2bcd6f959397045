#!/usr/bin/env bash
# Builds the Debian package of the service: installs what is missing (Debian
# packages, only when run as root; the report viewer's chart library with
# npm ci --omit=dev, without the browser tests' driver), builds (Release,
# with Debian's hardening flags from dpkg-buildflags, and only what the
# package holds: the program and the demo database generator, no tests) in
# build/deb/, and
# runs CPack's DEB generator on that build, which writes
# build/package/wsxmldorvik_<version>_<architecture>.deb. The .deb that was
# there before is kept in build/package/previous/, the copy to go back to.
# Install it with `apt install ./build/package/wsxmldorvik_*.deb`; what then
# runs the service: "Debian package and systemd" in docs/deploy.md.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(dirname "$here")"
build="$ROOT/build/deb"
output="$ROOT/build/package"

# shellcheck source=scripts/packages.sh
source "$here/packages.sh"
install_missing_packages "${PACKAGE_PACKAGES[@]}"
install_node_if_missing
install_node_modules "$ROOT" --omit=dev

# Debian's flags: fortified functions (CPPFLAGS), stack protection, full
# RELRO with immediate binding (hardening=+all adds bindnow). CMake reads
# CXXFLAGS and LDFLAGS, not CPPFLAGS, when it first configures a folder; a
# folder configured with other flags is configured anew.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "CMAKE_CXX_FLAGS:STRING=$cxxflags" "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
CXXFLAGS="$cxxflags" LDFLAGS="$ldflags" cmake -S "$ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DWSXML_TESTS=OFF -DWSXML_DEMODB=ON -DWSXML_BENCHMARKS=OFF
cmake --build "$build" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}"

mkdir -p "$output"
previous=("$output"/*.deb)
if [ -f "${previous[0]}" ]; then
  rm -rf "$output/previous"
  mkdir "$output/previous"
  mv "${previous[@]}" "$output/previous/"
fi
(cd "$build" && cpack -G DEB -B "$output")
rm -rf "$output/_CPack_Packages"
ls "$output"/*.deb
