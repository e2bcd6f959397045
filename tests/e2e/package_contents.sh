# shellcheck shell=bash
# shellcheck disable=SC2154 # deb and status are package_test.sh's
# Sourced by package_test.sh once cpack made the package deb: the checks of
# its control fields and of its files. Unpacks it into root (E2E_DIR/root)
# and sets data, its folder under /usr/share, for the checks that follow.

# --- the control fields -------------------------------------------------------------

# FIELD | an extended regular expression that one of its entries must match
fields=(
  "Package | ^wsxmldorvik$"
  "Depends | ^libfcgi0ldbl( |$)"
  "Depends | ^libodbc[0-9]*( |$)"
  "Depends | (^| )systemd( |$)"
  "Recommends | (^| )odbc-postgresql( |$)"
  "Recommends | (^| )libsqliteodbc( |$)"
)
for entry in "${fields[@]}"; do
  field="$(e2e_trim "${entry%%|*}")"
  pattern="$(e2e_trim "${entry#*|}")"
  dpkg-deb -f "$deb" "$field" | tr ',' '\n' | sed 's/^ *//' | grep -Eq -- "$pattern" ||
    e2e_fault "$field ($(dpkg-deb -f "$deb" "$field")) has no entry matching $pattern"
done
dpkg-deb -e "$deb" "$E2E_DIR/control"
[ "$(cat "$E2E_DIR/control/conffiles" 2>/dev/null)" = /etc/wsxmldorvik/wsxmldorvik.conf ] ||
  e2e_fault "the settings file is not the package's one conffile"
for script in postinst prerm postrm; do
  [ -x "$E2E_DIR/control/$script" ] || e2e_fault "no executable maintainer script $script"
done

# --- the files ----------------------------------------------------------------------

root="$E2E_DIR/root"
dpkg-deb -x "$deb" "$root"
data="$root/usr/share/wsxmldorvik"
# PATH | its mode
files=(
  "usr/bin/wsxmldorvik | 755"
  "usr/share/wsxmldorvik/web/index.html | 644"
  "usr/share/wsxmldorvik/web/js/main.js | 644"
  "usr/share/wsxmldorvik/ddl/sqlite.sql | 644"
  "usr/share/wsxmldorvik/ddl/postgresql.sql | 644"
  "usr/share/wsxmldorvik/examples/nginx-wsxmldorvik.conf | 644"
  "usr/share/wsxmldorvik/examples/odbc-sqlite.ini | 644"
  "lib/systemd/system/wsxmldorvik.socket | 644"
  "lib/systemd/system/wsxmldorvik@.service | 644"
  "usr/lib/sysusers.d/wsxmldorvik.conf | 644"
  "usr/share/doc/wsxmldorvik/copyright | 644"
  "usr/share/doc/wsxmldorvik/changelog.gz | 644"
  "usr/share/doc/wsxmldorvik/README.md.gz | 644"
  "usr/share/doc/wsxmldorvik/deploy.md.gz | 644"
  "usr/share/doc/wsxmldorvik/settings.md.gz | 644"
  "usr/share/doc/wsxmldorvik/parameters.md.gz | 644"
  "usr/share/doc/wsxmldorvik/answers.md.gz | 644"
  "usr/share/doc/wsxmldorvik/viewer.md.gz | 644"
  "usr/share/man/man8/wsxmldorvik.8.gz | 644"
  "usr/share/lintian/overrides/wsxmldorvik | 644"
  "usr/share/wsxmldorvik/examples/lighttpd-50-wsxmldorvik.conf | 644"
  "usr/share/wsxmldorvik/examples/apache-wsxmldorvik.conf | 644"
  "usr/share/wsxmldorvik/examples/nginx-viewer.conf | 644"
  "usr/share/wsxmldorvik/sqlite-to-postgresql.sh | 755"
  "usr/lib/wsxmldorvik/wsxml_demodb | 755"
  "etc/wsxmldorvik/wsxmldorvik.conf | 640"
)
if [ -d "$source_folder/node_modules/uplot/dist" ]; then
  files+=("usr/share/wsxmldorvik/node_modules/uplot/dist/uPlot.esm.js | 644")
fi
for entry in "${files[@]}"; do
  file="$(e2e_trim "${entry%%|*}")"
  mode="$(e2e_trim "${entry#*|}")"
  if [ ! -f "$root/$file" ]; then
    e2e_fault "the package has no /$file"
  elif [ "$(stat -c %a "$root/$file")" != "$mode" ]; then
    e2e_fault "/$file has mode $(stat -c %a "$root/$file"), not $mode"
  fi
done
# Nothing outside the FHS folders of a package (no /usr/web, /usr/node_modules).
find "$root" -mindepth 1 -maxdepth 2 | sed "s#^$root##" | sort >"$E2E_DIR/top"
unexpected="$(grep -Ev '^/(etc|lib|usr)(/(wsxmldorvik|systemd|bin|lib|share))?$' "$E2E_DIR/top" || true)"
[ -z "$unexpected" ] || e2e_fault "the package places files outside its folders: $unexpected"
# The settings file names the password file and holds no password.
settings_file="$root/etc/wsxmldorvik/wsxmldorvik.conf"
grep -qx 'WSXML_PASSWORD_FILE=/etc/wsxmldorvik/password' "$settings_file" || e2e_fault "the settings file does not name the password file"
! grep -q '^WSXML_PASSWORD=' "$settings_file" || e2e_fault "the settings file sets a password"
# The sysusers.d file makes the user the units run as.
mkdir -p "$E2E_DIR/sysroot/etc"
if systemd-sysusers --root="$E2E_DIR/sysroot" "$root/usr/lib/sysusers.d/wsxmldorvik.conf" >"$E2E_DIR/sysusers.log" 2>&1; then
  grep -q '^wsxmldorvik:' "$E2E_DIR/sysroot/etc/passwd" || e2e_fault "the sysusers.d file makes no user wsxmldorvik"
  grep -q '^wsxmldorvik:' "$E2E_DIR/sysroot/etc/group" || e2e_fault "the sysusers.d file makes no group wsxmldorvik"
else
  e2e_fault "systemd-sysusers fails on the package's file: $(cat "$E2E_DIR/sysusers.log")"
fi
# The examples are the guide's snippets for the package, and work with its
# paths as they are: none names the /srv layout of `cmake --install`.
for example in "package-nginx nginx-wsxmldorvik.conf" "package-nginx-viewer nginx-viewer.conf" \
  "package-lighttpd lighttpd-50-wsxmldorvik.conf" "lighttpd-request-start request-start.lua" \
  "apache-fastcgi apache-wsxmldorvik.conf" "odbc-sqlite odbc-sqlite.ini" "odbc-postgresql odbc-postgresql.ini"; do
  read -r snippet file <<<"$example"
  e2e_guide_snippet "$snippet" "" | cmp -s - "$data/examples/$file" ||
    e2e_fault "the package's example $file differs from the guide's snippet $snippet"
done
srv_examples="$(grep -l '/srv/' "$data"/examples/* 2>/dev/null | tr '\n' ' ' || true)"
[ -z "$srv_examples" ] || e2e_fault "examples that name /srv: $srv_examples"
# lighttpd accepts its example as copied (its modules loaded: -tt), without
# a word: it says a wrong bin-path but still exits 0.
printf 'server.document-root = "%s"\nserver.port = 8080\ninclude "%s"\n' "$E2E_DIR" \
  "$data/examples/lighttpd-50-wsxmldorvik.conf" >"$E2E_DIR/lighttpd.conf"
if ! lighttpd -tt -f "$E2E_DIR/lighttpd.conf" >"$E2E_DIR/lighttpd-check.log" 2>&1 ||
  [ -s "$E2E_DIR/lighttpd-check.log" ]; then
  e2e_fault "lighttpd refuses the package's example: $(cat "$E2E_DIR/lighttpd-check.log")"
fi
# The changelog's version is the package's.
changelog_version="$(zcat "$root/usr/share/doc/wsxmldorvik/changelog.gz" | sed -n '1s/^wsxmldorvik (\([^)]*\)).*/\1/p')"
[ "$changelog_version" = "$(dpkg-deb -f "$deb" Version)" ] ||
  e2e_fault "the changelog's version $changelog_version is not the package's $(dpkg-deb -f "$deb" Version)"
# The guide's nginx location for the package is that of the persistent mode.
e2e_guide_snippet package-nginx "" | cmp -s - <(e2e_guide_snippet nginx-fastcgi "") ||
  e2e_fault "the guide's nginx location for the package differs from its nginx-fastcgi snippet"
[ "$status" -eq 0 ] && echo "ok - the control fields and files of the package"
