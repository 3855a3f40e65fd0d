#!/usr/bin/env bash
# Runs what README.md shows an operator, as far as it runs unattended, with the README's own
# command lines: the sample server started as its sample match starts it, a second start of that
# running instance (refused before it touches the instance's files), the query tool's example
# against that server, a second sample server on the other ports it gives (queried on its own
# query port, its home folder prepared with main/ds.cfg and a console log), the sample match by
# hand to its end with its results, and a start of the first server again right after it
# stopped. The set-up commands themselves are what CI runs anyway. scripts/test.sh runs this
# after the tests (QZ_SKIP_README=1 leaves it out).
#
# The port variables the README documents (QZ_GAME_PORT, QZ_QUERY_PORT, QZ_LOBBY_PORT,
# QZ_AUTH_PORT, QZ_DISCOVERY_ADDR) are set to ports and loopback networks that nothing on this
# machine holds, in the environment of every command and in place of the values the second
# server's command line gives, so the check does not depend on what else runs here. The second
# server's home folder (under build/release) is made afresh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
work=$(mktemp -d)
pids=()
fds=()
cleanup() {
  # A console whose server has already stopped takes no quit.
  trap '' PIPE
  for fd in "${fds[@]:-}"; do [ -n "$fd" ] && { echo quit >&"$fd"; } 2>/dev/null || true; done
  # A server that quits ends its run.sh, which ends its back end; a signal to run.sh would end
  # only the back end.
  for pid in "${pids[@]:-}"; do
    for _ in $(seq 200); do { [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; } || break; sleep 0.1; done
  done
  for pid in "${pids[@]:-}"; do [ -n "$pid" ] && kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "README check: $*" >&2
  for f in "$work"/*.log; do [ -f "$f" ] && { echo "---- $f" >&2; tail -40 "$f" >&2; }; done
  exit 1
}

# The README's commands: its lines indented by four spaces or more (prose and lists indent by
# two at most), a line ending in a backslash joined with the next.
awk '/^    / { sub(/^ +/, ""); line = line $0; if (line ~ /\\$/) { sub(/\\$/, "", line); next } print line; line = "" }' \
  README.md >"$work/commands"
command_with() { grep -F -- "$1" "$work/commands" | head -1; }
match_server=$(command_with "bash scripts/run.sh +set")
match=$(command_with "bash scripts/play_match.sh")
query=$(command_with "qz_query")
second=$(grep -F -- "QZ_GAME_PORT=" "$work/commands" | grep -F "scripts/run.sh" | head -1 || true)
second_match=$(grep -F -- "QZ_GAME_PORT=" "$work/commands" | grep -F "scripts/play_match.sh" | head -1 || true)
for c in match_server match query second second_match; do [ -n "${!c}" ] || fail "the README shows no $c command"; done

# A port that no socket on this machine holds (UDP or TCP, any address, any state), below the
# ephemeral range and not chosen before; and a loopback network (127.0.N.1 and .2) without any
# socket, for a discovery address.
chosen=" "
free_port() {
  local port list
  list=$(ss -Hnuat)
  for _ in $(seq 500); do
    port=$((20000 + RANDOM % 12000))
    [[ "$chosen" == *" $port "* ]] && continue
    grep -qE "[:.]$port[[:space:]]" <<<"$list" && continue
    chosen+="$port "
    printf -v "$1" %s "$port"
    return 0
  done
  fail "no free port found"
}
free_network() {
  local n list
  list=$(ss -Hnuat)
  for _ in $(seq 500); do
    n=$((230 + RANDOM % 25))
    [[ "$chosen" == *" net$n "* ]] && continue
    grep -qE "127\.0\.$n\.[12]:" <<<"$list" && continue
    chosen+="net$n "
    printf -v "$1" %s "127.0.$n.1"
    return 0
  done
  fail "no free loopback network found"
}
command -v ss >/dev/null || fail "ss (iproute2) is not installed: run scripts/setup.sh"
export QZ_GAME_PORT QZ_QUERY_PORT QZ_LOBBY_PORT QZ_AUTH_PORT QZ_DISCOVERY_ADDR
for v in QZ_GAME_PORT QZ_QUERY_PORT QZ_LOBBY_PORT QZ_AUTH_PORT second_game second_query second_lobby second_auth; do
  free_port "$v"
done
free_network QZ_DISCOVERY_ADDR
free_network second_discovery
# The second server's own values in its command lines.
with_second_ports() {
  sed -e "s/QZ_GAME_PORT=[0-9]*/QZ_GAME_PORT=$second_game/" -e "s/QZ_QUERY_PORT=[0-9]*/QZ_QUERY_PORT=$second_query/" \
    -e "s/QZ_LOBBY_PORT=[0-9]*/QZ_LOBBY_PORT=$second_lobby/" -e "s/QZ_AUTH_PORT=[0-9]*/QZ_AUTH_PORT=$second_auth/" \
    -e "s/QZ_DISCOVERY_ADDR=[0-9.]*/QZ_DISCOVERY_ADDR=$second_discovery/" <<<"$1"
}
second=$(with_second_ports "$second")
second_match=$(with_second_ports "$second_match")
for v in QZ_GAME_PORT QZ_QUERY_PORT QZ_LOBBY_PORT QZ_AUTH_PORT QZ_DISCOVERY_ADDR; do
  [[ "$second" == *"$v="* ]] || fail "the second server's command gives no $v"
done
# The query example names the default query port.
[[ "$query" == *"127.0.0.1:27015 "* ]] || fail "the query example does not query 127.0.0.1:27015"
query=${query/127.0.0.1:27015 /127.0.0.1:$QZ_QUERY_PORT }

# Waits until the file holds the text; false after the seconds given, or once the process
# (when given) has ended.
wait_for() {
  for _ in $(seq $(($3 * 10))); do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    [ -z "${4:-}" ] || kill -0 "$4" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Starts a README command in the background with a console input of its own.
start() {
  local name=$1 command=$2
  mkfifo "$work/$name.in"
  bash -c "$command" <"$work/$name.in" >"$work/$name.log" 2>&1 &
  pids+=($!)
  exec {fd}>"$work/$name.in"
  fds+=("$fd")
}

start first "$match_server"
first_pid=${pids[0]}
wait_for "$work/first.log" "Host called vlCreateSessionComplete" 1800 "$first_pid" || fail "the sample server did not come up"

# A second start of the running instance is refused before it touches the instance's files.
home=build/release/home
cp "$home/lobby_server.log" "$work/lobby_before"
ls "$home/main" >"$work/main_before"
if bash -c "$match_server" </dev/null >"$work/double.log" 2>&1; then fail "a second start of the running server was not refused"; fi
grep -q "^run.sh: in use" "$work/double.log" || fail "a second start of the running server did not say its ports are in use"
cmp -s -n "$(stat -c %s "$work/lobby_before")" "$work/lobby_before" "$home/lobby_server.log" ||
  fail "a refused second start changed the running server's lobby_server.log"
ls "$home/main" | cmp -s - "$work/main_before" || fail "a refused second start changed the running server's main folder"

bash -c "$query" >"$work/query.log" 2>&1 || fail "the query example failed (exit $?)"
grep -q "^REPLY info" "$work/query.log" || fail "the query example got no info reply"
grep -q "^EMPTY players" "$work/query.log" || fail "the query example did not say the player list is empty"

second_home=$(sed -n 's/^QZ_HOME=\([^ ]*\) .*/\1/p' <<<"$second" | sed "s|\$PWD|$top|")
[ -n "$second_home" ] || fail "the second server's command gives no QZ_HOME"
for v in "QZ_HOME=$(sed -n 's/^QZ_HOME=\([^ ]*\) .*/\1/p' <<<"$second")" "QZ_GAME_PORT=$second_game"; do
  [[ "$second_match" == *"$v "* ]] || fail "the second server's sample match does not give $v"
done
rm -rf "$second_home"
start second "$second"
wait_for "$work/second.log" "Host called vlCreateSessionComplete" 600 "${pids[1]}" ||
  fail "the second server did not come up beside the first"
cmp -s "$second_home/main/ds.cfg" content/main/ds.cfg || fail "the second server's home has no main/ds.cfg"
! grep -q 'Dedicated Server Config "ds.cfg" could not be read' "$work/second.log" || fail "the second server did not read its ds.cfg"
[ -s "$second_home/main/console_mp_dedicated.log" ] || fail "the second server writes no console log"
build/release/bin/qz_query --server "127.0.0.1:$second_query" --word-file "$second_home/query_word.txt" info \
  >"$work/query2.log" 2>&1 || fail "the second server does not answer on its query port"

bash -c "$match" >"$work/match.log" 2>&1 || fail "the sample match failed"
grep -q "^the game ended:" "$work/match.log" || fail "the sample match did not end"
limit=$(sed -n 's/.*scr_dm_scorelimit \([0-9]*\).*/\1/p' <<<"$match_server")
grep -q "^RESULT " "$work/match.log" || fail "the sample match gave no results"
grep -q "^RESULT [0-9]* $limit " "$work/match.log" || fail "the sample match ended before anyone reached the score limit $limit"

# The first server stops, and starts again at once on the same ports.
echo quit >&"${fds[0]}"
wait "$first_pid" || true
start again "$match_server"
wait_for "$work/again.log" "Host called vlCreateSessionComplete" 120 "${pids[2]}" ||
  fail "the sample server did not start again right after it stopped"
grep -q "^sample back end: " "$work/again.log" || fail "the sample back end did not start again"
echo "README check: the sample match (to its score limit $limit), a refused second start, the query example, a second" \
  "server with its own configuration and a restart after a stop ran as the README shows"
