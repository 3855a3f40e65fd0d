#!/usr/bin/env bash
# Builds the release server and starts it on the bundled sample content.
# Extra arguments are passed to the server's command line (after the ports below, so that they
# win). The server's game port is QZ_GAME_PORT (UDP, default 3075) and its query port
# QZ_QUERY_PORT (UDP, default 27015); its home folder is QZ_HOME (default build/release/home).
# Unless QZ_SAMPLE_BACKEND=0 (a real deployment names its own back end with authAddr: and
# lsgAddr:), the test lobby server runs beside it on loopback as the sample back end
# (lobby on QZ_LOBBY_PORT, default 3074; authentication on QZ_AUTH_PORT, default 3073), with
# the test discovery server standing in for the back end's address discovery, which the network
# start waits for: on UDP port 3074 (the port the network layer asks) of QZ_DISCOVERY_ADDR
# (default 127.0.0.1), and on a free port of the same loopback network's .2 address. A second
# sample server on this machine takes other values of all five and its own home folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/qz-ccache}
build=${QZ_RUN_BUILD:-$top/build/release}
backend=${QZ_SAMPLE_BACKEND:-1}
targets=(qz_ds qz_content qz_query)
[ "$backend" = 0 ] || targets+=(qz_lobby_server qz_discovery_server)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_TESTS=OFF -DQZ_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
# The home folder holds main/ds.cfg and receives the console log; the zones lie beside the
# program, signed with the key pair the build made.
home=${QZ_HOME:-$build/home}
mkdir -p "$home"
cd "$home"
server=("$build/bin/qz_ds" +set sys_fastfileKeyFile "$build/keys/fastfile_public.der"
  +set net_port "${QZ_GAME_PORT:-3075}" +set query_port "${QZ_QUERY_PORT:-27015}")
if [ "$backend" = 0 ]; then
  exec "${server[@]}" "$@"
fi
lobby_port=${QZ_LOBBY_PORT:-3074}
auth_port=${QZ_AUTH_PORT:-3073}
discovery_addr=${QZ_DISCOVERY_ADDR:-127.0.0.1}
discovery_alternate="${discovery_addr%.*}.2"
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
for _ in $(seq 50); do
  grep -q "authentication on" "$lobby_log" 2>/dev/null && grep -q "READY" "$discovery_log" 2>/dev/null && break
  if grep -q "FAILED" "$discovery_log" 2>/dev/null; then
    echo "the discovery address $discovery_addr:3074 is taken (another sample server?): set QZ_DISCOVERY_ADDR" >&2
    exit 1
  fi
  kill -0 "$lobby_pid" 2>/dev/null || { cat "$lobby_log" >&2; exit 1; }
  kill -0 "$discovery_pid" 2>/dev/null || { cat "$discovery_log" >&2; exit 1; }
  sleep 0.1
done
echo "sample back end: lobby 127.0.0.1:$lobby_port, authentication 127.0.0.1:$auth_port, discovery $discovery_addr:3074 (logs $lobby_log, $discovery_log)"
discovery=()
for name in vl_stun_server_us vl_stun_server_eu vl_stun_server_jp vl_stun_server_au; do
  discovery+=(+set "$name" "$discovery_addr")
done
# The sample data centre's id; without one the server warns that no-one will connect to it.
dcid=${QZ_DCID:-1}
"${server[@]}" "${discovery[@]}" "authAddr:127.0.0.1:$auth_port" "lsgAddr:127.0.0.1:$lobby_port" "dcid:$dcid" "$@"
