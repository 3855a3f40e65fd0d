#!/usr/bin/env bash
# Plays a sample free-for-all by hand against the server that scripts/run.sh started, e.g.
#   bash scripts/run.sh +set scr_dm_scorelimit 3 +set scr_dm_timelimit 5    (one terminal)
#   QZ_BOTS=1 bash scripts/play_match.sh                                  (another)
# The lobby host finds the server's published session in the sample back end's log (as a
# lobby reads it from the matchmaking record), acquires the server and starts "dm" on the
# sample arena; a few scripted test clients join and walk routes across the arena (each its own,
# through the middle), turning to and firing at whoever they see, until the game ends; the
# lobby host's console plays as "Host" from slot 0 as well, as a real lobby host's console
# does (its game traffic keeps the lobby host's association alive through a long game). It
# prints the kills (OBITUARY victim= attacker=), the final scores (RESULT slot score deaths)
# and the end. The members learn the server's data checksum from its console log
# (ds_logfile 2, as scripts/run.sh starts it), as they have no data of their own.
#   QZ_PLAYERS   players (default 3, at most 17)
#   QZ_BOTS      1: the lobby starts the sample playlist whose rules fill the open slots with
#                hardened bots (default 0: the server's own bot defaults hold)
#   QZ_SERVER    the server's game address (default 127.0.0.1:QZ_GAME_PORT, 3075 without it)
#   QZ_SECONDS   give up after this long (default 600)
#   QZ_RUN_BUILD, QZ_HOME as for scripts/run.sh (a second instance: its QZ_HOME and QZ_GAME_PORT)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QZ_RUN_BUILD:-$top/build/release}
home=${QZ_HOME:-$build/home}
server=${QZ_SERVER:-127.0.0.1:${QZ_GAME_PORT:-3075}}
players=${QZ_PLAYERS:-3}
bots=${QZ_BOTS:-0}
seconds=${QZ_SECONDS:-600}
[ "$players" -ge 1 ] && [ "$players" -le 17 ] || { echo "QZ_PLAYERS must be 1..17" >&2; exit 2; }
case "$bots" in
  0) entry=(--playlist 0 --rotation 1) ;;
  1) entry=(--playlist 1 --rotation 0) ;;
  *) echo "QZ_BOTS must be 0 or 1" >&2; exit 2 ;;
esac
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/qz-ccache}
cmake --build "$build" --target qz_lobby_host qz_test_client >/dev/null
lobby_log=$home/lobby_server.log
[ -f "$lobby_log" ] || { echo "no sample back end log at $lobby_log: is scripts/run.sh running?" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for fd in "${fds[@]:-}" "${host_fd:-}"; do [ -n "$fd" ] && eval "exec $fd>&-" 2>/dev/null || true; done
  for pid in "${pids[@]:-}"; do [ -n "$pid" ] && kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
fds=()
trap cleanup EXIT

# Waits until the file holds the text (a grep pattern); false after the time given.
wait_for() {
  local file=$1 pattern=$2 limit=$3
  for _ in $(seq $((limit * 10))); do
    grep -q -- "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Corner to corner through the middle, each player from another corner: their paths cross.
routes=("-1200,-1200;0,0;1200,1200;0,0" "1200,-1200;0,0;-1200,1200;0,0" "1200,1200;0,0;-1200,-1200;0,0"
  "-1200,1200;0,0;1200,-1200;0,0")
members=(--member 0:1001)
for i in $(seq "$players"); do members+=(--member "$i:$((1001 + i))"); done
# The lobby host's console plays in the game as well (slot 0, "Host"), from the fourth corner;
# it joins once it knows the server's data checksum (below).
mkfifo "$work/host.in"
"$build/bin/qz_lobby_host" --connect "$server" --session-log "$lobby_log" --map mp_stadium "${entry[@]}" \
  --until-game-ends 1 --seconds "$seconds" --console-route "${routes[3]}" "${members[@]}" \
  <"$work/host.in" >"$work/host.log" 2>&1 &
pids+=($!)
exec {host_fd}>"$work/host.in"
wait_for "$work/host.log" "^ACQUIRED 0x" 60 || { cat "$work/host.log" >&2; exit 1; }
challenge=$(grep -o "^ACQUIRED 0x[0-9a-f]*" "$work/host.log" | tail -1 | cut -d' ' -f2)
session=$(grep -o "^SESSION [0-9a-f]*" "$work/host.log" | cut -d' ' -f2)
key=$(grep -o "published session $session key [0-9a-f]*" "$lobby_log" | tail -1 | awk '{print $5}')
echo "acquired the server (session $session, challenge $challenge)"

checksum=0
for i in $(seq "$players"); do
  mkfifo "$work/in$i"
  "$build/bin/qz_test_client" --connect "$server" --id "$session" --key "$key" --seconds "$seconds" \
    --guid "guid$i" --name "Player$i" --info "xuid=$((1001 + i))" --route "${routes[$(((i - 1) % 4))]}" \
    <"$work/in$i" >"$work/out$i" 2>&1 &
  pids+=($!)
  exec {fd}>"$work/in$i"
  fds+=("$fd")
  wait_for "$work/out$i" "^READY" 20 || { cat "$work/out$i" >&2; exit 1; }
  echo "intro $challenge $i $((1001 + i))" >&"$fd"
  wait_for "$work/out$i" "^LOBBY 8" 20 || { cat "$work/out$i" >&2; exit 1; }
  echo challenge >&"$fd"
  wait_for "$work/out$i" "^CHALLENGE " 20 || { cat "$work/out$i" >&2; exit 1; }
  if [ "$checksum" = 0 ]; then
    # The first refusal shows the checksum in the server's console log.
    echo connect >&"$fd"
    log=$(find "$home" -name 'console_mp_dedicated.log*' -newer "$work/host.log" 2>/dev/null | head -1)
    [ -n "$log" ] || log=$(find "$home" -name 'console_mp_dedicated.log*' 2>/dev/null | sort | tail -1)
    [ -n "$log" ] || { echo "no console log in $home: start the server with +set ds_logfile 2" >&2; exit 1; }
    wait_for "$log" "rejected connect from checksum 0 (should be" 20 || { echo "no checksum in $log" >&2; exit 1; }
    checksum=$(grep -o "rejected connect from checksum 0 (should be [0-9-]*" "$log" | tail -1 | awk '{print $NF}')
    echo "console $checksum" >&"$host_fd"
  fi
  echo "info checksum=$checksum" >&"$fd"
  echo connect >&"$fd"
  wait_for "$work/out$i" "^GAMESTATE map=mp_stadium gametype=dm" 20 || { cat "$work/out$i" >&2; exit 1; }
  echo "Player$i joined as client $(grep -o 'gametype=dm client=[0-9]*' "$work/out$i" | cut -d= -f3)"
done
wait_for "$work/host.log" "^CONSOLE JOINED" 20 || { cat "$work/host.log" >&2; exit 1; }
echo "the lobby host's console (Host) joined as client $(grep -o '^CONSOLE JOINED client=[0-9]*' "$work/host.log" | cut -d= -f2)"

# Every player walks its route and fights until the game ends.
for fd in "${fds[@]}"; do echo "play $((seconds * 1000))" >&"$fd"; done
end=$((SECONDS + seconds))
printed=0
while ! grep -q "GOT ServerGameEndedEvent" "$work/host.log" && [ $SECONDS -lt $end ]; do
  sleep 1
  # Every member sees every kill: the first one's view is printed.
  seen=$(grep -c "^OBITUARY" "$work/out1" || true)
  if [ "$seen" -gt "$printed" ]; then
    grep "^OBITUARY" "$work/out1" | tail -n $((seen - printed))
    printed=$seen
  fi
done
if grep -q "GOT ServerGameEndedEvent" "$work/host.log"; then
  wait_for "$work/host.log" "^RELEASED" 20 || true
  echo "the game ended:"
  grep "^RESULT\|^RELEASED" "$work/host.log"
else
  echo "no end of the game within $seconds s" >&2
  exit 1
fi
