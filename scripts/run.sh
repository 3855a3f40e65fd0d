#!/usr/bin/env bash
# Builds the release server and starts it on the bundled sample content.
# Extra arguments are passed to the server's command line (after the ports and the console log
# setting below, so that they win). The server's game port is QZ_GAME_PORT (UDP, default 3075)
# and its query port QZ_QUERY_PORT (UDP, default 27015); its home folder is QZ_HOME (default
# build/release/home).
# Unless QZ_SAMPLE_BACKEND=0 (a real deployment names its own back end with authAddr: and
# lsgAddr:), the test lobby server runs beside it on loopback as the sample back end
# (lobby on QZ_LOBBY_PORT, default 3074; authentication on QZ_AUTH_PORT, default 3073), with
# the test discovery server standing in for the back end's address discovery, which the network
# start waits for: on UDP port 3074 (the port the network layer asks) of QZ_DISCOVERY_ADDR
# (default 127.0.0.1), and on a free port of the same loopback network's .2 address. A second
# sample server on this machine takes other values of all five and its own home folder; a start
# whose ports are held stops before it touches its home folder. Any home folder gets the
# build's main/ds.cfg when it has none.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/qz-ccache}
build=${QZ_RUN_BUILD:-$top/build/release}
backend=${QZ_SAMPLE_BACKEND:-1}
targets=(qz_ds qz_content qz_query)
[ "$backend" = 0 ] || targets+=(qz_lobby_server qz_discovery_server)
home=${QZ_HOME:-$build/home}
game_port=${QZ_GAME_PORT:-3075}
query_port=${QZ_QUERY_PORT:-27015}
query_address=
# The server's own arguments come last and win: a port they give is the one checked below.
args=("$@")
for ((i = 0; i + 2 < ${#args[@]}; ++i)); do
  [ "${args[i]}" = +set ] || continue
  case "${args[i + 1]}" in
    net_port) game_port=${args[i + 2]} ;;
    query_port) query_port=${args[i + 2]} ;;
    query_address) query_address=${args[i + 2]} ;;
  esac
done
lobby_port=${QZ_LOBBY_PORT:-3074}
auth_port=${QZ_AUTH_PORT:-3073}
discovery_addr=${QZ_DISCOVERY_ADDR:-127.0.0.1}
discovery_alternate="${discovery_addr%.*}.2"

# Whether a socket of the kind (u: UDP, t: listening TCP) holds the port on the address, or on
# every address ("*": the socket to be opened binds every address itself).
held() {
  local list
  if [ "$1" = u ]; then list=$(ss -Hnua); else list=$(ss -Hnlt); fi
  awk -v want="$2" -v port="$3" '
    { at = match($4, /:[0-9]+$/); if (!at || substr($4, at + 1) != port) next
      host = substr($4, 1, at - 1)
      if (want == "*" || host == want || host == "0.0.0.0" || host == "*" || host == "[::]") found = 1 }
    END { exit !found }' <<<"$list"
}
# A second start of a running instance stops here, before it touches any file of the home
# folder (the logs and the console log of the running one).
taken=()
if command -v ss >/dev/null; then
  if [ "$game_port" != 0 ] && held u '*' "$game_port"; then taken+=("the game port $game_port (UDP)"); fi
  if [ "$query_port" != 0 ] && held u "${query_address:-*}" "$query_port"; then
    taken+=("the query port $query_port (UDP)")
  fi
  if [ "$backend" != 0 ]; then
    if [ "$lobby_port" != 0 ] && held t 127.0.0.1 "$lobby_port"; then taken+=("the lobby port 127.0.0.1:$lobby_port (TCP)"); fi
    if [ "$auth_port" != 0 ] && held t 127.0.0.1 "$auth_port"; then
      taken+=("the authentication port 127.0.0.1:$auth_port (TCP)")
    fi
    if held u "$discovery_addr" 3074; then taken+=("the discovery address $discovery_addr:3074 (UDP)"); fi
  fi
fi
if [ ${#taken[@]} -gt 0 ]; then
  echo "run.sh: in use (another instance?); nothing in $home was touched:" >&2
  printf '  %s\n' "${taken[@]}" >&2
  echo "give this one other values: QZ_GAME_PORT, QZ_QUERY_PORT, QZ_LOBBY_PORT, QZ_AUTH_PORT, QZ_DISCOVERY_ADDR" >&2
  exit 1
fi

# The build comes after the check: it refreshes the default home's main/ds.cfg.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_TESTS=OFF -DQZ_BENCH=OFF >/dev/null
# CMAKE_BUILD_PARALLEL_LEVEL bounds the build jobs (all processors without it).
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "${targets[@]}"

# Every home folder is prepared as the build prepares its own: the server configuration
# main/ds.cfg and the key bindings beside it (a home's own copies are kept). The zones lie
# beside the program, signed with the key pair the build made.
mkdir -p "$home/main"
for file in ds.cfg keys_mp.cfg; do
  [ -e "$home/main/$file" ] || cp "$build/home/main/$file" "$home/main/$file"
done
cd "$home"
# The console log main/console_mp_dedicated.log is on and flushed line by line, so that
# scripts/play_match.sh reads it as it grows (+set ds_logfile 0 or 1 after run.sh changes that).
server=("$build/bin/qz_ds" +set sys_fastfileKeyFile "$build/keys/fastfile_public.der"
  +set net_port "${QZ_GAME_PORT:-3075}" +set query_port "${QZ_QUERY_PORT:-27015}" +set ds_logfile 2)
if [ "$backend" = 0 ]; then
  exec "${server[@]}" "$@"
fi
lobby_log="$home/lobby_server.log"
# Its log names each published session (id and key), where scripts/play_match.sh finds it.
LOBBY_PRINT_SESSIONS=1 "$build/bin/qz_lobby_server" "$lobby_port" 0x1234 "$auth_port" >"$lobby_log" 2>&1 &
lobby_pid=$!
discovery_log="$home/discovery_server.log"
# The discovery server's run time is bounded; the trap ends it with the server anyway.
"$build/bin/qz_discovery_server" --primary "$discovery_addr:3074" --alternate "$discovery_alternate:0" --seconds 2000000 \
  >"$discovery_log" 2>&1 &
discovery_pid=$!
trap 'kill "$lobby_pid" "$discovery_pid" 2>/dev/null || true; wait "$lobby_pid" "$discovery_pid" 2>/dev/null || true' EXIT
# The back end is up once the lobby server says that its authentication service listens and
# the discovery server is ready; otherwise the start ends with the back end's own words.
stopped() {
  echo "run.sh: $1:" >&2
  cat "$2" >&2
  exit 1
}
ready=0
for _ in $(seq 100); do
  if grep -q "^lobby_server: authentication on " "$lobby_log" && grep -q "^READY" "$discovery_log"; then
    ready=1
    break
  fi
  if grep -q "^FAILED" "$discovery_log"; then
    stopped "the discovery address $discovery_addr:3074 is taken (another sample server?): set QZ_DISCOVERY_ADDR" \
      "$discovery_log"
  fi
  kill -0 "$lobby_pid" 2>/dev/null || stopped "the sample lobby server did not start" "$lobby_log"
  kill -0 "$discovery_pid" 2>/dev/null || stopped "the discovery server did not start" "$discovery_log"
  sleep 0.1
done
[ "$ready" = 1 ] || stopped "the sample back end did not come up within 10 s" <(cat "$lobby_log" "$discovery_log")
echo "sample back end: lobby 127.0.0.1:$lobby_port, authentication 127.0.0.1:$auth_port, discovery $discovery_addr:3074 (logs $lobby_log, $discovery_log)"
discovery=()
for name in vl_stun_server_us vl_stun_server_eu vl_stun_server_jp vl_stun_server_au; do
  discovery+=(+set "$name" "$discovery_addr")
done
# The sample data centre's id; without one the server warns that no-one will connect to it.
dcid=${QZ_DCID:-1}
"${server[@]}" "${discovery[@]}" "authAddr:127.0.0.1:$auth_port" "lsgAddr:127.0.0.1:$lobby_port" "dcid:$dcid" "$@"
