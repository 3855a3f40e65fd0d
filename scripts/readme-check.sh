#!/usr/bin/env bash
# Runs what README.md shows an operator, as far as it runs unattended, with the README's own
# command lines: the sample server started as its sample match starts it, the query tool's
# example against that server, a second sample server on the other ports it gives (queried on
# its own query port), and the sample match by hand to its end with its results. The set-up
# commands themselves are what CI runs anyway. scripts/test.sh runs this after the tests
# (QZ_SKIP_README=1 leaves it out); it uses the ports the README names, so nothing else may hold
# them meanwhile.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
work=$(mktemp -d)
pids=()
fds=()
cleanup() {
  for fd in "${fds[@]:-}"; do [ -n "$fd" ] && { echo quit >&"$fd"; } 2>/dev/null || true; done
  sleep 2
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
second=$(command_with "QZ_GAME_PORT=")
for c in match_server match query second; do [ -n "${!c}" ] || fail "the README shows no $c command"; done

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
wait_for "$work/first.log" "Host called vlCreateSessionComplete" 1800 "${pids[0]}" || fail "the sample server did not come up"

bash -c "$query" >"$work/query.log" 2>&1 || fail "the query example failed (exit $?)"
grep -q "^REPLY info" "$work/query.log" || fail "the query example got no info reply"
grep -q "^EMPTY players" "$work/query.log" || fail "the query example did not say the player list is empty"

start second "$second"
wait_for "$work/second.log" "Host called vlCreateSessionComplete" 600 "${pids[1]}" ||
  fail "the second server did not come up beside the first"
second_home=$(sed -n 's/^QZ_HOME=\([^ ]*\) .*/\1/p' <<<"$second" | sed "s|\$PWD|$top|")
second_query=$(sed -n 's/.*QZ_QUERY_PORT=\([0-9]*\).*/\1/p' <<<"$second")
build/release/bin/qz_query --server "127.0.0.1:$second_query" --word-file "$second_home/query_word.txt" info \
  >"$work/query2.log" 2>&1 || fail "the second server does not answer on its query port"

bash -c "$match" >"$work/match.log" 2>&1 || fail "the sample match failed"
grep -q "^the game ended:" "$work/match.log" || fail "the sample match did not end"
limit=$(sed -n 's/.*scr_dm_scorelimit \([0-9]*\).*/\1/p' <<<"$match_server")
grep -q "^RESULT " "$work/match.log" || fail "the sample match gave no results"
grep -q "^RESULT [0-9]* $limit " "$work/match.log" || fail "the sample match ended before anyone reached the score limit $limit"
echo "README check: the sample match (to its score limit $limit), the query example and a second server ran as the README shows"
