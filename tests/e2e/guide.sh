# shellcheck shell=bash
# Sourced by the end-to-end tests: the snippets of the deployment guide
# (docs/deploy.md), so that the tests run the configuration the guide shows.
# A snippet is the fenced block that follows, after blank lines only, a line
# "<!-- snippet: NAME -->".
#
#   e2e_guide_snippet NAME ROOT   prints the snippet NAME with the guide's
#                                 folders /srv/wsxmldorvik, /etc/wsxmldorvik,
#                                 /var/lib/wsxmldorvik and /var/log/wsxmldorvik
#                                 moved under the folder ROOT (so that
#                                 /etc/wsxmldorvik/password becomes
#                                 ROOT/etc/wsxmldorvik/password); fails when
#                                 the guide has no such snippet

E2E_GUIDE="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/docs/deploy.md"

e2e_guide_snippet() {
  local name="$1" root="$2" text
  text="$(awk -v marker="<!-- snippet: $name -->" '
    state == 0 && $0 == marker { state = 1; next }
    state == 1 && /^```/ { state = 2; next }
    state == 1 && !/^[ \t]*$/ { exit }
    state == 2 && /^```/ { exit }
    state == 2 { print }' "$E2E_GUIDE")"
  if [ -z "$text" ]; then
    echo "$E2E_GUIDE has no snippet \"$name\"" >&2
    return 1
  fi
  root="$(printf '%s' "$root" | sed 's/[\\#&]/\\&/g')"
  printf '%s\n' "$text" | sed -E "s#/(srv|etc|var/lib|var/log)/wsxmldorvik#$root&#g"
}
