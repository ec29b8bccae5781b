#!/usr/bin/env bash
# Times vignelsheet against ImageMagick making the equivalent sheet from the same JPEG: the same
# columns, cells, gaps and box border on Letter paper less 3.5 mm margins, at 300 and 600 dpi.
# Reports the median wall time over a few runs, the ratio, and the peak memory of each.
#   bench/compare.sh VIGNELSHEET [RUNS]
set -euo pipefail

tool=${1:?usage: compare.sh VIGNELSHEET [RUNS]}
runs=${2:-5}
tool=$(realpath "$tool")
for program in montage convert identify /usr/bin/time; do
  command -v "$program" >/dev/null || { echo "compare.sh: $program is missing (scripts/install-deps --bench)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vignel-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# A photo-like 4000 x 3000 picture from a synthetic pattern, the same on every run.
convert -size 4000x3000 -seed 7 plasma:steelblue-orange -blur 0x1 -quality 90 photo.jpg

# Runs a command line $runs times; prints "median_seconds peak_kib" (peak over all runs).
measure() {
  local seconds=() peak=0
  for ((run = 0; run < runs; run++)); do
    /usr/bin/time -f "%e %M" -o time.txt sh -c "$1" >/dev/null
    read -r elapsed rss <time.txt
    seconds+=("$elapsed")
    ((rss > peak)) && peak=$rss
  done
  printf '%s\n' "${seconds[@]}" | sort -g | awk -v peak="$peak" '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)], peak }'
}

printf '%-5s %-22s %10s %10s %12s\n' dpi what median_s vs_tool peak_MiB
for dpi in 300 600; do
  # The tool's own layout gives the sheet montage has to match.
  line=$("$tool" photo.jpg --dpi "$dpi" --output sheet.png)
  read -r across rows cell_w cell_h < <(sed -E 's/^across ([0-9]+), rows ([0-9]+), cell ([0-9]+)x([0-9]+) px.*/\1 \2 \3 \4/' <<<"$line")
  read -r page_w page_h <<<"$(identify -format '%w %h' sheet.png)"
  border=$((3 * dpi / 100))
  half_gap=$((dpi / 4 / 2))
  inner_w=$((cell_w - 2 * border))
  inner_h=$((cell_h - 2 * border))
  copies=$((across * rows - 1))

  read -r png_s png_kib < <(measure "'$tool' photo.jpg --quiet --dpi $dpi --output sheet.png")
  read -r pdf_s pdf_kib < <(measure "'$tool' photo.jpg --quiet --dpi $dpi --output sheet.pdf")
  read -r im_s im_kib < <(measure "montage photo.jpg -resize ${inner_w}x${inner_h}! -duplicate $copies \
      -bordercolor black -border $border -geometry +$half_gap+$half_gap -tile ${across}x$rows \
      -background white -depth 8 miff:- | convert - -background white -extent ${page_w}x$page_h out.tif")

  budget_kib=$(( (3 * (4000 * 3000 * 4 + cell_w * cell_h * 4 + page_w * page_h * 4) / 2) / 1024 + 60 * 1024 ))
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }'; }
  mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }
  echo "# $dpi dpi: $line; page ${page_w}x$page_h; memory budget $(mib "$budget_kib") MiB"
  printf '%-5s %-22s %10s %10s %12s\n' "$dpi" "vignelsheet .png" "$png_s" "1.0" "$(mib "$png_kib")"
  printf '%-5s %-22s %10s %10s %12s\n' "$dpi" "vignelsheet .pdf" "$pdf_s" "$(ratio "$pdf_s" "$png_s")" "$(mib "$pdf_kib")"
  printf '%-5s %-22s %10s %10s %12s\n' "$dpi" "montage | convert" "$im_s" "$(ratio "$im_s" "$png_s")" "$(mib "$im_kib")"
  echo "# montage / vignelsheet: png $(ratio "$im_s" "$png_s")x, pdf $(ratio "$im_s" "$pdf_s")x;" \
       "PDF $(stat -c %s sheet.pdf) bytes"
done

# A batch of a hundred 12 MP photos into one PDF, each picture decoded once and let go once its
# vignel is made: the peak memory of the whole run against the budget of one run (1.5 GiB). Every
# tenth photo is turned upright, so the batch has vignels fitted inside another shape's frame too.
batch_pictures=100
budget_mib=1536
convert photo.jpg -rotate 90 -quality 90 upright.jpg
mkdir -p batch
for ((picture = 1; picture <= batch_pictures; picture++)); do
  source=photo.jpg
  ((picture % 10 == 0)) && source=upright.jpg
  # Links: every one is still opened and decoded as a file of its own.
  ln -sf "../$source" "batch/photo-$(printf '%03d' "$picture").jpg"
done
printf '%-5s %-34s %10s %12s %12s\n' dpi what seconds peak_MiB budget_MiB
for dpi in 300 600; do
  /usr/bin/time -f "%e %M" -o time.txt "$tool" --quiet --across 3 --dpi "$dpi" --copies 2 \
    --output batch.pdf batch/*.jpg >/dev/null
  read -r elapsed rss <time.txt
  peak_mib=$(awk -v k="$rss" 'BEGIN { printf "%.0f", k / 1024 }')
  verdict=within
  ((peak_mib > budget_mib)) && verdict=OVER
  printf '%-5s %-34s %10s %12s %12s %s\n' "$dpi" "vignelsheet $batch_pictures photos x 2 .pdf" \
    "$elapsed" "$peak_mib" "$budget_mib" "$verdict"
  echo "# $dpi dpi batch: $(pdfinfo batch.pdf 2>/dev/null | sed -n 's/^Pages: *//p') pages," \
       "PDF $(stat -c %s batch.pdf) bytes"
  ((peak_mib <= budget_mib)) || { echo "compare.sh: the batch went over the memory budget" >&2; exit 1; }
done
