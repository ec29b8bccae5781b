#!/usr/bin/env bash
# Runs the window's font test the way a freshly installed system has its fonts: fontconfig with the
# system's rules but only the folders of the font packages the .deb depends on, nothing from the
# user's home. Checks first that fontconfig then really knows those fonts and no others.
#   font-test.sh TEST_PROGRAM FONT_PACKAGE...
set -euo pipefail

program=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

folders=()
for package in "$@"; do
  mapfile -t package_folders < <(dpkg -L "$package" | grep -E '\.(ttf|otf|ttc|pfb)$' | xargs -r -n 1 dirname | LC_ALL=C sort -u)
  [ ${#package_folders[@]} -gt 0 ] || { echo "FAIL: $package installs no font files" >&2; exit 1; }
  folders+=("${package_folders[@]}")
done

{
  echo '<?xml version="1.0"?>'
  echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
  echo '<fontconfig>'
  for folder in "${folders[@]}"; do echo "  <dir>$folder</dir>"; done
  echo "  <cachedir>$scratch/cache</cachedir>"
  echo '  <include ignore_missing="yes">/etc/fonts/conf.d</include>'
  echo '</fontconfig>'
} >"$scratch/fonts.conf"

# The rules read the user's own configuration from the home and XDG folders: empty ones here.
mkdir -p "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/cache"
export FONTCONFIG_FILE="$scratch/fonts.conf" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" \
       XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" QT_QPA_PLATFORM=offscreen
unset FONTCONFIG_PATH

fc-list --format '%{file}\n' | LC_ALL=C sort >"$scratch/known.txt"
[ -s "$scratch/known.txt" ] || { echo "FAIL: fontconfig knows no font under $FONTCONFIG_FILE" >&2; exit 1; }
outside=$(grep -v -F -f <(printf '%s/\n' "${folders[@]}") "$scratch/known.txt" || true)
[ -z "$outside" ] || { echo "FAIL: fontconfig also knows fonts outside the packages' folders: $outside" >&2; exit 1; }
echo "fonts of $*: sans-serif is $(fc-match sans-serif)"

"$program"
