# shellcheck shell=bash
# Sourced by the nginx end-to-end test: Debian's nginx with a configuration
# of the test's own on a free loopback port (Debian's fastcgi_params and
# mime.types, one site file included as sites-enabled would), and Debian's
# fcgiwrap on a unix socket in the test's folder, started as Debian's
# fcgiwrap.service starts it (-f) and as its user (www-data when the test
# runs as root, else the test's own user). Nothing outside the test's
# folder is changed.
#
#   e2e_init                 see cgi.sh
#   e2e_nginx_user           the user the CGI program runs as
#   e2e_nginx_socket         the path of fcgiwrap's socket
#   e2e_start_nginx SITE     starts fcgiwrap, then nginx with the server
#                            block SITE, and waits until it answers; sets
#                            E2E_URL
#   e2e_stop_server          stops nginx and fcgiwrap
#   e2e_sanitizer_reports    see cgi.sh

here_nginx="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tests/e2e/cgi.sh
source "$here_nginx/cgi.sh"
# shellcheck source=tests/e2e/guide.sh
source "$here_nginx/guide.sh"

E2E_NGINX="$(command -v nginx || echo /usr/sbin/nginx)"
E2E_FCGIWRAP="$(command -v fcgiwrap || echo /usr/sbin/fcgiwrap)"
E2E_FCGIWRAP_PID=""

e2e_nginx_user() {
  if [ "$(id -u)" -eq 0 ]; then echo www-data; else id -un; fi
}

e2e_nginx_socket() { echo "$E2E_DIR/nginx/fcgiwrap.socket"; }

e2e_write_nginx_conf() {
  local site="$1" port="$2" dir="$E2E_DIR/nginx" temp
  {
    [ "$(id -u)" -ne 0 ] || echo "user www-data;"
    echo "pid $dir/nginx.pid;"
    echo "error_log $dir/error.log notice;"
    echo "events {}"
    echo "http {"
    echo "    include mime.types;"
    echo "    default_type application/octet-stream;"
    echo "    access_log $dir/access.log;"
    for temp in client_body proxy fastcgi uwsgi scgi; do
      echo "    ${temp}_temp_path $dir/temp/$temp;"
    done
    echo "    server {"
    echo "        listen 127.0.0.1:$port;"
    echo "        root $dir/html;"
    echo "        include $site;"
    echo "    }"
    echo "}"
  } >"$dir/nginx.conf"
}

e2e_start_nginx() {
  local site="$1" dir="$E2E_DIR/nginx" socket
  socket="$(e2e_nginx_socket)"
  if [ ! -x "$E2E_NGINX" ] || [ ! -x "$E2E_FCGIWRAP" ]; then
    echo "nginx or fcgiwrap is missing: install the Debian packages nginx and fcgiwrap" >&2
    return 1
  fi
  mkdir -p "$dir/html" "$dir/temp"
  # Beside the configuration, as in /etc/nginx: the snippet includes
  # fastcgi_params by a relative name.
  cp /etc/nginx/fastcgi_params /etc/nginx/mime.types "$dir/"
  if [ "$(id -u)" -eq 0 ]; then
    chmod 0755 "$E2E_DIR"
    chown "$(e2e_nginx_user)" "$dir" "$E2E_DIR/cgi" "$E2E_DIR/sanitizer"
    runuser -u "$(e2e_nginx_user)" -- "$E2E_FCGIWRAP" -f -s "unix:$socket" >>"$dir/fcgiwrap.log" 2>&1 &
  else
    "$E2E_FCGIWRAP" -f -s "unix:$socket" >>"$dir/fcgiwrap.log" 2>&1 &
  fi
  E2E_FCGIWRAP_PID=$!
  e2e_keep "$dir/fcgiwrap.log" "$dir/access.log"
  for _ in $(seq 1 100); do
    [ -S "$socket" ] && break
    sleep 0.1
  done
  [ -S "$socket" ] || { echo "fcgiwrap did not make its socket: $(cat "$dir/fcgiwrap.log")" >&2; return 1; }
  e2e_launch_server "$dir/error.log" 'start worker process' e2e_write_nginx_conf "$site" -- \
    "$E2E_NGINX" -e "$dir/error.log" -c "$dir/nginx.conf" -g 'daemon off;'
}

e2e_stop_server() {
  local pid
  for pid in "$E2E_SERVER_PID" "$E2E_FCGIWRAP_PID"; do
    [ -z "$pid" ] || e2e_end_process "$pid"
  done
  E2E_SERVER_PID=""
  E2E_FCGIWRAP_PID=""
}
