#!/usr/bin/env bash
# Tables and run-length coded rows of bmp565-export, in one run:
#   bench/tables.sh [EXPORT]        (EXPORT defaults to build/bmp565-export)
# The pictures of bench/pictures.sh (a 1920x1080 photo-like PNG, 500 48x48
# RGBA icons), the 4000x3000 noise-like bitmap of bench/compare.sh and a
# 320x240 screen of flat areas. Times: the photo and the bitmap written coded
# against uncoded, to raw and to C; the 500 icons (one process each) coded
# against uncoded; the 500 icons in ONE run to one blob and to one C header,
# coded and not, against one Pillow process doing them all
# (bench/pillow_pack.py, as bench/pictures.sh times it). The peak resident
# memory of each coded export against its uncoded one, and, where valgrind
# is installed, their instructions. Sizes: each kind coded against raw.
# Checks on the way that the blob's pictures are the Pillow script's values.
# Needs hyperfine, GNU time (/usr/bin/time) and Debian's python3 with
# python3-pil and python3-numpy; valgrind is optional.
set -euo pipefail

export_tool=$(realpath "${1:-build/bmp565-export}")
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
work=$(mktemp -d "${TMPDIR:-/tmp}/bmp565-tables.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$python" "$here/make_pictures.py" .
"$python" "$here/make_bitmap.py" 4000 3000 big.bmp
"$python" - <<'PY'
from PIL import Image, ImageDraw
screen = Image.new("RGB", (320, 240), (24, 28, 36))
draw = ImageDraw.Draw(screen)
draw.rectangle((0, 0, 319, 31), fill=(30, 90, 200))
for i in range(4):
    draw.rounded_rectangle((20 + 75 * i, 170, 80 + 75 * i, 220), 8, fill=(60, 60, 70), outline=(200, 200, 210))
draw.ellipse((110, 50, 210, 150), outline=(250, 180, 40), width=6)
screen.save("screen.png")
PY
mkdir -p out one_raw one_rle

raw_cmd="$export_tool --format=raw big.png big.raw"
rle_cmd="$export_tool --format=raw --compress=rle big.png big.rle"
c_cmd="$export_tool big.png big.h"
c_rle_cmd="$export_tool --compress=rle big.png big_rle.h"
bmp_raw_cmd="$export_tool --format=raw big.bmp bmp.raw"
bmp_rle_cmd="$export_tool --format=raw --compress=rle big.bmp bmp.rle"
bmp_c_cmd="$export_tool big.bmp bmp.h"
bmp_c_rle_cmd="$export_tool --compress=rle big.bmp bmp_rle.h"
icons_raw_cmd="for f in icons/*.png; do $export_tool --format=raw \$f one_raw/\$(basename \$f .png).raw 2>/dev/null; done"
icons_rle_cmd="for f in icons/*.png; do $export_tool --format=raw --compress=rle \$f one_rle/\$(basename \$f .png).raw 2>/dev/null; done"
blob_cmd="$export_tool icons/*.png icons.bin 2>/dev/null"
blob_rle_cmd="$export_tool --compress=rle icons/*.png icons_rle.bin 2>/dev/null"
header_cmd="$export_tool icons/*.png icons.h 2>/dev/null"
header_rle_cmd="$export_tool --compress=rle icons/*.png icons_rle.h 2>/dev/null"
pillow_cmd="$python $here/pillow_pack.py out icons/*.png"

hyperfine --style none --warmup 2 --runs 10 --export-json big.json -n raw "$raw_cmd" -n rle "$rle_cmd" \
  -n c "$c_cmd" -n c-rle "$c_rle_cmd" -n bmp-raw "$bmp_raw_cmd" -n bmp-rle "$bmp_rle_cmd" -n bmp-c "$bmp_c_cmd" \
  -n bmp-c-rle "$bmp_c_rle_cmd" >/dev/null
hyperfine --style none --warmup 1 --runs 5 --export-json icons.json -n icons-raw "$icons_raw_cmd" \
  -n icons-rle "$icons_rle_cmd" -n blob "$blob_cmd" -n blob-rle "$blob_rle_cmd" -n header "$header_cmd" \
  -n header-rle "$header_rle_cmd" -n pillow "$pillow_cmd" >/dev/null

# The blob's pictures, in the order the shell gave them, are Pillow's values.
"$python" - <<'PY'
import glob, os, struct
blob = open("icons.bin", "rb").read()
assert blob[:4] == b"B5T2"
head, entry, count = struct.unpack_from("<3I", blob, 8)
names = sorted(glob.glob("icons/*.png"))
assert count == len(names)
for i, name in enumerate(names):
    offset, size = struct.unpack_from("<II", blob, head + entry * i)
    expected = open(os.path.join("out", os.path.basename(name)[:-4] + ".raw"), "rb").read()
    assert blob[offset: offset + size] == expected, name
PY

median() {
  "$python" -c '
import json, statistics, sys
runs = {r["command"]: r["times"] for r in json.load(open(sys.argv[1]))["results"]}
print("%.4f" % statistics.median(runs[sys.argv[2]]))' "$@"
}
ratio() { "$python" -c "print('%.3f' % ($1 / $2))"; }
size() { stat -c %s "$@" | awk '{s += $1} END {print s}'; }
sizes() {
  printf '%-28s %10d %10d   %s\n' "$1" "$2" "$3" "$(ratio "$3" "$2")"
}

"$export_tool" --format=raw screen.png screen.raw
"$export_tool" --format=raw --compress=rle screen.png screen.rle
"$export_tool" --format=raw --table icons/icon000.png icon.bin 2>/dev/null
"$export_tool" --format=raw --table --compress=rle icons/icon000.png icon_rle.bin 2>/dev/null

raw=$(median big.json raw); rle=$(median big.json rle); c=$(median big.json c); c_rle=$(median big.json c-rle)
bmp_raw=$(median big.json bmp-raw); bmp_rle=$(median big.json bmp-rle)
bmp_c=$(median big.json bmp-c); bmp_c_rle=$(median big.json bmp-c-rle)
icons_raw=$(median icons.json icons-raw); icons_rle=$(median icons.json icons-rle)
blob=$(median icons.json blob); blob_rle=$(median icons.json blob-rle)
header=$(median icons.json header); header_rle=$(median icons.json header-rle); pillow=$(median icons.json pillow)
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "medians of 10 runs (big.png), 5 runs (icons)"
printf 'big.png to raw                    %8.4f s\n' "$raw"
printf 'big.png to raw, coded             %8.4f s   coded/raw %s\n' "$rle" "$(ratio "$rle" "$raw")"
printf 'big.png to C                      %8.4f s\n' "$c"
printf 'big.png to C, coded               %8.4f s   coded/uncoded %s\n' "$c_rle" "$(ratio "$c_rle" "$c")"
printf 'big.bmp to raw                    %8.4f s\n' "$bmp_raw"
printf 'big.bmp to raw, coded             %8.4f s   coded/raw %s\n' "$bmp_rle" "$(ratio "$bmp_rle" "$bmp_raw")"
printf 'big.bmp to C                      %8.4f s\n' "$bmp_c"
printf 'big.bmp to C, coded               %8.4f s   coded/uncoded %s\n' "$bmp_c_rle" "$(ratio "$bmp_c_rle" "$bmp_c")"
printf '500 icons to raw, 500 runs        %8.4f s\n' "$icons_raw"
printf '500 icons to raw coded, 500 runs  %8.4f s   coded/raw %s\n' "$icons_rle" "$(ratio "$icons_rle" "$icons_raw")"
printf '500 icons, one run, one blob      %8.4f s   blob/Pillow %s\n' "$blob" "$(ratio "$blob" "$pillow")"
printf '500 icons, one run, coded blob    %8.4f s   coded blob/Pillow %s\n' "$blob_rle" "$(ratio "$blob_rle" "$pillow")"
printf '500 icons, one run, one C header  %8.4f s   header/Pillow %s\n' "$header" "$(ratio "$header" "$pillow")"
printf '500 icons, one run, coded header  %8.4f s   coded header/Pillow %s\n' "$header_rle" \
  "$(ratio "$header_rle" "$pillow")"
printf '500 icons, one Pillow process     %8.4f s\n' "$pillow"
printf '\n%-28s %10s %10s   %s\n' "bytes" "raw" "coded" "coded/raw"
sizes "icon (48x48, one table)" "$(size icon.bin)" "$(size icon_rle.bin)"
sizes "500 icons (one blob)" "$(size icons.bin)" "$(size icons_rle.bin)"
sizes "photo (1920x1080)" "$(size big.raw)" "$(size big.rle)"
sizes "flat screen (320x240)" "$(size screen.raw)" "$(size screen.rle)"

rss() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$@" 2>/dev/null >/dev/null
  awk '/^summary:/ {print $2}' callgrind.out
}
printf '\n%-28s %14s %14s\n' "peak resident memory (KiB)" "uncoded" "coded"
for pair in "big.png raw:--format=raw big.png x.raw:--format=raw --compress=rle big.png x.rle" \
            "big.png C:big.png x.h:--compress=rle big.png x_rle.h" \
            "big.bmp raw:--format=raw big.bmp x.raw:--format=raw --compress=rle big.bmp x.rle" \
            "big.bmp C:big.bmp x.h:--compress=rle big.bmp x_rle.h"; do
  IFS=: read -r what uncoded coded <<<"$pair"
  # shellcheck disable=SC2086
  printf '%-28s %14s %14s\n' "$what" "$(rss "$export_tool" $uncoded)" "$(rss "$export_tool" $coded)"
  if command -v valgrind >/dev/null; then
    # shellcheck disable=SC2086
    printf '%-28s %14s %14s\n' "  instructions" "$(instructions "$export_tool" $uncoded)" \
      "$(instructions "$export_tool" $coded)"
  fi
done
