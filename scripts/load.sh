#!/usr/bin/env bash
# Load and faults, measured: the service as CGI behind lighttpd on this
# machine, on the large generated database (about a million movement rows)
# in SQLite and, copied, in a throwaway PostgreSQL; all traffic goes to
# 127.0.0.1.
#   1. Load: wrk at each concurrency of CONCURRENCY (default "1 8 32 64")
#      for DURATION seconds (default 15) on a small report (one deposit, one
#      quarter) and a yearly one (every deposit, by month), on both engines:
#      answers per second, median and 99th-percentile latency of the
#      answered requests, answers by HTTP status (scripts/load/statuses.lua),
#      and how long the CGI processes still running when wrk stops take to
#      end. Two answers fetched with curl during each run must equal a
#      single CGI run's, but for the <Query1>/<Query2> timings.
#   2. Faults of PostgreSQL: stopped (pg_ctl stop -m fast) in the middle of
#      a yearly report; frozen (SIGSTOP for FREEZE seconds, default 8, then
#      SIGCONT) during one; stopped and restarted under a stream of requests
#      (two workers of curl --max-time, small and yearly reports). Every
#      answer must be a complete 200 (its body ends with "</xml>\r\n" and
#      its length is its Content-Length) or a 500/503 HTML page with a
#      message, and none may go unanswered within curl's --max-time; the
#      longest answer time is recorded. PostgreSQL answers again afterwards.
# No answer and no line of the error logs (lighttpd's, and the program's,
# which is lighttpd's standard error) may hold the database password.
# The summary table is printed and written to build-load/load-results.md;
# everything else the script writes also stays in build-load/. It exits
# non-zero when a body differs from a single run's or a fault check fails.
# LOAD_SETTINGS adds VAR=VALUE words to the CGI environment (for example
# "WSXML_MAX_CONCURRENT=8"). Every server it starts (lighttpd, PostgreSQL)
# is stopped when it ends, however it ends. docs/load.md tells more.
#
# With --cgi-vs-fastcgi it measures instead the persistent mode against CGI,
# side by side in one run (scripts/bench.sh calls it so; the opening
# balance from the database's summary against the statements is
# scripts/bench-summary.sh's): requests per second through lighttpd with
# wrk (RUNS runs, default 3, of DURATION seconds, default 10, at each count
# of FASTCGI_CONCURRENCY connections, default "1 4") of a trivial request
# (one day of a deposit that does not exist), the small report, the yearly
# one and one of two years by month, on both engines. Within a run the two
# (CGI, FastCGI) go one after the other, the order alternating from run to
# run; reported are each
# one's median and the median of the runs' ratios. Then the trivial request
# in the persistent mode against a static file of the same bytes that
# lighttpd sends itself, the two alternating in the same way; and the memory
# (resident set) of one FastCGI process after 100 trivial requests, after a
# yearly report, and after 10,000 more. Every mode gets
# WSXML_MAX_CONCURRENT=64.
# It writes build-load/cgi-vs-fastcgi.md.
#
# With --overload it measures instead overload of the persistent mode, on
# SQLite alone: the program as 2 FastCGI processes behind nginx (started by
# spawn-fcgi, nginx passing the receive time as WSXML_REQUEST_START) and behind
# lighttpd (bin-path, mod_magnet passing the receive time), as the guide
# writes both. For each web server and each concurrency of
# OVERLOAD_CONCURRENCY (default "64 256"), wrk asks for the yearly report for
# DURATION seconds (default 20) with a client timeout of 10 s; a health check
# (curl, the small report) is sent half way and another right after wrk
# stops, which waits for the requests queued before it (10 minutes at most).
# Reported: answers by status, median and 99th-percentile latency of those
# answered within 10 s, wrk's timeouts (answers later than 10 s) and socket
# errors, and the status and time of each health check. LOAD_SETTINGS goes to
# the FastCGI processes' environment (for example "WSXML_QUEUE_TIMEOUT=5").
# It writes build-load/overload.md.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
out="$root/build-load"
work="$out/load"
jobs="$(nproc 2>/dev/null || echo 2)"

mode=load
case "${1:-}" in
  "") ;;
  --cgi-vs-fastcgi) mode=cgi-vs-fastcgi ;;
  --overload) mode=overload ;;
  *) echo "usage: scripts/load.sh [--cgi-vs-fastcgi | --overload]" >&2; exit 2 ;;
esac
case "$mode" in
  load) duration="${DURATION:-15}" ;;
  overload) duration="${DURATION:-20}" ;;
  *) duration="${DURATION:-10}" ;;
esac
runs="${RUNS:-3}"
read -ra fastcgi_concurrency <<<"${FASTCGI_CONCURRENCY:-1 4}"
freeze="${FREEZE:-8}"
read -ra concurrency <<<"${CONCURRENCY:-1 8 32 64}"
read -ra overload_concurrency <<<"${OVERLOAD_CONCURRENCY:-64 256}"
read -ra extra_settings <<<"${LOAD_SETTINGS:-}"
# The longest wait for one answer, of curl and of wrk.
max_time=60
# With --overload: the clients' timeout, the FastCGI processes of each web
# server, and the longest wait of the health check sent after the load.
client_timeout=10
overload_procs=2
drain_limit=600
# How long the stream of requests of the restart fault lasts, and when
# PostgreSQL stops and starts again within it (seconds).
stream_seconds=24
stream_stop_at=4
stream_start_at=12

fail() {
  echo "load.sh: $*" >&2
  exit 1
}
for number in "$duration" "$freeze" "${concurrency[@]}" "${overload_concurrency[@]}" "$runs" "${fastcgi_concurrency[@]}"; do
  [[ "$number" =~ ^[1-9][0-9]*$ ]] ||
    fail "DURATION, FREEZE, CONCURRENCY, OVERLOAD_CONCURRENCY, RUNS and FASTCGI_CONCURRENCY take whole numbers of at least 1"
done
for setting in "${extra_settings[@]}"; do
  [[ "$setting" =~ ^[A-Z_][A-Z0-9_]*=[^\"\\]*$ ]] || fail "LOAD_SETTINGS takes VAR=VALUE words without quotes: $setting"
done

# shellcheck source=scripts/packages.sh
source "$here/packages.sh"
install_missing_packages "${LOAD_PACKAGES[@]}"

started="$(date +%s)"
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
# shellcheck source=scripts/measuring.sh
source "$here/measuring.sh"
measuring_build "$out" wsxmldorvik wsxml_demodb

rm -rf "$work"
mkdir -p "$work/answers" "$work/www"

# shellcheck source=scripts/measuring-web.sh
source "$here/measuring-web.sh"
# shellcheck source=scripts/load/servers.sh
source "$here/load/servers.sh"
# shellcheck source=scripts/load/answers.sh
source "$here/load/answers.sh"
case "$mode" in
  cgi-vs-fastcgi)
    # shellcheck source=scripts/load/cgi-vs-fastcgi.sh
    source "$here/load/cgi-vs-fastcgi.sh"
    ;;
  overload)
    # shellcheck source=scripts/load/overload.sh
    source "$here/load/overload.sh"
    ;;
  *)
    # shellcheck source=scripts/load/concurrency.sh
    source "$here/load/concurrency.sh"
    # shellcheck source=scripts/load/faults.sh
    source "$here/load/faults.sh"
    # shellcheck source=scripts/load/results.sh
    source "$here/load/results.sh"
    ;;
esac
