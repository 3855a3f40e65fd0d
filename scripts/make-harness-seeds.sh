#!/usr/bin/env bash
# Remakes the seed corpora of the harnesses that write their own: each runs once with
# QZ_WRITE_SEEDS and writes its seeds from the real writers (the online library's packet
# writers and clients, the test introducer, the query tool, the test lobby host and the
# server's reliable layer, the storage writer's title files).
# Usage: scripts/make-harness-seeds.sh [fuzz build folder, default build/fuzz]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/fuzz}
for name in qv_nat_traversal qv_qos_probe ping_echo ds_connectionless player_data_verify motd_text; do
  out=$top/fuzz/corpus/$name
  # Inputs kept for faults they once found (regress_*) stay; the rest is made again.
  find "$out" -type f ! -name 'regress_*' -delete 2>/dev/null || true
  mkdir -p "$out"
  QZ_WRITE_SEEDS=$out "$build/fuzz/fuzz_$name" >/dev/null
  echo "seeds: $name $(ls "$out" | wc -l)"
done
