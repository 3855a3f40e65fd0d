#!/usr/bin/env bash
# Idle cost of the release server: starts it with the sample back end, waits until its
# session is created (the server is advertised and waits to be acquired), then reads the
# process's CPU time and context switches from /proc over a window (60 s by default) and
# prints them per 50 ms server frame. Then a lobby host acquires it and starts a game on
# the sample arena that no client joins, and the same is read with the map running. Last, 18
# test clients join that game as the lobby's members and keep sending their commands, and
# the same is read again, with the cost of one client over the empty map. Also prints how
# long the network start took to reach the created session.
# With QZ_PLAY=1 the game is the sample free-for-all without limits, and a last window has the
# 18 clients move and fire at each other: its cost per frame against the empty map, and the
# bytes the server sent each client per second.
#   scripts/idle-cpu.sh [seconds]      QZ_RUN_BUILD names the build (default build/release)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${1:-60}
build=${QZ_RUN_BUILD:-$top/build/release}
if [ ! -x "$build/bin/qz_ds" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_TESTS=OFF -DQZ_BENCH=OFF >/dev/null
  cmake --build "$build" -j 4 --target qz_ds qz_content qz_lobby_server qz_discovery_server qz_lobby_host qz_test_client
fi
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -z "${QZ_IDLE_KEEP:-}" ] || cp -r "$work" "$QZ_IDLE_KEEP"
  rm -rf "$work"
}
trap cleanup EXIT
# QZ_IDLE_LOG names a file that receives the server's output, each line stamped (ms).
stamp_log=${QZ_IDLE_LOG:-}

LOBBY_PRINT_SESSIONS=1 "$build/bin/qz_lobby_server" 0 0x1234 0 >"$work/lobby.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "^lobby_server: authentication on " "$work/lobby.log" && break; sleep 0.05; done
lobby_port=$(sed -n 's/^lobby_server: listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/lobby.log")
auth_port=$(sed -n 's/^lobby_server: authentication on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/lobby.log")
[ -n "$lobby_port" ] && [ -n "$auth_port" ] || { cat "$work/lobby.log" >&2; exit 1; }

# The discovery service's primary port is fixed (3074): each run takes it on a loopback network
# of its own, above the ones the process tests use, so that it can run beside them; the
# alternate address takes a free port.
host=""
for network in $(seq 230 250); do
  "$build/bin/qz_discovery_server" --primary 127.0.$network.1:3074 --alternate 127.0.$network.2:0 \
    --seconds $((3 * seconds + 240)) >"$work/discovery.log" 2>&1 &
  discovery=$!
  for _ in $(seq 40); do grep -qE "READY|FAILED" "$work/discovery.log" && break; sleep 0.05; done
  if grep -q READY "$work/discovery.log"; then pids+=($discovery); host=127.0.$network.1; break; fi
  kill $discovery 2>/dev/null || true; wait $discovery 2>/dev/null || true
done
[ -n "$host" ] || { echo "no loopback network has the discovery ports free" >&2; exit 2; }

mkfifo "$work/input"
sleep $((3 * seconds + 240)) >"$work/input" &  # keeps the console open
pids+=($!)
mkdir -p "$work/home"
mkfifo "$work/output"
# Each line of the server's output is stamped with its arrival (ms).
while IFS= read -r line; do printf '%s %s\n' "$(date +%s%3N)" "$line"; done <"$work/output" >"$work/server.log" &
pids+=($!)
cd "$work/home"
game_port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# No client joins the acquired game: the connect window must outlast the measurement.
play=${QZ_PLAY:-0}
game=()
[ "$play" = 0 ] || game=(+set scr_dm_scorelimit 0 +set scr_dm_timelimit 0)
"$build/bin/qz_ds" +set net_port "$game_port" +set sv_connectTimeout $((seconds + 60)) +set party_maxplayers 18 +set sys_fastfileKeyFile "$build/keys/fastfile_public.der" "${game[@]}" \
  +set vl_stun_server_us $host +set vl_stun_server_eu $host +set vl_stun_server_jp $host \
  +set vl_stun_server_au $host "authAddr:127.0.0.1:$auth_port" "lsgAddr:127.0.0.1:$lobby_port" \
  <"$work/input" >"$work/output" 2>&1 &
pid=$!
pids+=($pid)
cd "$top"
now_ms() { date +%s%3N; }
started=$(now_ms)
net_start=""
for _ in $(seq 1200); do
  [ -z "$net_start" ] && grep -q "Starting VL connect" "$work/server.log" && net_start=$(now_ms)
  grep -q "Host called vlCreateSessionComplete" "$work/server.log" && break
  kill -0 "$pid" 2>/dev/null || { tail -20 "$work/server.log" >&2; exit 1; }
  sleep 0.05
done
grep -q "Host called vlCreateSessionComplete" "$work/server.log" || { tail -20 "$work/server.log" >&2; exit 1; }
created=$(now_ms)
echo "start to created session: $((created - started)) ms (network start to created session: $((created - ${net_start:-$started})) ms)"

[ -z "$stamp_log" ] || cp "$work/server.log" "$stamp_log"
ticks=$(getconf CLK_TCK)
sample() {
  read -r -a stat <"/proc/$pid/stat"
  # Fields after the command name: utime and stime are the 14th and 15th of the line.
  local cpu=$((stat[13] + stat[14]))
  # Context switches are counted per thread.
  local switches
  switches=$(cat /proc/"$pid"/task/*/status 2>/dev/null | awk '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print n + 0}')
  echo "$cpu $switches $(now_ms)"
}
measure() {
  sleep 2
  read -r cpu0 sw0 t0 < <(sample)
  sleep "$seconds"
  read -r cpu1 sw1 t1 < <(sample)
  wall=$((t1 - t0))
  frames=$((wall / 50))
  last_ms_per_frame=$(awk -v c=$((cpu1 - cpu0)) -v tk="$ticks" -v f="$frames" 'BEGIN { printf "%.4f", c * 1000 / tk / f }')
  awk -v what="$1" -v c=$((cpu1 - cpu0)) -v tk="$ticks" -v f="$frames" -v s=$((sw1 - sw0)) -v w="$wall" 'BEGIN {
    ms = c * 1000 / tk
    printf "%s: %.1f s, %d frames of 50 ms, %.0f ms CPU: %.3f ms per frame (%.2f%% of a core), %.0f context switches per second\n",
      what, w / 1000, f, ms, ms / f, 100 * ms / w, s * 1000 / w
  }'
}
measure "advertised, idle"

session=$(sed -n 's/^lobby_server: published session \([0-9a-f]*\) key \([0-9a-f]*\)$/\1 \2/p' "$work/lobby.log" | tail -1)
[ -n "$session" ] || { echo "the lobby server printed no session" >&2; exit 1; }
read -r session_id session_key <<<"$session"
"$build/bin/qz_lobby_host" --connect "127.0.0.1:$game_port" --id "$session_id" --key "$session_key" \
  --map mp_stadium $([ "$play" = 0 ] || echo --rotation 1) $(for slot in $(seq 0 17); do printf -- '--member %d:%d ' "$slot" $((1001 + slot)); done) --release-when "$work/release" --seconds $((2 * seconds + 150)) >"$work/host.log" 2>&1 &
pids+=($!)
for _ in $(seq 1200); do
  grep -q "Spawn map (mp_stadium, " "$work/server.log" && grep -q " complete." "$work/server.log" && break
  kill -0 "$pid" 2>/dev/null || { tail -20 "$work/server.log" >&2; exit 1; }
  sleep 0.05
done
grep -q "Spawn map (mp_stadium, .*) complete\." "$work/server.log" || { tail -20 "$work/server.log" "$work/host.log" >&2; exit 1; }
measure "acquired, map running, no client"
empty_ms=$last_ms_per_frame

# Each test client reads its steps from a pipe of its own, held open by a sleeping writer.
challenge=$(sed -n 's/^ACQUIRED \(0x[0-9a-fA-F]*\)$/\1/p' "$work/host.log" | head -1)
[ -n "$challenge" ] || { echo "the lobby host printed no challenge" >&2; cat "$work/host.log" >&2; exit 1; }
start_client() {  # slot, then more options
  local slot=$1
  shift
  mkfifo "$work/client$slot.in"
  sleep $((2 * seconds + 120)) >"$work/client$slot.in" &
  pids+=($!)
  (cd "$work/home" && "$build/bin/qz_test_client" --connect "127.0.0.1:$game_port" --id "$session_id" --key "$session_key" \
    --guid "guid$slot" --name "player$slot" --seconds $((2 * seconds + 100)) --info xuid=$((1001 + slot)) "$@" \
    <"$work/client$slot.in" >"$work/client$slot.log" 2>&1) &
  pids+=($!)
}
say() { echo "$2" >"$work/client$1.in"; }
await() {  # file, text: waits up to 60 s
  for _ in $(seq 1200); do grep -qF "$2" "$1" && return 0; sleep 0.05; done
  echo "no '$2' in $1" >&2
  tail -20 "$1" >&2
  exit 1
}
# The lobby host introduced slot 0's member itself; that member's client plays from its own
# address. The first client learns the data checksum from the server's refusal of its first
# connect.
start_client 0
await "$work/client0.log" READY
say 0 challenge
await "$work/client0.log" "CHALLENGE "
say 0 connect
await "$work/server.log" "rejected connect from checksum 0 (should be "
checksum=$(sed -n 's/.*rejected connect from checksum 0 (should be \([0-9-]*\)).*/\1/p' "$work/server.log" | tail -1)
say 0 "info checksum=$checksum"
say 0 connect
await "$work/client0.log" "SNAPSHOT 1 "
for slot in $(seq 1 17); do
  start_client "$slot" --checksum "$checksum"
done
for slot in $(seq 1 17); do
  await "$work/client$slot.log" READY
  say "$slot" "intro $challenge $slot $((1001 + slot))"
  say "$slot" challenge
done
# An introduction goes as one datagram: one that gets no answer is sent again.
for slot in $(seq 1 17); do
  for _ in $(seq 20); do
    for _ in $(seq 40); do grep -qF "LOBBY 8" "$work/client$slot.log" && break 2; sleep 0.05; done
    say "$slot" "intro $challenge $slot $((1001 + slot))"
  done
  await "$work/client$slot.log" "LOBBY 8"  # the server took the introduction
  await "$work/client$slot.log" "CHALLENGE "
  say "$slot" connect
done
for slot in $(seq 0 17); do await "$work/client$slot.log" "SNAPSHOT 10 "; done
measure "18 clients playing"
awk -v full="$last_ms_per_frame" -v empty="$empty_ms" 'BEGIN {
  printf "one client: %.4f ms per frame over the empty map\n", (full - empty) / 18
}'
[ "$play" = 0 ] && exit 0

# The match: every second each client steps aside at random and fires at the next one for
# half a second, while the window is read.
clients=()
for slot in $(seq 0 17); do
  clients+=("$(sed -n 's/.*gametype=dm client=\([0-9]*\).*/\1/p' "$work/client$slot.log" | head -1)")
done
bytes() {  # slot: what the server sent it so far
  local n
  n=$(grep -c "^BYTES " "$work/client$1.log" || true)
  say "$1" bytes
  for _ in $(seq 200); do [ "$(grep -c "^BYTES " "$work/client$1.log" || true)" -gt "$n" ] && break; sleep 0.05; done
  grep "^BYTES " "$work/client$1.log" | tail -1 | sed 's/^BYTES received=\([0-9]*\).*/\1/'
}
for slot in $(seq 0 17); do echo "$(bytes "$slot")" >"$work/bytes$slot.before"; done
(
  while :; do
    for slot in $(seq 0 17); do
      say "$slot" "input 0 $((RANDOM % 255 - 127)) 0 0 0"
      say "$slot" "fire ${clients[$(((slot + 1) % 18))]} 10"
    done
    sleep 1
  done
) &
driver=$!
pids+=($driver)
started_play=$(now_ms)
measure "18 clients moving and firing"
kill "$driver" 2>/dev/null || true
played=$(($(now_ms) - started_play))
total=0
for slot in $(seq 0 17); do
  after=$(bytes "$slot")
  total=$((total + after - $(cat "$work/bytes$slot.before")))
done
kills=$(cat "$work"/client0.log | grep -c "^OBITUARY" || true)
awk -v full="$last_ms_per_frame" -v empty="$empty_ms" -v b="$total" -v ms="$played" -v k="$kills" 'BEGIN {
  printf "the match over the empty map: %.4f ms per frame (%.2f%% of a core per 50 ms frame)\n", full - empty, (full - empty) * 2
  printf "sent to each client: %.0f bytes per second; kills seen by client 0: %d\n", b / 18 / (ms / 1000), k
}'
