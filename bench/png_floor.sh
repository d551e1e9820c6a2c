#!/usr/bin/env bash
# bmp565-export of RGBA and interlaced PNGs, decoded row by row, to raw
# values against their floor, libspng's decode of the whole picture alone
# (bench/png_decode.cpp: spng_decode_image to 8-bit RGBA), in one run:
#   bench/png_floor.sh [BUILD]     (BUILD defaults to build-bench, which holds
#                                   bmp565-export and bench/png_decode)
# The pictures are bench/make_pictures.py's photo, 1920x1080: opaque RGB
# (big.png, for comparison), RGBA with alpha 200
# (bigrgba.png), and both interlaced by ImageMagick (bigadam7.png,
# bigrgba-adam7.png). For each it prints the instructions of one run of each
# program, start-up included (valgrind's callgrind: exact from run to run, so
# that the load of a shared machine does not show in them), and the medians
# of ROUNDS rounds (3 unless set) of hyperfine, both programs pinned to one
# core (taskset -c CORE, 2 unless set), the export's over the decode's.
# Needs valgrind, hyperfine, taskset (util-linux), ImageMagick (convert-im6.q16)
# and Debian's python3 with python3-pil.
set -euo pipefail

build=$(realpath "${1:-build-bench}")
export_tool=$build/bmp565-export
decode_tool=$build/bench/png_decode
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
magick=$(command -v convert-im6.q16 || command -v convert)
core=${CORE:-2}
rounds=${ROUNDS:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/bmp565-png-floor.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$python" "$here/make_pictures.py" . >/dev/null
rm -rf icons
"$magick" big.png -interlace PNG bigadam7.png
"$magick" bigrgba.png -interlace PNG bigrgba-adam7.png

instructions() {  # instructions COMMAND...: of one run, start-up included
  valgrind --tool=callgrind --callgrind-out-file=cg.out "$@" 2>cg.log >/dev/null
  awk '/^summary:/ {print $2}' cg.out
}
median() { "$python" "$here/hyperfine_median.py" round "$1"; }  # median NAME: over every round's runs
ratio() { "$python" -c "print('%.3f' % ($1 / $2))"; }

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), pinned to core $core"
printf '%-20s %14s %14s %7s %10s %10s %7s\n' picture "export instr" "decode instr" ratio "export s" "decode s" ratio
for picture in big.png bigrgba.png bigadam7.png bigrgba-adam7.png; do
  rm -f round*.json
  export_cmd="taskset -c $core $export_tool --format=raw $picture out.raw"
  decode_cmd="taskset -c $core $decode_tool $picture"
  for round in $(seq "$rounds"); do
    hyperfine --style none --warmup 3 --runs 20 --export-json "round$round.json" -n export "$export_cmd" \
      -n decode "$decode_cmd" >/dev/null
  done
  ei=$(instructions "$export_tool" --format=raw "$picture" out.raw)
  di=$(instructions "$decode_tool" "$picture")
  et=$(median export)
  dt=$(median decode)
  printf '%-20s %14s %14s %7s %10s %10s %7s\n' "$picture" "$ei" "$di" "$(ratio "$ei" "$di")" "$et" "$dt" \
    "$(ratio "$et" "$dt")"
done
