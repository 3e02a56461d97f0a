#!/usr/bin/env bash
# Builds the libFuzzer targets with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each for a bounded time on a copy of its
# seed corpus. Usage: tools/fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTEXTLOOM_FUZZ=ON -DTEXTLOOM_TESTS=OFF -DTEXTLOOM_SANITIZE=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The targets' scratch files go there too.
export TMPDIR="$work"
for target in build-fuzz/tests/fuzz/*_fuzz; do
  name=$(basename "$target" _fuzz)
  mkdir -p "$work/$name"
  cp -r "tests/fuzz/corpus/$name/." "$work/$name/" 2>/dev/null || true
  rc=0
  "$target" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=1024 \
    -print_final_stats=1 "$work/$name" >"$work/$name.log" 2>&1 || rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log")
  echo "fuzz $name: ${runs:-0} executions in ${seconds}s, exit $rc"
  if [[ $rc -ne 0 ]]; then tail -40 "$work/$name.log"; exit 1; fi
done
