#!/usr/bin/env bash
# Builds the release server and starts it on the bundled sample content.
# Extra arguments are passed to the server's command line.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/qz-ccache}
build=${QZ_RUN_BUILD:-$top/build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_TESTS=OFF -DQZ_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target qz_ds qz_content
# The home folder holds main/ds.cfg and receives the console log; the zones lie beside the
# program, signed with the key pair the build made.
home=${QZ_HOME:-$build/home}
mkdir -p "$home"
cd "$home"
exec "$build/bin/qz_ds" +set sys_fastfileKeyFile "$build/keys/fastfile_public.der" "$@"
