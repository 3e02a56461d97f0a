#!/usr/bin/env bash
# Builds the Debian package from a build directory, checks what it holds,
# installs it with apt, runs both programs from the installed path and
# removes the package again. Usage: tools/package_test.sh [BUILD_DIR]
# Installing needs root (or sudo); without either, the package is built and
# its contents checked only.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
rm -f "$build"/textloom_*.deb
(cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
debs=("$build"/textloom_*.deb)
deb=${debs[0]}
echo "package: $(basename "$deb")"

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in usr/bin/textloom usr/bin/notescan usr/share/man/man1/textloom.1 usr/share/man/man1/notescan.1 \
  usr/share/bash-completion/completions/textloom usr/share/bash-completion/completions/notescan; do
  grep -qx "\./$f" <<<"$contents" || { echo "the package lacks /$f" >&2; exit 1; }
done

sudo=""
if [[ $(id -u) -ne 0 ]]; then
  if ! sudo -n true 2>/dev/null; then
    echo "not root and no sudo: the package is not installed"
    exit 0
  fi
  sudo="sudo -n"
fi
wasInstalled=$(dpkg-query -W -f='${Status}' textloom 2>/dev/null | grep -c "install ok installed" || true)
# The lock time-out lets a second test run wait for the first one's apt.
if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends \
  -o DPkg::Lock::Timeout=120 "$deb" >"$build/apt-install.log" 2>&1; then
  cat "$build/apt-install.log" >&2
  exit 1
fi
cleanup() { [[ $wasInstalled -ne 0 ]] || $sudo apt-get purge -y -o DPkg::Lock::Timeout=120 textloom >/dev/null 2>&1; }
trap cleanup EXIT

want="textloom $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
got=$(/usr/bin/textloom --version)
[[ $got == "$want" ]] || { echo "/usr/bin/textloom --version printed '$got', expected '$want'" >&2; exit 1; }
/usr/bin/notescan --version >/dev/null
# The installed completion is found by its command's name.
bash -c 'source /usr/share/bash-completion/completions/textloom && complete -p textloom' >/dev/null
echo "installed: /usr/bin/textloom --version: $got"
