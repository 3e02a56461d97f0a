#!/usr/bin/env bash
# Installs the Debian packages that building and testing textloom needs,
# where they are missing; given package names, those instead.
set -euo pipefail
packages=(g++ cmake make pkg-config libncurses-dev libgtest-dev libgmock-dev libvterm-dev libicu-dev libisal-dev clang libclang-rt-14-dev dpkg-dev file binutils lintian)
(($#)) && packages=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
