# shellcheck shell=bash
# shellcheck disable=SC2154 # the container, the URLs and the packages are nspawn_test.sh's
# Sourced by nspawn_test.sh once the short path works: the pool under load
# through a reload, the guide's rollout and an upgrade (no request
# dropped), then through a database stall (no instance ends, the pool
# answers again afterwards).

# --- under load ---------------------------------------------------------------------

# Two clients inside the container ask for the tonnage report one request
# after another, each line of their record the phase (the file
# /run/load-phase) and the answer's status, until /run/load-stop appears.
inside sh -c 'echo start >/run/load-phase; rm -f /run/load-stop /run/load-*.codes'
clients=()
for client in 1 2; do
  inside sh -c "while [ ! -e /run/load-stop ]; do
    phase=\$(cat /run/load-phase)
    code=\$(curl -s -o /dev/null -m 60 -w '%{http_code}' '$report_url')
    echo \"\$phase \$code\" >>/run/load-$client.codes
  done" &
  clients+=($!)
done
phase() {
  inside sh -c "echo $1 >/run/load-phase"
  sleep 1
}
rollout="$(e2e_guide_snippet package-rollout "")"
phase reload
inside systemctl reload 'wsxmldorvik@*.service'
sleep 2
phase rollout
inside sh -c "$rollout" >"$E2E_DIR/kept/rollout.log" 2>&1 || e2e_fault "the rollout loop failed: $(cat "$E2E_DIR/kept/rollout.log")"
phase upgrade
inside sh -c "apt-get install -y -qq --no-install-recommends /mnt/share/wsxmldorvik-newer.deb && $rollout" \
  >"$E2E_DIR/kept/upgrade.log" 2>&1 || e2e_fault "the upgrade failed: $(cat "$E2E_DIR/kept/upgrade.log")"
phase socket-restart
inside systemctl restart wsxmldorvik.socket
sleep 3
phase end
inside touch /run/load-stop
wait "${clients[@]}" || true
inside sh -c 'cat /run/load-*.codes' >"$E2E_DIR/kept/load.codes"
for name in reload rollout upgrade socket-restart; do
  total="$(awk -v p="$name" '$1 == p' "$E2E_DIR/kept/load.codes" | grep -c . || true)"
  dropped="$(awk -v p="$name" '$1 == p && $2 != 200' "$E2E_DIR/kept/load.codes" | grep -c . || true)"
  echo "# dropped under load, $name: $dropped of $total"
  if [ "$name" != socket-restart ] && [ "$dropped" != 0 ]; then
    e2e_fault "$name dropped $dropped of $total requests under load"
  fi
done
# shellcheck disable=SC2016 # expanded by the shell inside the container
newer_running="$(inside sh -c 'for pid in $(pgrep -x wsxmldorvik); do readlink /proc/$pid/exe; done' | sort -u)"
[ "$newer_running" = /usr/bin/wsxmldorvik ] || e2e_fault "after the upgrade's rollout the processes run $newer_running"
# shellcheck disable=SC2016 # dpkg-query's field, not the shell's
[ "$(inside dpkg-query -W -f='${Version}' wsxmldorvik)" = "$version+1" ] || e2e_fault "the upgrade did not install $version+1"
[ "$status" -eq 0 ] && echo "ok - reload, rollout and upgrade under load drop no request"

# --- a database stall ---------------------------------------------------------------

# A writer holds SQLite's exclusive lock for longer than the requests' time
# limit (5 s, and the 5 s grace of a statement that does not come back):
# the requests stuck behind it fail, and a process whose statement does not
# return starts afresh in place: no instance ends, each keeps its main
# process. Once the lock goes, the pool answers again with its four
# processes.
main_pids() {
  local n
  for n in 1 2 3 4; do inside systemctl show -p MainPID --value "wsxmldorvik@$n.service"; done
}
pids_before="$(main_pids)"
inside sh -c 'printf "BEGIN EXCLUSIVE;\nCREATE TABLE stall_holder(a);\n.shell sleep 20\nCOMMIT;\n" |
  sqlite3 -batch /var/lib/wsxmldorvik/dorvik.db >/run/stall.out 2>&1 &'
sleep 1
stuck=()
for _ in 1 2 3 4 5 6; do
  get "$report_url" >/dev/null &
  stuck+=($!)
done
sleep 25
served=""
for _ in $(seq 60); do
  if answers_200 "$report_url" '<Codigo>10</Codigo>' && [ "$(active_processes)" = 4 ]; then
    served=yes
    break
  fi
  sleep 1
done
wait "${stuck[@]}" || true
afresh="$(inside journalctl -q -u 'wsxmldorvik@*' | grep -c 'starts afresh' || true)"
echo "# processes that started afresh in the stall: $afresh"
[ "$afresh" -gt 0 ] || e2e_fault "no process started afresh: the stall did not hold a statement past its grace"
[ "$(main_pids)" = "$pids_before" ] || e2e_fault "instances ended in the stall: $(paste -sd ' ' <<<"$pids_before") before, $(main_pids | paste -sd ' ') after"
if [ -n "$served" ]; then
  echo "ok - after a database stall the pool serves again with its four processes"
else
  e2e_fault "after the stall: $(active_processes) processes active, the report: $(get "$report_url" | tail -c 300)"
  inside systemctl --no-pager status 'wsxmldorvik@*' >"$E2E_DIR/kept/stall-status.log" 2>&1 || true
fi
