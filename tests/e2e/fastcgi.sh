# shellcheck shell=bash
# Sourced by the end-to-end tests of the persistent mode, after cgi.sh and
# guide.sh: the service installed as the deployment guide says, its folders
# under E2E_DIR/root and /run under E2E_DIR/run, and lighttpd's mod_fastcgi
# starting its processes through the guide's lighttpd-fastcgi snippet.
#
#   e2e_fastcgi_install PROGRAM   makes the guide's folders, links PROGRAM
#                                 where the guide installs the program,
#                                 writes the password file with E2E_SECRET
#                                 and the Lua script that the lighttpd
#                                 snippet's mod_magnet runs, which passes
#                                 each request's receive time;
#                                 the debug and log folders are kept for the
#                                 run's artifacts (cgi.sh)
#   e2e_fastcgi_snippet NAME      a snippet of the guide, its folders moved
#                                 there
#   e2e_fastcgi_lighttpd_conf [SED] PORT
#                                 writes E2E_DIR/lighttpd.conf: lighttpd on
#                                 127.0.0.1:PORT, its error log (which the
#                                 processes' error stream goes to)
#                                 E2E_DIR/lighttpd.log, serving the
#                                 lighttpd-fastcgi snippet, changed by the
#                                 sed script SED when given; the snippet
#                                 passes the processes none of lighttpd's
#                                 environment but PATH, so the variables of
#                                 e2e_cgi_environment go in its
#                                 bin-environment
#   e2e_fastcgi_nginx_conf LOCATION [HTTP] PORT
#                                 writes E2E_DIR/nginx.conf: nginx on
#                                 127.0.0.1:PORT, its error log
#                                 E2E_DIR/nginx.log, its files under
#                                 E2E_DIR/nginx, serving the guide's
#                                 snippet LOCATION, with the snippet HTTP in
#                                 its http block when given
#   e2e_fastcgi_processes PID     the FastCGI processes that the web server
#                                 PID started and that run now, one process
#                                 id a line, sorted

e2e_fastcgi_install() {
  local root="$E2E_DIR/root"
  mkdir -p "$root/srv/wsxmldorvik/bin" "$root/etc/wsxmldorvik" "$root/var/lib/wsxmldorvik/debug" \
    "$root/var/log/wsxmldorvik" "$E2E_DIR/run/lighttpd" "$E2E_DIR/www"
  e2e_keep "$root/var/lib/wsxmldorvik/debug" "$root/var/log/wsxmldorvik"
  ln -s "$(realpath "$1")" "$root/srv/wsxmldorvik/bin/wsxmldorvik"
  (umask 077 && printf '%s\n' "$E2E_SECRET" >"$root/etc/wsxmldorvik/password")
  e2e_fastcgi_snippet lighttpd-request-start >"$root/etc/wsxmldorvik/request-start.lua"
}

e2e_fastcgi_snippet() { e2e_guide_snippet "$1" "$E2E_DIR/root" | sed "s#/run/#$E2E_DIR/run/#g"; }

e2e_fastcgi_lighttpd_conf() {
  local edit=""
  [ "$#" -lt 2 ] || edit="$1"
  {
    echo "server.document-root = \"$E2E_DIR/www\""
    echo 'server.bind = "127.0.0.1"'
    echo "server.port = ${*: -1}"
    echo "server.errorlog = \"$E2E_DIR/lighttpd.log\""
    echo 'server.modules = ()'
    e2e_fastcgi_snippet lighttpd-fastcgi | sed -e "$edit" |
      awk -v extra="$(e2e_cgi_environment | sed -E 's/^([^=]*)=(.*)$/            "\1" => "\2",/')" \
        '{ print } /"bin-environment" => \($/ { print extra }'
  } >"$E2E_DIR/lighttpd.conf"
}

e2e_fastcgi_nginx_conf() {
  local http=""
  [ "$#" -lt 3 ] || http="$2"
  mkdir -p "$E2E_DIR/nginx"
  {
    [ "$(id -u)" -ne 0 ] || echo 'user root;'
    echo "pid $E2E_DIR/nginx/nginx.pid;"
    echo "error_log $E2E_DIR/nginx.log notice;"
    echo 'events {}'
    echo 'http {'
    echo '  access_log off;'
    for temp in client_body fastcgi proxy uwsgi scgi; do echo "  ${temp}_temp_path $E2E_DIR/nginx/$temp;"; done
    [ -z "$http" ] || e2e_fastcgi_snippet "$http"
    echo "  server {"
    echo "    listen 127.0.0.1:${*: -1};"
    echo "    root $E2E_DIR/www;"
    e2e_fastcgi_snippet "$1" | sed 's#include fastcgi_params;#include /etc/nginx/fastcgi_params;#'
    echo '  }'
    echo '}'
  } >"$E2E_DIR/nginx.conf"
}

e2e_fastcgi_processes() { pgrep -d ' ' -x wsxmldorvik -P "$1" | tr ' ' '\n' | sort; }
