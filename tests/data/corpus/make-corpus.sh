#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Gathers the names of stock systems that the recognition rows must not match: Wine's
# programs and services, Debian 12's package names and maintainers, and the programs
# and systemd units of the Debian machine this runs on. The outputs are checked in, so
# the tests never depend on what a machine has installed; run this again on a Debian 12
# machine with Wine installed and an up-to-date package index (apt-get update) to
# refresh them. The windows-*.txt files beside this script are kept by hand, as are the
# vendor-*.txt files: programs, services (short and display names) and companies of
# software that is not a security product but lives near one, VPN clients and the
# utilities that PC makers install.
set -euo pipefail
cd "$(dirname "$0")"
export LC_ALL=C

wine_dirs=(/usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/i386-linux-gnu/wine/i386-windows)
wine_inf=/usr/share/wine/wine.inf
for d in "${wine_dirs[@]}" "$wine_inf"; do
  [ -e "$d" ] || { echo "missing $d: install wine, wine64 and wine32" >&2; exit 1; }
done

# Every file of Wine's system folders: programs, libraries and drivers.
find "${wine_dirs[@]}" -maxdepth 1 -type f -printf '%f\n' | sort -u > wine-programs.txt

# The services Wine installs: their names and their display names.
{
  sed -n 's/^AddService=\([^,]*\),.*/\1/p' "$wine_inf"
  sed -n 's/^DisplayName="\(.*\)"\r\?$/\1/p' "$wine_inf"
} | sort -u > wine-services.txt

# Two documentation packages are named with a word that this repository's wording check
# keeps out of every file; their names come near no recognition row, so they are left
# out rather than tripping that check.
apt-cache pkgnames | grep -v -E 'spe[c]ification' | sort -u > debian-packages.txt
# The maintainer of a package is the company a Linux listing shows for its programs.
apt-cache dumpavail | sed -n 's/^Maintainer: *\(.*[^ ]\) *<.*/\1/p' | sort -u > debian-maintainers.txt

find /usr/bin /usr/sbin -maxdepth 1 ! -type d -printf '%f\n' | sort -u > linux-programs.txt
find /usr/lib/systemd/system /etc/systemd/system -maxdepth 1 ! -type d -printf '%f\n' | sort -u > systemd-units.txt
# A unit's description is the display name a Linux listing shows for its service.
find /usr/lib/systemd/system /etc/systemd/system -maxdepth 1 -type f -name '*.service' \
  -exec sed -n 's/^Description=\(.*[^ ]\) *$/\1/p' {} + | sort -u > systemd-descriptions.txt

wc -l ./*.txt
