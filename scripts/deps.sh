#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what building and running Kestrove needs on Debian; with --test, also what
# its tests add. The run command asks for the first, the test command for both.
#   deps.sh [--test]
set -euo pipefail
# The compiler and build tools, the Qt window, and the headers of the libraries the
# programs open at run time (which bring those libraries along).
run_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev
  libsystemd-dev libnftables-dev libiptc-dev librpm-dev
  nlohmann-json3-dev
)
# The tests, benchmarks and fuzz targets; the Windows cross builds and Wine to run
# them; the tools the live tests drive (a bus, rulesets, rpm databases) and make
# their fixtures with (a test certificate, a signed program); the Debian
# package's checks; and a Prometheus server with node_exporter for the fleet.
test_packages=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine wine64 wine32:i386
  dbus nftables iproute2 iptables rpm rpm2cpio
  openssl osslsigncode
  xvfb xauth imagemagick
  python3 python3-jsonschema
  prometheus prometheus-node-exporter
  procps util-linux
  dpkg-dev lintian desktop-file-utils file man-db groff-base bash-completion
)
packages=("${run_packages[@]}")
tests=false
case ${1:-} in
--test) tests=true; packages+=("${test_packages[@]}") ;;
"") ;;
*) echo "usage: $0 [--test]" >&2; exit 2 ;;
esac
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

# The 32-bit Wine (for the i686 build's tests, and for 32-bit children of the 64-bit
# build's) comes from the i386 architecture.
update=false
if [ "$tests" = true ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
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
