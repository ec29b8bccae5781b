#!/usr/bin/env bash
# Installs the built project into a scratch DESTDIR under an unusual prefix and checks what lands there:
# exactly the expected files, nothing outside the prefix, a desktop entry and metainfo that the
# freedesktop and AppStream validators accept and that name what is installed, icons of their stated
# sizes drawn to one design, and a man page that documents exactly the options the tool accepts.
#   install-test.sh BUILD_DIR VERSION RENDER_ICON_TOOL
set -euo pipefail

build_dir=$1
version=$2
render_icon=$3
here=$(cd "$(dirname "$0")" && pwd)
app_id=org.vignel.VignelSheet
prefix=/opt/vignel-install-test

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

DESTDIR="$scratch/root" cmake --install "$build_dir" --prefix "$prefix" >"$scratch/install.log"
root="$scratch/root$prefix"

# The file list, and nothing written beside the prefix.
(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) >"$scratch/files.txt"
diff -u "$here/expected-files.txt" "$scratch/files.txt" || fail "installed files differ from the expected list"
outside=$(cd "$scratch/root" && find . -type f -not -path ".$prefix/*")
[ -z "$outside" ] || fail "files installed outside the prefix: $outside"
for program in vignel vignelsheet; do
  [ -x "$root/bin/$program" ] || fail "bin/$program is not executable"
done

# The desktop entry: no error, warning or hint (a hint means a category is not where users look).
desktop="$root/share/applications/$app_id.desktop"
desktop-file-validate "$desktop" >"$scratch/desktop.log" 2>&1 || fail "desktop-file-validate failed"
if grep -E ': (error|warning|hint):' "$scratch/desktop.log"; then fail "desktop-file-validate complains"; fi
entry() { sed -n "s/^$1=//p" "$desktop"; }
# A file manager's "Open With" hands the window one local file, of the kinds it reads (it goes by
# the file's name: BMP and JPEG).
[ "$(entry Exec)" = "vignel %f" ] || fail "Exec is '$(entry Exec)', not the program taking one file, vignel %f"
[ "$(entry MimeType)" = "image/bmp;image/jpeg;" ] || fail "MimeType is '$(entry MimeType)', not BMP and JPEG"
[ "$(entry Name)" = "Vignel Sheet" ] || fail "Name is '$(entry Name)'"
[ "$(entry Icon)" = "$app_id" ] || fail "Icon is '$(entry Icon)', not $app_id"
# Listed with the photo programs; "Printing" is the printer settings tools' category.
for category in Graphics Photography; do
  case ";$(entry Categories)" in
    *";$category;"*) ;;
    *) fail "Categories '$(entry Categories)' lack $category" ;;
  esac
done
case ";$(entry Categories)" in
  *";Printing;"*) fail "Categories '$(entry Categories)' put a picture program among the printer settings" ;;
esac

# The metainfo: valid, naming the installed desktop entry and programs, and of this version.
metainfo="$root/share/metainfo/$app_id.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$scratch/metainfo.log" 2>&1 ||
  { cat "$scratch/metainfo.log" >&2; fail "appstreamcli validate failed"; }
appstreamcli validate-tree --no-net "$root" >"$scratch/tree.log" 2>&1 ||
  { cat "$scratch/tree.log" >&2; fail "appstreamcli validate-tree failed"; }
launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
[ "$launchable" = "$app_id.desktop" ] || fail "launchable '$launchable' is not the installed $app_id.desktop"
for binary in $(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo"); do
  [ -x "$root/bin/$binary" ] || fail "metainfo provides $binary, which is not installed"
done
release=$(sed -n 's|.*<release version="\([^"]*\)".*|\1|p' "$metainfo" | head -n 1)
[ "$release" = "$version" ] || fail "newest metainfo release is '$release', the project is $version"

# Icons: each PNG is the size its folder says, the 32-pixel one is exactly the window's drawing, and
# the hand-drawn SVG shows that drawing pixel for pixel at the sizes where its edges fall on whole pixels.
for png in "$root"/share/icons/hicolor/*x*/apps/$app_id.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  file -b "$png" | grep -q "^PNG image data, ${size/x/ x }," || fail "$png is not a $size PNG: $(file -b "$png")"
done
"$render_icon" 32 "$scratch/drawn.png"
cmp -s "$scratch/drawn.png" "$root/share/icons/hicolor/32x32/apps/$app_id.png" ||
  fail "the installed 32x32 icon is not the window's drawing"
for size in 32 64 256; do
  "$render_icon" --compare "$root/share/icons/hicolor/scalable/apps/$app_id.svg" "$size" ||
    fail "the SVG icon is not the window's drawing at $size pixels"
done

# The man pages: each renders without warnings and carries this version.
for program in vignel vignelsheet; do
  page="$scratch/$program.1"
  gzip -dc "$root/share/man/man1/$program.1.gz" >"$page"
  groff -man -ww -z "$page" 2>"$scratch/groff.log" || fail "groff cannot format the $program man page"
  [ -s "$scratch/groff.log" ] && { cat "$scratch/groff.log" >&2; fail "groff warns about the $program man page"; }
  title=$(tr '[:lower:]' '[:upper:]' <<<"$program")
  grep -q "^\.TH $title 1 .*\"Vignel Sheet $version\"" "$page" ||
    fail "the $program man page's title line does not carry version $version"
done

# The window's page: the files it writes into the current folder, and the environment it reads.
section() { awk -v name="$1" '/^\.SH/ { inside = ($2 == name) } inside' "$scratch/vignel.1"; }
files=$(section FILES | awk '/^\.TP/ { getline; print $2 }' | LC_ALL=C sort | tr '\n' ' ')
[ "$files" = '$$$.bmp a.bmp ' ] || fail "the vignel man page's FILES name '$files', not \$\$\$.bmp and a.bmp"
for variable in LPDEST PRINTER CUPS_SERVER DISPLAY QT_QPA_PLATFORM QT_SCALE_FACTOR; do
  section ENVIRONMENT | grep -q -w "$variable" || fail "the vignel man page's ENVIRONMENT lacks $variable"
done

# The tool's page lists exactly the options of --help.
man_page="$scratch/vignelsheet.1"
"$root/bin/vignelsheet" --help | grep -o -- '--[a-z][a-z-]*' | LC_ALL=C sort -u >"$scratch/help-options.txt"
[ -s "$scratch/help-options.txt" ] || fail "vignelsheet --help names no options"
# The options the page documents are the tags of its indented paragraphs.
awk '/^\.TP/ { getline; print }' "$man_page" | grep -o -- '\\-\\-[a-z][a-z\\-]*' | sed 's/\\//g' |
  LC_ALL=C sort -u >"$scratch/man-options.txt"
diff -u "$scratch/help-options.txt" "$scratch/man-options.txt" ||
  fail "the options in the man page differ from those of vignelsheet --help"
[ "$("$root/bin/vignelsheet" --version)" = "vignelsheet $version" ] || fail "vignelsheet --version is not $version"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "install test passed"
