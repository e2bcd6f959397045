# shellcheck shell=bash
# shellcheck disable=SC2154 # the settings, the server and the single runs are load.sh's
# Sourced by load.sh --overload: overload of the persistent mode on SQLite,
# behind the lighttpd that load.sh started and then behind nginx with
# processes that spawn-fcgi starts; writes overload.md into the output
# folder.

# nginx in front of the FastCGI processes that spawn-fcgi starts, as the
# guide's spawn-fcgi and nginx-fastcgi snippets write them, at the same URL
# as lighttpd's: /sqlite-fcgi/wsxmldorvik.
# shellcheck disable=SC2016 # nginx's variables, not the shell's
write_nginx_conf() {
  mkdir -p "$work/nginx"
  {
    [ "$(id -u)" -ne 0 ] || echo 'user root;'
    echo "pid $work/nginx/nginx.pid;"
    echo "error_log $work/nginx.log notice;"
    # A client connection and one to the processes for each of wrk's.
    echo 'events { worker_connections 2048; }'
    echo 'http {'
    echo '  access_log off;'
    for temp in client_body fastcgi proxy uwsgi scgi; do echo "  ${temp}_temp_path $work/nginx/$temp;"; done
    echo '  server {'
    echo "    listen 127.0.0.1:$1;"
    echo "    root $work/www;"
    echo '    location ~ ^/sqlite-fcgi/wsxmldorvik(/|$) {'
    echo '      fastcgi_split_path_info ^(/sqlite-fcgi/wsxmldorvik)(/.*)$;'
    echo '      include /etc/nginx/fastcgi_params;'
    echo '      fastcgi_param PATH_INFO $fastcgi_path_info;'
    echo '      fastcgi_param WSXML_REQUEST_START "t=${msec}";'
    echo "      fastcgi_pass unix:$work/fastcgi.socket;"
    echo '    }'
    echo '  }'
    echo '}'
  } >"$work/nginx.conf"
}

# Requests waiting on the processes' sockets (under the work folder), as
# the kernel's accept queues count them.
queued() { ss -xlH | awk -v dir="$work/" 'index($5, dir) == 1 { n += $3 } END { print n + 0 }'; }

# Measures one web server (its URLs start with base): wrk on the yearly
# report at each concurrency, a health check half way through and one right
# after, and how long after wrk stopped the queue was empty (drain_limit
# seconds at most; the next run starts then); appends a row to
# overload_rows.
overload_rows=()
measure_overload() {
  local server="$1" c name during after job stopped end drain
  local during_status during_seconds after_status after_seconds
  for c in "${overload_concurrency[@]}"; do
    name="overload-$server-c$c"
    echo "== wrk: $server, yearly report, $c connections, ${duration} s, client timeout ${client_timeout} s"
    (
      sleep "$(awk -v d="$duration" 'BEGIN { printf "%.2f", d / 2 }')"
      fetch "$(url_of sqlite-fcgi small)" "$name-during" >"$work/answers/$name-during.result"
    ) &
    job=$!
    background+=("$job")
    wrk_run "$name" "$(url_of sqlite-fcgi yearly)" "$c" "$client_timeout" 2
    stopped="$(date +%s.%N)"
    # Queued behind whatever the processes still have to do: it waits for
    # them.
    read -r after_status after_seconds _ <<<"$(fetch "$(url_of sqlite-fcgi small)" "$name-after" "$drain_limit")"
    end=$(($(date +%s) + drain_limit))
    while [ "$(queued)" -gt 0 ] && [ "$(date +%s)" -lt "$end" ]; do sleep 0.5; done
    drain="$(awk -v a="$stopped" -v b="$(date +%s.%N)" 'BEGIN { printf "%.0f", b - a }')"
    [ "$(queued)" -eq 0 ] || drain=">$drain_limit"
    wait_job "$job"
    { read -r during_status during_seconds _ <"$work/answers/$name-during.result"; } 2>/dev/null ||
      during_status=000 during_seconds=0
    declare -A figure=()
    wrk_figures "$name" || fail "wrk gave no result for $name: $(tail -n 3 "$work/$name.wrk")"
    during="$during_status in $(printf '%.1f' "$during_seconds") s"
    after="$after_status in $(printf '%.1f' "$after_seconds") s"
    overload_rows+=("| $server | $c | ${figure[requests]} | ${figure[statuses]:--} | ${figure[p50_ms]} | ${figure[p99_ms]} | ${figure[timeouts]} / ${figure[errors]} | $during | $after | $drain |")
    echo "${overload_rows[-1]}"
  done
}

measure_overload lighttpd
stop_lighttpd

echo "== nginx, $overload_procs processes started by spawn-fcgi"
mapfile -t settings < <(settings_of sqlite)
# The processes' standard error, the program's error log.
env -i PATH="$PATH" "${settings[@]}" spawn-fcgi -s "$work/fastcgi.socket" -F "$overload_procs" \
  -P "$work/spawn-fcgi.pid" -- "$WSXML_SERVICE" >>"$work/spawn-fcgi.log" 2>&1 ||
  fail "spawn-fcgi failed: $(tail -n 5 "$work/spawn-fcgi.log")"
nginx="$(command -v nginx || echo /usr/sbin/nginx)"
: >"$work/nginx.log"
start_on_free_port nginx_pid stop_nginx write_nginx_conf "$work/nginx.log" -- \
  "$nginx" -p "$work/nginx" -c "$work/nginx.conf" -g 'daemon off;'
base="$server_base"
[ -n "$base" ] || fail "nginx did not start: $(cat "$work/nginx.log")"
measure_overload nginx
stop_nginx

{
  echo "# Overload of the persistent mode"
  echo
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on this machine: $jobs cores, program at"
  echo "$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown), the large database in SQLite, $overload_procs FastCGI"
  echo "processes behind each web server on 127.0.0.1, both passing the receive time (WSXML_REQUEST_START).${extra_settings[*]:+ Settings: ${extra_settings[*]}.}"
  echo "wrk for ${duration} s on the yearly report (one run alone: ${single_seconds[sqlite-yearly]} s) with a client timeout of"
  echo "${client_timeout} s; health check: the small report (\`/T?$(query_of small)\`), sent half way"
  echo "through (curl waits ${max_time} s at most) and right after wrk stops (${drain_limit} s at most)."
  echo "Answers: within the run, by status; latency of those answered within ${client_timeout} s; timeouts:"
  echo "answers later than ${client_timeout} s, as wrk counts them; queue: seconds from wrk's end until no request"
  echo "waited on the processes' sockets. Load average (1, 5, 15 min) before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)."
  echo
  echo "| server | connections | answers | statuses | p50 ms | p99 ms | wrk timeouts / errors | health check during | health check after | queue s |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${overload_rows[@]}"
} >"$out/overload.md"
echo
cat "$out/overload.md"
