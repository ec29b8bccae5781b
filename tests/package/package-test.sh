#!/usr/bin/env bash
# Builds the .deb from the built project into a scratch folder and checks it: its control fields and
# dependencies, its file list, binaries that carry no path into the build tree and are hardened as
# Debian builds its own, its copyright file and changelog, lintian's verdict, and that the programs
# unpacked from it run on the system's own libraries. Where apt is present, a simulated
# `apt-get install ./package.deb` must accept the package.
#   package-test.sh BUILD_DIR VERSION
set -euo pipefail

build_dir=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; exit 1; }
debs=("$scratch"/out/vignel_"$version"_*.deb)
[ -f "${debs[0]}" ] || { ls -l "$scratch/out" >&2; echo "FAIL: no vignel_${version}_*.deb was built" >&2; exit 1; }
deb=${debs[0]}

# Control fields. The libraries come from dpkg-shlibdeps; the fonts, the Qt platform plugins,
# libheif and libcups are loaded at run time, so they are declared by hand. The fonts are the pages' Liberation and the
# distribution's default UI face, which the window's dialogs and status bar get.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vignel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
packages_of() { tr ',|' '\n\n' <<<"$1" | awk '{ print $1 }'; }
depends=$(field Depends)
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 \
               libjpeg62-turbo libcups2 fonts-liberation fonts-dejavu-core qt6-qpa-plugins \
               qt6-image-formats-plugins libheif1; do
  packages_of "$depends" | grep -qxF "$package" || fail "Depends lacks $package: $depends"
done
# A printing program on a system without CUPS cannot print; a network server may stand in for it.
recommends=$(field Recommends)
for package in cups cups-client; do
  packages_of "$recommends" | grep -qxF "$package" || fail "Recommends lacks $package: '$recommends'"
  if packages_of "$depends" | grep -qxF "$package"; then fail "Depends requires $package: $depends"; fi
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

# Hardened as dpkg-buildflags would: full RELRO with immediate binding, a position-independent
# executable, checked string functions, a stack protector; stripped down to no .comment section.
for program in vignel vignelsheet; do
  binary="$scratch/root/usr/bin/$program"
  [ -f "$binary" ] || continue
  readelf -d "$binary" | grep -q 'FLAGS.*BIND_NOW' || fail "$program is not linked with -z now"
  readelf -l "$binary" | grep -q 'GNU_RELRO' || fail "$program has no RELRO segment"
  readelf -h "$binary" | grep -q 'Type: *DYN' || fail "$program is not position-independent"
  symbols=$(readelf --dyn-syms -W "$binary")
  grep -q '__[a-z]*_chk@' <<<"$symbols" || fail "$program calls no checked (_FORTIFY_SOURCE) function"
  grep -q '__stack_chk_fail@' <<<"$symbols" || fail "$program has no stack protector"
  if readelf -S -W "$binary" | grep -qE ' \.comment '; then fail "$program keeps a .comment section"; fi
  if readelf -S -W "$binary" | grep -qE ' \.debug_'; then fail "$program is not stripped"; fi
done

# The copyright file: machine-readable, and stating the licence in the About tab's own words.
doc="$scratch/root/usr/share/doc/vignel"
copyright="$doc/copyright"
if [ -f "$copyright" ]; then
  head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
  squeeze() { tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }
  # The About tab's lines from the rights notice to the end of the terms of use, as one line.
  about=$(sed -n '/^QStringList AboutLines()/,/^}/p' "$source_dir/src/ui/WindowTexts.cpp" |
            sed -n 's/^ *"\(.*\)",$/\1/p' | sed -n '/^Copyright (C)/,/^All rights reserved\.$/p; /^Terms of use/,/^$/p' | squeeze)
  [ -n "$about" ] || fail "no rights notice or terms of use found in the About text"
  # The stand-alone License paragraph's text, its continuation lines with the dots of empty lines gone.
  licence=$(awk '/^License:/ { inside = 1; next } inside && /^ / { print } inside && !/^ / { inside = 0 }' "$copyright" |
              sed 's/^ \.$//; s/^ //' | squeeze)
  grep -qF -- "$about" <<<"$licence" ||
    fail "the copyright file's licence does not state the About text: '$about' is not in '$licence'"
  grep -q '^Files: \*$' "$copyright" || fail "the copyright file has no paragraph for every file"
else
  fail "usr/share/doc/vignel/copyright missing"
fi

# The changelog: a native package's, compressed, its newest entry this version.
if [ -f "$doc/changelog.gz" ]; then
  gzip -dc "$doc/changelog.gz" >"$scratch/changelog"
  logged=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)
  [ "$logged" = "$version" ] || fail "the changelog's newest entry is $logged, the package $version"
else
  fail "usr/share/doc/vignel/changelog.gz missing"
fi

# lintian as Debian 12 has it: no error and no warning; the informational tags the package once had
# stay away too.
lintian --info --display-info --fail-on none "$deb" >"$scratch/lintian.log" 2>&1 ||
  { cat "$scratch/lintian.log" >&2; fail "lintian could not check the package"; }
if grep -E '^(E|W): ' "$scratch/lintian.log"; then fail "lintian reports errors or warnings"; fi
if grep -E '^I: .*(hardening-no-|binary-has-unneeded-section|no-manual-page)' "$scratch/lintian.log"; then
  fail "lintian reports missing hardening, an unneeded section or a missing manual page"
fi

tool="$scratch/root/usr/bin/vignelsheet"
[ "$(env -u LD_LIBRARY_PATH "$tool" --version)" = "vignelsheet $version" ] ||
  fail "the packaged vignelsheet --version does not print version $version"
(cd "$scratch" && env -u LD_LIBRARY_PATH -u QT_PLUGIN_PATH "$tool" --test-page --paper letter --dpi 20 \
  --margin 0.5in --output page.png --quiet) || fail "the packaged vignelsheet cannot draw the test page"
file -b "$scratch/page.png" | grep -q '^PNG image data, 170 x 220,' ||
  fail "the test page is not a 170 x 220 PNG (the whole 8.5 x 11 in paper at 20 dpi): $(file -b "$scratch/page.png" 2>&1)"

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
