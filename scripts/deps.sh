#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what building, running and testing Kestrove needs on Debian.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine wine64 wine32:i386
  qt6-base-dev
  libsystemd-dev dbus
  libnftables-dev nftables iproute2
  nlohmann-json3-dev
  libiptc-dev iptables
  librpm-dev rpm rpm2cpio
  xvfb xauth imagemagick
  python3 python3-jsonschema prometheus-node-exporter prometheus
  procps util-linux
  dpkg-dev lintian desktop-file-utils file man-db groff-base bash-completion
)
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

# The 32-bit Wine (for the i686 build's tests, and for 32-bit children of the 64-bit
# build's) comes from the i386 architecture.
update=false
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  update=true
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ "$update" = false ] && exit 0
"${sudo_cmd[@]}" apt-get update
[ ${#missing[@]} -eq 0 ] || "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
