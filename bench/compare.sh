#!/usr/bin/env bash
# Times vignelsheet against ImageMagick and libvips making the equivalent sheet from the same
# 12 MP JPEG: three across, the same cells, gaps and box border on Letter paper less 3.5 mm
# margins, at 300 and 600 dpi, written uncompressed (vignelsheet BMP, ImageMagick and libvips
# uncompressed TIFF). Then a batch of 20 such photos: vignelsheet's sheets of them against
# vipsthumbnail only shrinking them to the vignel's picture size. Reports the median wall time
# over a few runs, the ratios the targets are set in, and the peak memory of each.
#   bench/compare.sh VIGNELSHEET [RUNS]
set -euo pipefail

tool=${1:?usage: compare.sh VIGNELSHEET [RUNS]}
runs=${2:-5}
tool=$(realpath "$tool")
for program in montage convert identify vips vipsthumbnail /usr/bin/time; do
  command -v "$program" >/dev/null || { echo "compare.sh: $program is missing (scripts/install-deps --bench)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vignel-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# A photo-like 4000 x 3000 picture from a synthetic pattern, the same on every run.
convert -size 4000x3000 -seed 7 plasma:steelblue-orange -blur 0x1 -quality 90 photo.jpg
across=3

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
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }
row() { printf '%-5s %-26s %10s %10s %12s\n' "$@"; }

# The libvips command-line pipeline for the same sheet: shrink on load to the picture's place,
# frame it, join the copies with the gaps, and place the grid on the paper.
cat >vips-sheet.sh <<'EOF'
set -e
vips thumbnail photo.jpg thumb.v "$inner_w" --height "$inner_h" --size force
vips embed thumb.v cell.v "$border" "$border" "$cell_w" "$cell_h" --extend background --background 0
cells=$(for ((i = 0; i < across * rows; i++)); do printf 'cell.v '; done)
vips arrayjoin "$cells" grid.v --across "$across" --shim "$gap" --background 255
vips embed grid.v vips-sheet.tif "$left" "$left" "$page_w" "$page_h" --extend background --background 255
EOF

row dpi what median_s vs_bmp peak_MiB
for dpi in 300 600; do
  # The tool's own layout gives the sheet the others have to match.
  line=$("$tool" photo.jpg --across $across --dpi "$dpi" --output sheet.bmp)
  read -r rows cell_w cell_h < <(sed -E 's/^across [0-9]+, rows ([0-9]+), cell ([0-9]+)x([0-9]+) px.*/\1 \2 \3/' <<<"$line")
  read -r page_w page_h <<<"$(identify -format '%w %h' sheet.bmp)"
  border=$((3 * dpi / 100))
  gap=$((dpi / 4))
  half_gap=$((gap / 2))
  inner_w=$((cell_w - 2 * border))
  inner_h=$((cell_h - 2 * border))
  copies=$((across * rows - 1))
  left=$(((page_w - across * cell_w - (across - 1) * gap) / 2))
  vars="across=$across rows=$rows cell_w=$cell_w cell_h=$cell_h border=$border gap=$gap inner_w=$inner_w inner_h=$inner_h left=$left page_w=$page_w page_h=$page_h"

  read -r bmp_s bmp_kib < <(measure "'$tool' photo.jpg --quiet --across $across --dpi $dpi --output sheet.bmp")
  read -r png_s png_kib < <(measure "'$tool' photo.jpg --quiet --across $across --dpi $dpi --output sheet.png")
  read -r pdf_s pdf_kib < <(measure "'$tool' photo.jpg --quiet --across $across --dpi $dpi --output sheet.pdf")
  read -r im_s im_kib < <(measure "montage photo.jpg -resize ${inner_w}x${inner_h}! -duplicate $copies \
      -bordercolor black -border $border -geometry +$half_gap+$half_gap -tile ${across}x$rows \
      -background white -depth 8 miff:- | convert - -background white -extent ${page_w}x$page_h -compress none out.tif")
  read -r vips_s vips_kib < <(measure "$vars bash vips-sheet.sh")

  budget_kib=$(( (3 * (4000 * 3000 * 4 + cell_w * cell_h * 4 + page_w * page_h * 4) / 2) / 1024 + 60 * 1024 ))
  echo "# $dpi dpi: $line; page ${page_w}x$page_h; memory budget $(mib "$budget_kib") MiB"
  row "$dpi" "vignelsheet .bmp" "$bmp_s" "1.00" "$(mib "$bmp_kib")"
  row "$dpi" "vignelsheet .png" "$png_s" "$(ratio "$png_s" "$bmp_s")" "$(mib "$png_kib")"
  row "$dpi" "vignelsheet .pdf" "$pdf_s" "$(ratio "$pdf_s" "$bmp_s")" "$(mib "$pdf_kib")"
  row "$dpi" "montage | convert (.tif)" "$im_s" "$(ratio "$im_s" "$bmp_s")" "$(mib "$im_kib")"
  row "$dpi" "vips pipeline (.tif)" "$vips_s" "$(ratio "$vips_s" "$bmp_s")" "$(mib "$vips_kib")"
  echo "# vignelsheet .bmp / montage $(ratio "$bmp_s" "$im_s") (target <= 0.10)," \
       "/ vips $(ratio "$bmp_s" "$vips_s") (target <= 0.50); PDF $(stat -c %s sheet.pdf) bytes"
done

# The batch: 20 photos of 12 MP, each its own file. With a tool that takes several pictures,
# one run puts each once into one PDF; with one that takes one picture, 20 runs each print it in
# the sheet's last place alone (--start), so that each decodes and places one picture as well.
batch=20
dpi=300
for ((i = 1; i <= batch; i++)); do cp photo.jpg "photo-$i.jpg"; done
photos=$(for ((i = 1; i <= batch; i++)); do printf 'photo-%d.jpg ' "$i"; done)
line=$("$tool" photo.jpg --across $across --dpi $dpi --output sheet.bmp)
read -r rows cell_w cell_h < <(sed -E 's/^across [0-9]+, rows ([0-9]+), cell ([0-9]+)x([0-9]+) px.*/\1 \2 \3/' <<<"$line")
inner_w=$((cell_w - 6 * dpi / 100))
inner_h=$((cell_h - 6 * dpi / 100))
if "$tool" photo-1.jpg photo-2.jpg --quiet --across $across --dpi $dpi --copies 1 --output probe.pdf >/dev/null 2>&1; then
  form="one run of $batch pictures"
  batch_line="'$tool' $photos --quiet --across $across --dpi $dpi --copies 1 --output batch.pdf"
else
  form="$batch one-picture runs"
  batch_line="for p in $photos; do '$tool' \"\$p\" --quiet --across $across --dpi $dpi --start $((across * rows)) --output \"\$p.pdf\" || exit 1; done"
fi
read -r batch_s batch_kib < <(measure "$batch_line")
read -r thumb_s thumb_kib < <(measure "vipsthumbnail $photos --size ${inner_w}x${inner_h}! -o '%s-thumb.v'")
echo "# batch of $batch 4000x3000 JPEGs at $dpi dpi, $across across (vignel picture ${inner_w}x$inner_h): vignelsheet as $form"
row dpi what median_s vs_vipsthumb peak_MiB
row "$dpi" "vignelsheet batch .pdf" "$batch_s" "$(ratio "$batch_s" "$thumb_s")" "$(mib "$batch_kib")"
row "$dpi" "vipsthumbnail (.v)" "$thumb_s" "1.00" "$(mib "$thumb_kib")"
echo "# vignelsheet batch / vipsthumbnail $(ratio "$batch_s" "$thumb_s") (target <= 1.00)"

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

# One picture at the tool's finest resolution: a sheet of legal paper turned, at 2400 dpi, through
# every kind of output. The budget counts the vignel and every copy that printing and writing make
# of it, so each run either stays within it or is refused at once with the budget's message; the
# peak memory of each run against the budget, and how soon a refusal came.
printf '%-5s %-34s %10s %12s %12s %s\n' dpi what seconds peak_MiB budget_MiB outcome
for output in sheet.pdf sheet.png sheet.tif; do
  status=0
  /usr/bin/time -f "%e %M" -o time.txt "$tool" photo.jpg --quiet --dpi 2400 --paper legal \
    --landscape --output "$output" >/dev/null 2>refusal.txt || status=$?
  read -r elapsed rss <time.txt
  peak_mib=$(awk -v k="$rss" 'BEGIN { printf "%.0f", k / 1024 }')
  verdict=within
  ((peak_mib > budget_mib)) && verdict=OVER
  outcome=written
  ((status == 0)) || outcome="refused: $(head -n 1 refusal.txt)"
  printf '%-5s %-34s %10s %12s %12s %s %s\n' 2400 "vignelsheet legal landscape .${output#*.}" \
    "$elapsed" "$peak_mib" "$budget_mib" "$verdict" "$outcome"
  ((peak_mib <= budget_mib)) || { echo "compare.sh: the 2400 dpi sheet went over the memory budget" >&2; exit 1; }
done
