#!/usr/bin/env bash
# Builds the Debian package from a build directory and checks it: the files
# it holds, lintian (no error, no warning), and both programs unpacked from
# it into a scratch directory: their version, their hardening (PIE, full
# RELRO, fortified functions, stack protector) and a small import and undo on
# the demo database. Nothing is installed on this machine unless
# TEXTLOOM_INSTALL_PACKAGE=1 (CI sets it, on a machine of its own): then the
# package is also installed with apt, checked the same way from /usr/bin and
# removed again. Usage: tools/package_test.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
for tool in lintian readelf; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: tools/setup.sh installs it" >&2; exit 1; }
done
rm -f "$build"/textloom_*.deb
(cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
debs=("$build"/textloom_*.deb)
deb=${debs[0]}
echo "package: $(basename "$deb")"

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in usr/bin/textloom usr/bin/notescan usr/share/man/man1/textloom.1.gz usr/share/man/man1/notescan.1.gz \
  usr/share/bash-completion/completions/textloom usr/share/bash-completion/completions/notescan \
  usr/share/doc/textloom/copyright usr/share/doc/textloom/changelog.gz usr/share/doc/textloom/README.md.gz; do
  grep -qx "\./$f" <<<"$contents" || { echo "the package lacks /$f" >&2; exit 1; }
done

# lintian says so when run as root; that line is not about the package.
if ! lintian --fail-on error,warning --display-info "$deb" >"$build/lintian.log" 2>&1; then
  cat "$build/lintian.log" >&2
  echo "lintian found an error or a warning in $(basename "$deb")" >&2
  exit 1
fi
grep -v 'running with root privileges' "$build/lintian.log" | sed 's/^/lintian: /' || true

scratch=$(mktemp -d)
sudo=""
installed=0 # 1: installed here, to be removed at the end
cleanup() {
  rm -rf "$scratch"
  if ((installed)); then $sudo apt-get purge -y -o DPkg::Lock::Timeout=120 textloom >/dev/null 2>&1; fi
}
trap cleanup EXIT
want="textloom $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"

# Fails unless the program at PATH is a position-independent executable with
# its relocations read-only and bound at start, fortified buffer functions
# and stack canaries.
check_hardening() {
  local program=$1 dynamic symbols
  dynamic=$(readelf -d "$program")
  symbols=$(readelf --dyn-syms -W "$program")
  grep -q 'FLAGS_1.*NOW.*PIE' <<<"$dynamic" || { echo "$program: not PIE with immediate binding" >&2; exit 1; }
  readelf -lW "$program" | grep -q GNU_RELRO || { echo "$program: no read-only relocations" >&2; exit 1; }
  grep -q '__stack_chk_fail' <<<"$symbols" || { echo "$program: no stack protector" >&2; exit 1; }
  grep -qE ' __[a-z_]+_chk@' <<<"$symbols" || { echo "$program: no fortified functions" >&2; exit 1; }
}

# Checks textloom and notescan in BIN (and the completion in COMPLETIONS):
# the version, the hardening, an import into a demo database that notescan
# finds sound, and an undo that restores both changed files byte for byte.
check_programs() {
  local bin=$1 completions=$2 db got
  got=$("$bin/textloom" --version)
  [[ $got == "$want" ]] || { echo "$bin/textloom --version printed '$got', expected '$want'" >&2; exit 1; }
  "$bin/notescan" --version >/dev/null
  check_hardening "$bin/textloom"
  check_hardening "$bin/notescan"
  db=$(mktemp -d "$scratch/demo.XXXXXX")
  "$bin/notescan" demo "$db" >/dev/null
  cp "$db/INDIV2.DAT" "$db/NOTES2.DAT" "$scratch/"
  "$bin/textloom" add --rin 1 "$db" "$db/SAMPLE.TXT" >/dev/null
  "$bin/notescan" check "$db" >/dev/null
  "$bin/textloom" undo "$db" >/dev/null
  cmp "$db/INDIV2.DAT" "$scratch/INDIV2.DAT"
  cmp "$db/NOTES2.DAT" "$scratch/NOTES2.DAT"
  # The completion is found by its command's name.
  bash -c "source '$completions/textloom' && complete -p textloom" >/dev/null
  echo "$bin: $got, hardened; an import and its undo on the demo database"
}

dpkg-deb -x "$deb" "$scratch/root"
check_programs "$scratch/root/usr/bin" "$scratch/root/usr/share/bash-completion/completions"

[[ ${TEXTLOOM_INSTALL_PACKAGE:-0} == 1 ]] || exit 0
if [[ $(id -u) -ne 0 ]]; then
  sudo -n true 2>/dev/null || { echo "installing the package needs root or sudo" >&2; exit 1; }
  sudo="sudo -n"
fi
# A textloom installed before stays installed (as this package) afterwards.
dpkg-query -W -f='${Status}' textloom 2>/dev/null | grep -q "install ok installed" || installed=1
# The lock time-out lets a second test run wait for the first one's apt.
if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends \
  -o DPkg::Lock::Timeout=120 "$deb" >"$build/apt-install.log" 2>&1; then
  cat "$build/apt-install.log" >&2
  exit 1
fi
check_programs /usr/bin /usr/share/bash-completion/completions
