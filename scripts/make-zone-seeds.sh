#!/usr/bin/env bash
# Remakes the seed corpora of the zone asset fuzzers from the fastfile writer's round trips:
# one zone stream per case (every asset type with a stream layout) in fuzz/corpus/zone_assets,
# and the same streams behind the signed-stream harness's six bytes (no damage, stored or
# compressed) in fuzz/corpus/fastfile_signed.
# Usage: scripts/make-zone-seeds.sh [build folder with test_tools, default build/asan]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/asan}
zone=$top/fuzz/corpus/zone_assets
signed=$top/fuzz/corpus/fastfile_signed
rm -rf "$zone" "$signed"
mkdir -p "$zone" "$signed"
QZ_WRITE_ZONE_SEEDS=$zone "$build/tests/test_tools" --gtest_filter='*RoundTrip*.EveryTypeLoadsAsWritten' >/dev/null
i=0
for f in "$zone"/*; do
  # Alternately compressed and stored; now and then one damage kind, so each is in the corpus.
  flags=$(( (i % 2) | (i % 5 == 4 ? ((i / 5) % 7 + 1) << 1 : 0) ))
  { printf "\\x$(printf %02x $flags)\\x10\\x00\\x00\\x00\\x5a"; cat "$f"; } >"$signed/$(basename "$f")"
  i=$((i + 1))
done
echo "seeds: $(ls "$zone" | wc -l) zone streams"
