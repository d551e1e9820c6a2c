#!/usr/bin/env bash
# bmp565-export on PNG against what firmware developers use instead, in one run:
#   bench/pictures.sh [EXPORT]        (EXPORT defaults to build/bmp565-export)
# A 1920x1080 RGB PNG to raw values and to a C header, against ffmpeg's
# nearest-neighbour rgb565le, a Pillow and numpy script, and ImageMagick's
# conversion to a bitmap piped into bmp565-export; then 500 48x48 RGBA icons,
# one bmp565-export process each, against one Pillow process doing them all.
# The colour formats mono, l8, a8 (its alpha the luma) and rgb332 of the
# same PNG beside its RGB565, and the icons' bytes in rgb565, rgb565 with
# an alpha plane, a8 and mono.
# Checks on the way that ffmpeg and the Pillow script give the same bytes.
# Prints each median, the export's time over each other tool's (below 1, the
# export is faster), the peak resident memory and, where valgrind is
# installed, the instructions of the raw export and of each colour format's
# (callgrind), as doc/performance.md quotes them.
# Needs hyperfine, GNU time (/usr/bin/time), ffmpeg, ImageMagick (convert-im6.q16)
# and Debian's python3 with python3-pil and python3-numpy; valgrind is optional.
set -euo pipefail

export_tool=$(realpath "${1:-build/bmp565-export}")
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
magick=$(command -v convert-im6.q16 || command -v convert)
work=$(mktemp -d "${TMPDIR:-/tmp}/bmp565-pictures.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$python" "$here/make_pictures.py" .
mkdir -p out icons_out

ff_cmd="ffmpeg -v error -y -i big.png -sws_flags neighbor -pix_fmt rgb565le -f rawvideo ff.raw"
pillow_cmd="$python $here/pillow_pack.py out big.png"
magick_cmd="$magick big.png bmp3:- | $export_tool --format=raw - magick.raw"
raw_cmd="$export_tool --format=raw big.png big.raw"
c_cmd="$export_tool big.png big.h"
# Each colour format's options, by its name in the results.
declare -A colour_options=([mono]="--color-format=mono" [l8]="--color-format=l8"
                           [a8]="--color-format=a8 --alpha-from=luma" [rgb332]="--color-format=rgb332")
colours=(mono l8 a8 rgb332)
colour_runs=()
for name in "${colours[@]}"; do
  colour_runs+=(-n "export-$name" "$export_tool --format=raw ${colour_options[$name]} big.png $name.raw")
done
icons_cmd="for f in icons/*.png; do $export_tool --format=raw \$f icons_out/\$(basename \$f .png).raw; done"
icons_c_cmd="for f in icons/*.png; do $export_tool \$f icons_out/\$(basename \$f .png).h 2>/dev/null; done"
icons_pillow_cmd="$python $here/pillow_pack.py out icons/*.png"

# ROUNDS rounds (3 unless set in the environment) of 10 runs of each command
# (5 for the icons), the commands one after the other in each round, so that
# a machine whose load drifts weighs on each command alike.
rounds=${ROUNDS:-3}
for round in $(seq "$rounds"); do
  hyperfine --style none --warmup 2 --runs 10 --export-json "big$round.json" -n export-raw "$raw_cmd" \
    -n export-c "$c_cmd" -n ffmpeg "$ff_cmd" -n pillow "$pillow_cmd" -n magick-pipe "$magick_cmd" \
    "${colour_runs[@]}" >/dev/null
  hyperfine --style none --warmup 1 --runs 5 --export-json "icons$round.json" -n icons-raw "$icons_cmd" \
    -n icons-c "$icons_c_cmd" -n icons-pillow "$icons_pillow_cmd" >/dev/null
done

cmp big.raw ff.raw && cmp big.raw out/big.raw && cmp big.raw magick.raw
for f in icons_out/*.raw; do cmp "$f" "out/$(basename "$f")"; done

median() { "$python" "$here/hyperfine_median.py" "$@"; }  # median KIND COMMAND: over the runs of every round
ratio() { "$python" -c "print('%.3f' % ($1 / $2))"; }
rss() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }

raw=$(median big export-raw); c=$(median big export-c); ff=$(median big ffmpeg)
pil=$(median big pillow); im=$(median big magick-pipe)
icons=$(median icons icons-raw); icons_c=$(median icons icons-c); icons_pil=$(median icons icons-pillow)
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "big.png: 1920x1080 RGB, $(stat -c %s big.png) bytes; medians of $rounds rounds of 10 runs (icons: 5)"
printf 'export big.png to raw     %8.4f s\n' "$raw"
printf 'export big.png to C       %8.4f s\n' "$c"
printf 'ffmpeg rgb565le           %8.4f s   export-raw/ffmpeg %s\n' "$ff" "$(ratio "$raw" "$ff")"
printf 'Pillow and numpy          %8.4f s   export-raw/Pillow %s\n' "$pil" "$(ratio "$raw" "$pil")"
printf 'ImageMagick bmp3 pipe     %8.4f s   export-raw/pipe %s\n' "$im" "$(ratio "$raw" "$im")"
printf '500 icons to raw          %8.4f s   (500 processes)\n' "$icons"
printf '500 icons to C            %8.4f s\n' "$icons_c"
printf '500 icons, one Pillow     %8.4f s   icons-raw/Pillow %s\n' "$icons_pil" "$(ratio "$icons" "$icons_pil")"
for name in "${colours[@]}"; do
  t=$(median big "export-$name")
  printf 'export big.png as %-7s %8.4f s   /rgb565 %s\n' "$name" "$t" "$(ratio "$t" "$raw")"
done
# The icons' raw bytes in each colour format, all 500 together.
icon_bytes() {  # icon_bytes OPTION...: the bytes of every icon exported raw with them
  rm -rf sized && mkdir sized
  for f in icons/*.png; do "$export_tool" --format=raw "$@" "$f" "sized/$(basename "$f" .png).raw" 2>/dev/null; done
  cat sized/*.raw | wc -c
}
echo "500 icons raw: rgb565 $(icon_bytes) B, rgb565 --alpha=plane $(icon_bytes --alpha=plane) B," \
     "a8 $(icon_bytes --color-format=a8) B, mono $(icon_bytes --color-format=mono) B"
echo "peak resident memory, big.png: raw $(rss "$export_tool" --format=raw big.png big.raw) KiB," \
     "C $(rss "$export_tool" big.png big.h) KiB"
if command -v valgrind >/dev/null; then
  valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$export_tool" --format=raw big.png big.raw \
    2>callgrind.log
  echo "callgrind, big.png to raw: $(awk '/^summary:/ {print $2}' callgrind.out) instructions"
  for name in "${colours[@]}"; do
    # shellcheck disable=SC2086
    valgrind --tool=callgrind --callgrind-out-file="callgrind.$name" "$export_tool" --format=raw \
      ${colour_options[$name]} big.png "$name.raw" 2>callgrind.log
    echo "callgrind, big.png as $name: $(awk '/^summary:/ {print $2}' "callgrind.$name") instructions"
  done
fi
