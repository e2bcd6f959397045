# shellcheck shell=bash
# Sourced by the end-to-end tests, in place of a block of source lines: the
# helper files of this folder that the test names, in the order named, and
# then the suite's passwords (tests/support/test-passwords.env).
#
#   source "$here/helpers.sh" NAME...
#
# A NAME is a file of this folder without its .sh:
#   cgi          the test's folder, the program the web server runs, the
#                sanitizer reports
#   guide        the deployment guide's snippets
#   lighttpd     a lighttpd of the test's own (brings cgi and guide)
#   apache       Debian's apache2 of the test's own (brings cgi and guide)
#   nginx        Debian's nginx and fcgiwrap of the test's own (brings cgi
#                and guide)
#   cases        requests over HTTP, run as a table of cases
#   documents    checks of a report's XML document
#   direct       the program run without a web server (after cgi, cases and
#                documents: its e2e_fetch takes the place of cases.sh's)
#   guided       the service installed as the guide says, and the cases of
#                the web servers that run Debian's packages
#   fastcgi      the persistent mode, installed as the guide says (after cgi
#                and guide)
#   lock         a second session that holds the reports' tables locked
#   postgresql   a PostgreSQL server of the test's own
#   nspawn       a Debian 12 root booted under systemd-nspawn

e2e_helpers="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for e2e_helper in "$@"; do
  case "$e2e_helper" in
    cgi)
      # shellcheck source=tests/e2e/cgi.sh
      source "$e2e_helpers/cgi.sh"
      ;;
    guide)
      # shellcheck source=tests/e2e/guide.sh
      source "$e2e_helpers/guide.sh"
      ;;
    lighttpd)
      # shellcheck source=tests/e2e/lighttpd.sh
      source "$e2e_helpers/lighttpd.sh"
      ;;
    apache)
      # shellcheck source=tests/e2e/apache.sh
      source "$e2e_helpers/apache.sh"
      ;;
    nginx)
      # shellcheck source=tests/e2e/nginx.sh
      source "$e2e_helpers/nginx.sh"
      ;;
    cases)
      # shellcheck source=tests/e2e/cases.sh
      source "$e2e_helpers/cases.sh"
      ;;
    documents)
      # shellcheck source=tests/e2e/documents.sh
      source "$e2e_helpers/documents.sh"
      ;;
    direct)
      # shellcheck source=tests/e2e/direct.sh
      source "$e2e_helpers/direct.sh"
      ;;
    guided)
      # shellcheck source=tests/e2e/guided.sh
      source "$e2e_helpers/guided.sh"
      ;;
    fastcgi)
      # shellcheck source=tests/e2e/fastcgi.sh
      source "$e2e_helpers/fastcgi.sh"
      ;;
    lock)
      # shellcheck source=tests/e2e/lock.sh
      source "$e2e_helpers/lock.sh"
      ;;
    postgresql)
      # shellcheck source=tests/e2e/postgresql.sh
      source "$e2e_helpers/postgresql.sh"
      ;;
    nspawn)
      # shellcheck source=tests/e2e/nspawn.sh
      source "$e2e_helpers/nspawn.sh"
      ;;
    *)
      echo "helpers.sh: no helper file $e2e_helper.sh" >&2
      exit 2
      ;;
  esac
done
# shellcheck source=tests/support/test-passwords.env
source "$e2e_helpers/../support/test-passwords.env"
unset e2e_helper
