# shellcheck shell=bash
# Sourced by the tests that boot a Debian 12 root under systemd-nspawn.
# The root is made once per machine with debootstrap, from the Debian mirror
# apt is configured with, and kept outside the source tree; each test boots
# a throwaway copy of it (--ephemeral), so the kept root stays as made.

# The packages the kept root holds besides Debian's required ones: systemd
# as PID 1, nginx and curl for the requests, what the service's package
# depends on and its SQLite driver, and the sanitizers' runtime libraries
# for a package of a sanitized build, so that a test needs no network once
# the root is made.
NSPAWN_ROOT_PACKAGES=(systemd systemd-sysv dbus nginx-light curl procps unixodbc libodbc2 libsqliteodbc sqlite3
  libfcgi0ldbl libasan8 libubsan1)
NSPAWN_CACHE="${WSXML_NSPAWN_CACHE:-/var/cache/wsxmldorvik-test}"
NSPAWN_ROOT="$NSPAWN_CACHE/bookworm-root"

# nspawn_mirror: the first Debian mirror of apt's sources (deb822 or
# one-line form); fails when apt has none.
nspawn_mirror() {
  local uri
  uri="$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i ~ /\/debian\/?$/) { print $i; exit } }')"
  [ -n "$uri" ] || uri="$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /\/debian\/?$/) { print $i; exit } }')"
  [ -n "$uri" ] && echo "$uri"
}

# nspawn_make_root LOG: makes the kept root unless it is there with the
# packages of NSPAWN_ROOT_PACKAGES; debootstrap's output goes to LOG.
nspawn_make_root() {
  local log="$1" stamp="$NSPAWN_ROOT.packages"
  if [ -x "$NSPAWN_ROOT/lib/systemd/systemd" ] && [ "$(cat "$stamp" 2>/dev/null)" = "${NSPAWN_ROOT_PACKAGES[*]}" ]; then
    return 0
  fi
  rm -rf "$NSPAWN_ROOT" "$NSPAWN_ROOT.new" "$stamp"
  mkdir -p "$NSPAWN_CACHE"
  local packages mirror
  packages="$(IFS=,; echo "${NSPAWN_ROOT_PACKAGES[*]}")"
  if ! mirror="$(nspawn_mirror)"; then
    echo "apt's sources name no Debian mirror" >"$log"
    return 1
  fi
  debootstrap --variant=minbase --include="$packages" bookworm "$NSPAWN_ROOT.new" "$mirror" >"$log" 2>&1 ||
    return 1
  mv "$NSPAWN_ROOT.new" "$NSPAWN_ROOT"
  echo "${NSPAWN_ROOT_PACKAGES[*]}" >"$stamp"
}
