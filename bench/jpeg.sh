#!/usr/bin/env bash
# bmp565-export's JPEG path against its floor, in one run:
#   bench/jpeg.sh [EXPORT [OTHER]]   (EXPORT defaults to build/bmp565-export;
#                                     OTHER, another build's, is measured beside)
# Two photos (bench/make_pictures.py --jpeg: 1920x1080 and 4000x3000,
# baseline 4:2:0) exported to raw values into a file, against TurboJPEG's own
# decoding of them into RGB (bench/jpeg_floor.cpp, tjDecompress2 alone,
# nothing written) and libjpeg-turbo's djpeg writing a PPM file. Prints each
# median, the export's time over the floor's and over djpeg's, the peak
# resident memory of each, and, where valgrind is installed, the instructions
# of each (callgrind), as doc/performance.md quotes them.
# Needs hyperfine, GNU time (/usr/bin/time), a C++ compiler (c++, or CXX) with
# TurboJPEG's header and library (Debian: libturbojpeg0-dev), djpeg
# (libjpeg-turbo-progs) and Debian's python3 with python3-pil. ROUNDS (3) sets
# the rounds, PIN a CPU list for taskset to keep every run on (PIN=13).
set -euo pipefail

export_tool=$(realpath "${1:-build/bmp565-export}")
other=${2:+$(realpath "$2")}
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
rounds=${ROUNDS:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/bmp565-jpeg.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$python" "$here/make_pictures.py" --jpeg .
"${CXX:-c++}" -O2 -o jpeg_floor "$here/jpeg_floor.cpp" -lturbojpeg

pin=()
if [ -n "${PIN:-}" ]; then pin=(taskset -c "$PIN"); fi
commands() {  # commands PICTURE: hyperfine's names and commands for it
  echo floor "./jpeg_floor $1.jpg"
  echo export "$export_tool --format=raw $1.jpg $1.raw"
  echo djpeg "djpeg -outfile $1.ppm $1.jpg"
  if [ -n "$other" ]; then echo other "$other --format=raw $1.jpg other.raw"; fi
}
# Each round runs every command of a picture one after the other, so that a
# machine whose load drifts weighs on each alike.
for round in $(seq "$rounds"); do
  for picture in big huge; do
    args=()
    while read -r name command; do args+=(-n "$name" "$command"); done < <(commands "$picture")
    "${pin[@]}" hyperfine --style none --warmup 3 --runs 20 --export-json "$picture$round.json" "${args[@]}" >/dev/null
  done
done
cmp <(djpeg -pnm big.jpg | tail -c "$((3 * 1920 * 1080))" | "$python" -c '
import sys
rgb = sys.stdin.buffer.read()
out = bytearray()
for i in range(0, len(rgb), 3):
    v = (rgb[i] & 0xF8) << 8 | (rgb[i + 1] & 0xFC) << 3 | rgb[i + 2] >> 3
    out += bytes((v & 0xFF, v >> 8))
sys.stdout.buffer.write(out)') big.raw

median() { "$python" "$here/hyperfine_median.py" "$@"; }  # median KIND COMMAND: over the runs of every round
ratio() { "$python" -c "print('%.3f' % ($1 / $2))"; }
rss() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$@" >/dev/null 2>callgrind.log
  awk '/^summary:/ {print $2}' callgrind.out
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')${PIN:+, runs on CPU $PIN}"
for picture in big huge; do
  read -r width height < <("$python" -c "from PIL import Image; print(*Image.open('$picture.jpg').size)")
  echo "$picture.jpg: ${width}x$height, $(stat -c %s "$picture.jpg") bytes; medians of $rounds rounds of 20 runs"
  floor=$(median "$picture" floor); exported=$(median "$picture" export); djpeg=$(median "$picture" djpeg)
  printf '  tjDecompress2 to RGB   %8.4f s   %6s KiB\n' "$floor" "$(rss ./jpeg_floor "$picture.jpg")"
  printf '  export to raw          %8.4f s   %6s KiB   export/floor %s, export/djpeg %s\n' "$exported" \
         "$(rss "$export_tool" --format=raw "$picture.jpg" "$picture.raw")" "$(ratio "$exported" "$floor")" \
         "$(ratio "$exported" "$djpeg")"
  printf '  djpeg to a PPM file    %8.4f s   %6s KiB\n' "$djpeg" "$(rss djpeg -outfile "$picture.ppm" "$picture.jpg")"
  if [ -n "$other" ]; then
    others=$(median "$picture" other)
    printf '  the other export       %8.4f s   %6s KiB   other/floor %s\n' "$others" \
           "$(rss "$other" --format=raw "$picture.jpg" other.raw)" "$(ratio "$others" "$floor")"
  fi
  if command -v valgrind >/dev/null; then
    printf '  instructions: floor %s, export %s, djpeg %s%s\n' "$(instructions ./jpeg_floor "$picture.jpg")" \
           "$(instructions "$export_tool" --format=raw "$picture.jpg" "$picture.raw")" \
           "$(instructions djpeg -outfile "$picture.ppm" "$picture.jpg")" \
           "${other:+, other $(instructions "$other" --format=raw "$picture.jpg" other.raw)}"
  fi
done
