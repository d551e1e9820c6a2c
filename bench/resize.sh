#!/usr/bin/env bash
# bmp565-export's resize against ImageMagick and Pillow, in one run:
#   bench/resize.sh [EXPORT [BENCH]]   (EXPORT defaults to build/bmp565-export, BENCH to
#                                       build-bench/bench/bmp565_resize_bench, left out where it is not built)
# A 4000 x 3000 photo (bench/make_pictures.py's, as a JPEG of quality 90 and
# as a PNG) made 320 x 240, whole commands, decoding and writing included:
#   linear light   bmp565-export --format=raw --resize=320x240 (Mitchell, stb's
#                  filter where a side shrinks), against ImageMagick's
#                  convert -colorspace RGB -filter Mitchell -resize 320x240!
#                  -colorspace sRGB to raw RGB;
#   stored values  bmp565-export --resize-space=srgb --filter=catmull-rom,
#                  against Pillow's Image.resize with BICUBIC (Catmull-Rom's
#                  cubic) to raw RGB (bench/pillow_resize.py).
# ROUNDS rounds (3 unless set) of 10 runs of each command, one after the other
# in each round, so that a machine whose load drifts weighs on each alike;
# PIN, a CPU list for taskset, keeps every run on those CPUs (PIN=13: one
# core, where the export's threads and ImageMagick's share it). Then the
# resize alone: Pillow's on the picture in memory, and the step's Google
# Benchmark cases, opaque and with alpha.
# Prints each median and the export's time over its peer's (below 1, the
# export is faster), as doc/performance.md quotes them.
# Needs hyperfine, ImageMagick (convert-im6.q16) and Debian's python3 with
# python3-pil; BENCH comes from the bench preset.
set -euo pipefail

export_tool=$(realpath "${1:-build/bmp565-export}")
bench=${2:-build-bench/bench/bmp565_resize_bench}
[ -x "$bench" ] && bench=$(realpath "$bench") || bench=
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
magick=$(command -v convert-im6.q16 || command -v convert)
pin=()
if [ -n "${PIN:-}" ]; then pin=(taskset -c "$PIN"); fi
work=$(mktemp -d "${TMPDIR:-/tmp}/bmp565-resize.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

"$python" -c '
import sys
sys.path.insert(0, sys.argv[1])
from make_pictures import big_picture
from PIL import Image
big_picture("photo.png", 4000, 3000)
Image.open("photo.png").save("photo.jpg", quality=90)' "$here"

rounds=${ROUNDS:-3}
for round in $(seq "$rounds"); do
  for kind in jpg png; do
    "${pin[@]}" hyperfine --style none --warmup 2 --runs 10 --export-json "$kind$round.json" \
      -n export-linear "$export_tool --format=raw --resize=320x240 photo.$kind linear.raw" \
      -n magick "$magick photo.$kind -colorspace RGB -filter Mitchell -resize 320x240! -colorspace sRGB -depth 8 rgb:magick.rgb" \
      -n export-srgb "$export_tool --format=raw --resize=320x240 --resize-space=srgb --filter=catmull-rom photo.$kind srgb.raw" \
      -n pillow "$python $here/pillow_resize.py photo.$kind pillow.rgb" >/dev/null
  done
done

median() { "$python" "$here/hyperfine_median.py" "$@"; }  # median KIND COMMAND: over the runs of every round
ratio() { "$python" -c "print('%.3f' % ($1 / $2))"; }

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')${PIN:+, runs on CPU $PIN}"
echo "photo: 4000x3000, JPEG $(stat -c %s photo.jpg) bytes, PNG $(stat -c %s photo.png) bytes, made 320x240;" \
     "medians of $rounds rounds of 10 runs, in seconds"
for kind in jpg png; do
  linear=$(median "$kind" export-linear); im=$(median "$kind" magick)
  srgb=$(median "$kind" export-srgb); pil=$(median "$kind" pillow)
  printf '%s  export, linear light      %8.4f   export/ImageMagick %s\n' "$kind" "$linear" "$(ratio "$linear" "$im")"
  printf '%s  ImageMagick, linear light %8.4f\n' "$kind" "$im"
  printf '%s  export, stored values     %8.4f   export/Pillow %s\n' "$kind" "$srgb" "$(ratio "$srgb" "$pil")"
  printf '%s  Pillow BICUBIC            %8.4f\n' "$kind" "$pil"
done

echo "the resize alone, the picture in memory (median):"
"${pin[@]}" "$python" "$here/pillow_resize.py" --in-memory photo.png | while read -r name seconds; do
  printf '  Pillow BICUBIC, %-24s %8.4f\n' "$name" "$seconds"
done
if [ -n "$bench" ]; then
  "${pin[@]}" "$bench" --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
    --benchmark_format=json >step.json
  "$python" -c '
import json
for b in json.load(open("step.json"))["benchmarks"]:
    if b["aggregate_name"] == "median":
        print("  step, %-30s %8.4f" % (b["run_name"].split("/")[1], b["real_time"] / 1000))'
fi
