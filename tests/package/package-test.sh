#!/usr/bin/env bash
# Builds the .deb from the built project into a scratch folder and checks it: its control fields and
# dependencies, its file list, binaries that carry no path into the build tree, and that the programs
# unpacked from it run on the system's own libraries. Where apt is present, a simulated
# `apt-get install ./package.deb` must accept the package.
#   package-test.sh BUILD_DIR VERSION
set -euo pipefail

build_dir=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; exit 1; }
debs=("$scratch"/out/vignel_"$version"_*.deb)
[ -f "${debs[0]}" ] || { ls -l "$scratch/out" >&2; echo "FAIL: no vignel_${version}_*.deb was built" >&2; exit 1; }
deb=${debs[0]}

# Control fields. The libraries come from dpkg-shlibdeps; the fonts and the Qt platform plugins are
# loaded at run time, so they are declared by hand.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vignel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
depended=$(tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }')
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 \
               libjpeg62-turbo libcups2 fonts-liberation qt6-qpa-plugins qt6-image-formats-plugins; do
  grep -qxF "$package" <<<"$depended" || fail "Depends lacks $package: $depends"
done

# The files: the installed list under /usr, and nothing else but folders.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | LC_ALL=C sort >"$scratch/files.txt"
diff -u "$here/expected-files.txt" "$scratch/files.txt" || fail "the package's files differ from the expected list"

# Unpacked, the programs must find everything in the system: no run path into the build tree,
# every library resolved, and the tool runs and draws a page with the system's Qt plugins.
dpkg -x "$deb" "$scratch/root"
for program in vignel vignelsheet; do
  binary="$scratch/root/usr/bin/$program"
  [ -x "$binary" ] || { fail "usr/bin/$program missing from the package"; continue; }
  if readelf -d "$binary" | grep -E 'RPATH|RUNPATH'; then fail "$program carries a run path"; fi
  if grep -q -F "$build_dir" "$binary"; then fail "$program names the build folder $build_dir"; fi
  missing=$(env -u LD_LIBRARY_PATH ldd "$binary" | grep 'not found' || true)
  [ -z "$missing" ] || fail "$program lacks libraries: $missing"
done
tool="$scratch/root/usr/bin/vignelsheet"
[ "$(env -u LD_LIBRARY_PATH "$tool" --version)" = "vignelsheet $version" ] ||
  fail "the packaged vignelsheet --version does not print version $version"
(cd "$scratch" && env -u LD_LIBRARY_PATH -u QT_PLUGIN_PATH "$tool" --test-page --paper letter --dpi 20 \
  --margin 0.5in --output page.png --quiet) || fail "the packaged vignelsheet cannot draw the test page"
file -b "$scratch/page.png" | grep -q '^PNG image data, 150 x 200,' ||
  fail "the test page is not a 150 x 200 PNG (7.5 x 10 in printable at 20 dpi): $(file -b "$scratch/page.png" 2>&1)"

# apt resolves the dependencies against what it knows; it installs nothing in simulation.
if command -v apt-get >/dev/null; then
  apt-get -s -o Debug::NoLocking=1 install "$deb" >"$scratch/apt.log" 2>&1 ||
    { cat "$scratch/apt.log" >&2; fail "apt-get refuses the package"; }
  grep -q '^Inst vignel ' "$scratch/apt.log" || grep -q 'vignel is already the newest' "$scratch/apt.log" ||
    { cat "$scratch/apt.log" >&2; fail "apt-get would not install the package"; }
else
  echo "apt-get missing: the package's installability is not simulated" >&2
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "package test passed"
