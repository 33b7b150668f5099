#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package from a build folder and checks it as a user's system
# would see it: its control fields and dependencies, its files, the desktop entry,
# lintian, and the unpacked kestrove-cli running from where it was unpacked.
#   package-test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$(dirname "$0")/../..")
export LC_ALL=C.UTF-8
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
out=$build/package
rm -rf "$out"
(cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log"; exit 1; }
deb=$out/kestrove_${version}_$arch.deb
[ -f "$deb" ] || { fail "cpack made no $deb"; ls -l "$out"; exit 1; }

root=$out/root
dpkg-deb --extract "$deb" "$root"

echo "--- dpkg-deb --info"
dpkg-deb --info "$deb"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kestrove ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"
[ "$(field Section)" = admin ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"

# Every library the programs link comes from a package the package depends on:
# dpkg-shlibdeps worked out the dependencies, and none is missing.
depends=$(field Depends)
# The package that owns a library file; dpkg knows it under /lib or /usr/lib.
owner_of() {
  local path
  for path in "$1" "/usr$1" "${1#/usr}"; do
    dpkg-query --search "$path" 2>/dev/null | head -n 1 | cut -d: -f1 && return
  done
}
# The libraries the programs open at run time (rpm, nftables, iptables, systemd) are
# named by their sonames in the programs and found beside the C library.
for program in kestrove-cli kestrove; do
  binary=$root/usr/bin/$program
  paths=$(ldd "$binary")
  opened=$(strings "$binary" | grep -oE 'lib[A-Za-z0-9_+-]+\.so\.[0-9]+$' | sort -u)
  [ "$program" != kestrove-cli ] || grep -qx 'libnftables\.so\.[0-9]*' <<<"$opened" ||
    fail "$program names no libnftables soname to open: $opened"
  for soname in $(objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }') $opened; do
    library=$(awk -v soname="$soname" '$1 == soname && $2 == "=>" { print $3 }' <<<"$paths")
    libc=$(awk '$1 == "libc.so.6" && $2 == "=>" { print $3 }' <<<"$paths")
    [ -n "$library" ] || library=$(dirname "$libc")/$soname
    owner=$(owner_of "$library")
    if [ -z "$owner" ]; then
      fail "no package owns $soname ($library), which $program links or opens"
    elif ! sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends" | grep -qxF "$owner"; then
      fail "$program links or opens $soname of $owner, which Depends does not name: $depends"
    fi
  done
done

echo "--- dpkg-deb --contents"
dpkg-deb --contents "$deb"
icons=""
for size in 16 24 32 48 64 128 256; do
  icons+="./usr/share/icons/hicolor/${size}x$size/apps/kestrove.png"$'\n'
done
expected=$(sort <<EOF
./usr/bin/kestrove
./usr/bin/kestrove-cli
./usr/lib/systemd/system/kestrove-metrics.service
./usr/lib/systemd/system/kestrove-metrics.timer
./usr/share/applications/kestrove.desktop
./usr/share/bash-completion/completions/kestrove-cli
./usr/share/doc/kestrove/README.md
./usr/share/doc/kestrove/changelog.gz
./usr/share/doc/kestrove/copyright
${icons}./usr/share/icons/hicolor/scalable/apps/kestrove.svg
./usr/share/kestrove/prometheus/kestrove.rules.yml
./usr/share/man/man1/kestrove-cli.1.gz
./usr/share/man/man1/kestrove.1.gz
EOF
)
actual=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$actual" = "$expected" ] || fail "the package's files differ from the expected ones:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"

echo "--- desktop-file-validate"
desktop=$root/usr/share/applications/kestrove.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the desktop entry"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$root/usr/bin/$exec_program" ] || fail "the desktop entry starts '$exec_program', which the package does not hold"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$root/usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "the desktop entry's icon '$icon' is not in the package"

echo "--- the metrics units and rules"
# As in the sources (which systemd-analyze checks), so naming the package's own
# kestrove-cli; not enabled, which no maintainer script may change.
for unit in kestrove-metrics.service kestrove-metrics.timer; do
  cmp "$root/usr/lib/systemd/system/$unit" "$source_dir/packaging/systemd/$unit" ||
    fail "the package's $unit differs from packaging/systemd/$unit"
done
exec_program=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$root/usr/lib/systemd/system/kestrove-metrics.service")
[ -x "$root$exec_program" ] || fail "kestrove-metrics.service starts '$exec_program', which the package does not hold"
[ -z "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'postinst|prerm|postrm')" ] ||
  fail "the package has maintainer scripts, which could enable the units"
cmp "$root/usr/share/kestrove/prometheus/kestrove.rules.yml" "$source_dir/packaging/prometheus/kestrove.rules.yml" ||
  fail "the package's alert rules differ from packaging/prometheus/kestrove.rules.yml"
[ "$(field Suggests)" = prometheus-node-exporter ] || fail "Suggests is '$(field Suggests)'"

changelog_version=$(zcat "$root/usr/share/doc/kestrove/changelog.gz" | sed -n '1s/^kestrove (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$version" ] ||
  fail "the changelog's latest entry is for '$changelog_version', the package is $version (add an entry to packaging/debian/changelog)"

echo "--- lintian"
# Errors and warnings fail the package; every tag is shown.
if ! lintian --fail-on error,warning --display-info "$deb"; then
  fail "lintian found errors or warnings"
fi

echo "--- the unpacked kestrove-cli"
cli=$root/usr/bin/kestrove-cli
shown=$("$cli" --version)
[ "$shown" = "Kestrove Version $version" ] || fail "the unpacked kestrove-cli says '$shown'"
# Emulated listings, with no signature file of the user running the test: the
# services as the build's own tests expect them, and the products in the summary.
run=$out/emulation
mkdir -p "$run/config"
cp "$source_dir/tests/data/reports/processes.txt" "$source_dir/tests/data/reports/services.txt" "$run/"
emulate() { (cd "$run" && XDG_CONFIG_HOME="$run/config" "$cli" --emulation --format plain "$@" 2>"$run/stderr"); }
report=$(emulate --mode services-only) || fail "the unpacked kestrove-cli failed: $(cat "$run/stderr")"
expected=$(cut -d'|' -f2- "$source_dir/tests/data/reports/services-only.golden" | tail -n +2)
[ "$(tail -n +2 <<<"$report")" = "$expected" ] ||
  fail "the unpacked kestrove-cli lists the services otherwise:"$'\n'"$(diff <(echo "$expected") <(tail -n +2 <<<"$report"))"
grep -qx "Number of processes: n.a." "$run/stderr" || fail "no process count on standard error: $(cat "$run/stderr")"
report=$(emulate) || fail "the unpacked kestrove-cli failed: $(cat "$run/stderr")"
grep -qx "antivirus process from Avira detected" <<<"$report" ||
  fail "the unpacked kestrove-cli's summary misses the Avira process:"$'\n'"$report"

[ "$failures" -eq 0 ] && echo "package: $deb built and checked"
exit $((failures > 0))
