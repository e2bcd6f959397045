# shellcheck shell=bash
# shellcheck disable=SC2154 # the settings, the data sources and the helpers are bench.sh's
# Sourced by bench.sh, the part fastcgi: CGI against FastCGI (scripts/load.sh
# --cgi-vs-fastcgi).

echo "== CGI against FastCGI (scripts/load.sh --cgi-vs-fastcgi)"
bash "$here/load.sh" --cgi-vs-fastcgi
