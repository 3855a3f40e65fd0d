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
# Inputs kept for faults they once found (regress_*) stay; the rest is made again.
find "$zone" "$signed" -type f ! -name 'regress_*' -delete 2>/dev/null || true
mkdir -p "$zone" "$signed"
QZ_WRITE_ZONE_SEEDS=$zone "$build/tests/test_tools" --gtest_filter='*RoundTrip*.EveryTypeLoadsAsWritten' >/dev/null
# A raw file past the fastfile read buffer (256 KiB), so that signed data blocks straddle
# two reads: the small raw file's stream with 270000 bytes of data in place of its 13.
python3 - "$zone/rawfile" "$zone/rawfile_past_the_read_buffer" <<'PY'
import struct, sys
s = bytearray(open(sys.argv[1], 'rb').read())
n = 270000
struct.pack_into('<Q', s, 16 + 8 * 3, struct.unpack_from('<Q', s, 16 + 8 * 3)[0] - 13 + n)
struct.pack_into('<i', s, 0x90, n)
open(sys.argv[2], 'wb').write(bytes(s[:-13]) + bytes((i * 7) & 255 for i in range(n)))
PY
i=0
for f in "$zone"/*; do
  case $(basename "$f") in regress_*) continue ;; esac
  # Alternately compressed and stored; now and then one damage kind, so each is in the corpus.
  flags=$(( (i % 2) | (i % 5 == 4 ? ((i / 5) % 7 + 1) << 1 : 0) ))
  { printf "\\x$(printf %02x $flags)\\x10\\x00\\x00\\x00\\x5a"; cat "$f"; } >"$signed/$(basename "$f")"
  i=$((i + 1))
done
# The large one stored, so that its blocks hold it as it is.
{ printf '\x01\x10\x00\x00\x00\x5a'; cat "$zone/rawfile_past_the_read_buffer"; } >"$signed/rawfile_past_the_read_buffer"
echo "seeds: $(ls "$zone" | wc -l) zone streams"
