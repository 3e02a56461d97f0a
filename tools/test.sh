#!/usr/bin/env bash
# Builds textloom and runs every test: the normal build and its Debian
# package, then a build with AddressSanitizer and UndefinedBehaviorSanitizer,
# then short fuzz runs. The last line says whether everything passed. The
# tests' temporary files go to a directory of this run, which is removed at
# the end.
set -euo pipefail
cd "$(dirname "$0")/.."
step="setup"
# In memory where the machine has it: the tests flush their files often, and
# a flush to memory costs nothing, whatever the disk.
if [[ -d /dev/shm && -w /dev/shm ]]; then
  scratch=$(mktemp -d -p /dev/shm tl.XXXXXX)
else
  scratch=$(mktemp -d)
fi
# Tests that drop their privileges still reach their own directories.
chmod 0755 "$scratch"
finish() {
  local rc=$?
  rm -rf "$scratch"
  if ((rc == 0)); then
    echo "tools/test.sh: PASSED: both builds, every test, the Debian package and every fuzz run"
  else
    echo "tools/test.sh: FAILED: $step (exit status $rc)"
  fi
}
trap finish EXIT
trap 'exit 130' INT TERM HUP
export TMPDIR="$scratch"
tools/setup.sh
jobs=$(nproc)
step="the normal build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
step="the tests of the normal build"
ctest --test-dir build --output-on-failure -j"$jobs"
# The Debian package: built, checked by lintian, unpacked and run from a
# scratch directory; installed and removed only with TEXTLOOM_INSTALL_PACKAGE=1.
step="the Debian package"
tools/package_test.sh build
step="the sanitizer build"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTEXTLOOM_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
step="the tests of the sanitizer build"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j"$jobs"
# Fuzz each input reader for a bounded time under the sanitizers.
step="the fuzz runs"
tools/fuzz.sh 15
