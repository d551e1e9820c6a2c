#!/usr/bin/env bash
# The resize step against ImageMagick and Pillow, in one run:
#   bench/resize.sh [BENCH]     (BENCH defaults to build-bench/bench/bmp565_resize_bench)
# A 4000 x 3000 photo to 320 x 240: in linear light beside ImageMagick's
# -colorspace RGB -filter Mitchell -resize 320x240! -colorspace sRGB, and on
# the stored values beside Pillow's Image.resize with BICUBIC. Each is timed
# on its own: the step by its Google Benchmark case (the picture held in
# memory, RGBA; opaque, and with alpha), Pillow's resize on a picture it
# holds, and ImageMagick's command from its own MIFF format less the same
# command that only reads the file (ImageMagick runs on every core).
# Prints each time and the step's over each peer's (below 1, the step is
# faster), as doc/performance.md quotes them.
# Needs hyperfine, ImageMagick (convert-im6.q16) and Debian's python3 with
# python3-pil; BENCH comes from the bench preset.
set -euo pipefail

bench=$(realpath "${1:-build-bench/bench/bmp565_resize_bench}")
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
magick=$(command -v convert-im6.q16 || command -v convert)
work=$(mktemp -d "${TMPDIR:-/tmp}/bmp565-resize.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

"$python" "$here/resize_peers.py" . "$magick" >pillow.txt
resize_cmd="$magick photo.miff -colorspace RGB -filter Mitchell -resize 320x240! -colorspace sRGB null:"
read_cmd="$magick photo.miff null:"
hyperfine --style none --warmup 2 --runs 15 --export-json magick.json -n resize "$resize_cmd" -n read "$read_cmd" \
  >/dev/null
"$bench" --benchmark_repetitions=9 --benchmark_report_aggregates_only=true --benchmark_format=json >step.json

median() {  # median NAME: ImageMagick's command in seconds
  "$python" -c '
import json, statistics, sys
print("%.4f" % statistics.median(next(r["times"] for r in json.load(open("magick.json"))["results"] if r["command"] == sys.argv[1])))' "$1"
}
step() {  # step CASE: the step's median in seconds
  "$python" -c '
import json, sys
print("%.4f" % next(b["real_time"] / 1000 for b in json.load(open("step.json"))["benchmarks"]
      if b["run_name"] == "resize/" + sys.argv[1] + "/real_time" and b["aggregate_name"] == "median"))' "$1"
}
peer() { awk -v name="$1" '$1 == name {print $2}' pillow.txt; }
ratio() { "$python" -c "print('%.3f' % ($1 / $2))"; }

im=$("$python" -c "print('%.4f' % ($(median resize) - $(median read)))")
linear=$(step linearLight_automatic_opaque); linear_alpha=$(step linearLight_automatic_alpha)
stored=$(step storedValues_catmullRom_opaque); stored_alpha=$(step storedValues_catmullRom_alpha)
rgb=$(peer pillow-rgb); rgba=$(peer pillow-rgba)
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "4000x3000 to 320x240; medians in seconds"
printf 'ImageMagick, linear light (resize %s less read %s)  %8.4f\n' "$(median resize)" "$(median read)" "$im"
printf 'step, linear light, opaque    %8.4f   step/ImageMagick %s\n' "$linear" "$(ratio "$linear" "$im")"
printf 'step, linear light, alpha     %8.4f   step/ImageMagick %s\n' "$linear_alpha" "$(ratio "$linear_alpha" "$im")"
printf 'Pillow BICUBIC, RGB           %8.4f\n' "$rgb"
printf 'Pillow BICUBIC, RGBA          %8.4f\n' "$rgba"
printf 'step, stored values, opaque   %8.4f   step/Pillow RGB %s\n' "$stored" "$(ratio "$stored" "$rgb")"
printf 'step, stored values, alpha    %8.4f   step/Pillow RGBA %s\n' "$stored_alpha" "$(ratio "$stored_alpha" "$rgba")"
