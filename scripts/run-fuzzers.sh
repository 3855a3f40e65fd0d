#!/usr/bin/env bash
# Runs every fuzz harness for a bounded time, several at once; fails if any finds a fault.
set -uo pipefail
bindir=$1 corpus=$2 seconds=$3 jobs=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names=()
for f in "$bindir"/fuzz_*; do
  [ -x "$f" ] || continue
  names+=("$(basename "$f")")
done
if [ ${#names[@]} -eq 0 ]; then
  echo "fuzz: no harnesses"
  exit 0
fi
run_one() {
  local name=$1 seed=$corpus/${1#fuzz_}
  mkdir -p "$work/$name"
  local dirs=("$work/$name")
  [ -d "$seed" ] && dirs+=("$seed")
  if "$bindir/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$work/$name-" "${dirs[@]}" >"$work/$name.log" 2>&1; then
    echo "fuzz: $name ok"
    return 0
  fi
  echo "fuzz: $name FAILED"
  tail -n 40 "$work/$name.log"
  return 1
}
export -f run_one
export bindir corpus seconds work
printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
rc=$?
if [ $rc -ne 0 ]; then
  echo "fuzz: some harnesses failed"
  exit 1
fi
echo "fuzz: ${#names[@]} harnesses ran"
