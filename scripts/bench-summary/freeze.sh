# shellcheck shell=bash
# shellcheck disable=SC2154 # the settings, the copies and the server are bench-summary.sh's
# Sourced by bench-summary.sh: PostgreSQL frozen while four clients ask
# for the small report in the persistent mode, each copy in turn. Fills
# freeze_rows.

echo "== PostgreSQL frozen for $freeze s"
cluster_pids() {
  local postmaster
  postmaster="$(head -n 1 "$PG_DATA/cluster/postmaster.pid")"
  echo "$postmaster" $(pgrep -P "$postmaster")
}
for way in statements summary; do
  url="$base/pg_$way-fcgi/wsxmldorvik/T?$(query_of small)"
  clients=()
  for client in 1 2 3 4; do
    (
      while [ ! -e "$work/stop-clients" ]; do
        status="$(curl -s -o /dev/null --max-time "$max_time" -w '%{http_code}' "$url" || echo 000)"
        echo "$status $(date +%s.%N)"
      done
    ) >"$work/freeze-$way-$client.log" &
    clients+=("$!")
  done
  sleep 3
  read -ra frozen <<<"$(cluster_pids)"
  kill -STOP "${frozen[@]}"
  sleep "$freeze"
  thawed="$(date +%s.%N)"
  kill -CONT "${frozen[@]}"
  frozen=()
  sleep 15
  touch "$work/stop-clients"
  for pid in "${clients[@]}"; do wait "$pid" || true; done
  rm -f "$work/stop-clients"
  firsts=()
  others=0
  for client in 1 2 3 4; do
    firsts+=("$(awk -v t="$thawed" '$2 > t && $1 == 200 { printf "%.2f", $2 - t; exit }' "$work/freeze-$way-$client.log")")
    others=$((others + $(awk '$1 != 200' "$work/freeze-$way-$client.log" | wc -l)))
  done
  freeze_rows+=("| $way | $(printf '%s ' "${firsts[@]}")| $others |")
  echo "${freeze_rows[-1]}"
done
