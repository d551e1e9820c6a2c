#!/usr/bin/env bash
# Whole-process cost of bmp565 against copying the same bytes, and of
# bmp565-export against xxd -i and against bmp565 itself.
#   bench/compare.sh [TOOL [EXPORT]]   (TOOL defaults to build/bmp565, EXPORT
#                                       to bmp565-export beside it)
# Needs hyperfine, GNU time (/usr/bin/time), xxd and python3; valgrind is optional.
# Rounds alternate the tool and the copy so that both see the same machine
# state; the medians are over every run of every round, as hyperfine timed them.
set -euo pipefail

tool=$(realpath "${1:-build/bmp565}")
export_tool=$(realpath "${2:-$(dirname "$tool")/bmp565-export}")
here=$(cd "$(dirname "$0")" && pwd)
rounds=${ROUNDS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/bmp565-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 "$here/make_bitmap.py" 4000 3000 big.bmp
python3 "$here/make_bitmap.py" 400 300 small.bmp
python3 "$here/make_bitmap.py" --many 10000 many

median() {  # median of every run's wall time in the hyperfine JSON files given
  python3 -c '
import json, statistics, sys
times = [t for f in sys.argv[2:] for r in json.load(open(f))["results"] if r["command"] == sys.argv[1] for t in r["times"]]
print("%.4f" % statistics.median(times))' "$@"
}

convert_cmd="$tool big.bmp </dev/null >/dev/null"
copy_cmd="dd if=big.bmp of=copy.bmp bs=64K status=none"
dir_cmd="cd many && $tool </dev/null >/dev/null"
cp_cmd="cp many/*.bmp copies/"
# The exports read the bottom-up source from its last row (top-down is their default).
raw_cmd="$export_tool --format=raw big.bmp big.raw"
c_cmd="$export_tool big.bmp big.h"
xxd_cmd="xxd -i big_s.bmp big_s.h"

for r in $(seq 1 "$rounds"); do
  hyperfine --style none --warmup 1 --runs 5 --export-json "big$r.json" \
    -n convert "$convert_cmd" -n copy "$copy_cmd" -n export-raw "$raw_cmd" >/dev/null
  hyperfine --style none --warmup 1 --runs 3 --export-json "c$r.json" \
    -n export-c "$c_cmd" -n xxd "$xxd_cmd" >/dev/null
  hyperfine --style none --warmup 1 --runs 5 --export-json "new$r.json" --prepare 'rm -f big_s.bmp' \
    -n new "$convert_cmd" >/dev/null
  hyperfine --style none --warmup 1 --runs 3 --export-json "many$r.json" \
    --prepare 'rm -f many/*_s.bmp; rm -rf copies; mkdir copies' \
    -n directory "$dir_cmd" -n cp "$cp_cmd" >/dev/null
done

conv=$(median convert big*.json)
fresh=$(median new new*.json)
copy=$(median copy big*.json)
dirm=$(median directory many*.json)
cpm=$(median cp many*.json)
rawm=$(median export-raw big*.json)
cm=$(median export-c c*.json)
xxdm=$(median xxd c*.json)
size=$(stat -c %s big.bmp)

rss() { /usr/bin/time -v "$@" </dev/null 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "source: 4000x3000 24-bit, $size bytes; $rounds rounds, medians of wall time"
printf 'convert big.bmp      %8.4f s  (replacing the output of the run before)\n' "$conv"
printf 'the same, new output %8.4f s\n' "$fresh"
printf 'dd bs=64K copy       %8.4f s\n' "$copy"
printf 'ratio convert/copy   %8.3f\n' "$(python3 -c "print($conv / $copy)")"
printf 'directory, 10000     %8.4f s\n' "$dirm"
printf 'cp of the same files %8.4f s\n' "$cpm"
printf 'ratio directory/cp   %8.3f\n' "$(python3 -c "print($dirm / $cpm)")"
printf 'export --format=raw   %8.4f s  (replacing its output)\n' "$rawm"
printf 'ratio export-raw/convert %6.3f\n' "$(python3 -c "print($rawm / $conv)")"
printf 'export to a C header %8.4f s\n' "$cm"
printf 'xxd -i big_s.bmp     %8.4f s\n' "$xxdm"
printf 'ratio export-c/xxd   %8.3f\n' "$(python3 -c "print($cm / $xxdm)")"
echo "peak resident memory: big.bmp $(rss "$tool" big.bmp) KiB, small.bmp $(rss "$tool" small.bmp) KiB"
echo "peak resident memory of export: raw $(rss "$export_tool" --format=raw big.bmp big.raw) KiB," \
     "C header $(rss "$export_tool" big.bmp big.h) KiB, small.bmp $(rss "$export_tool" small.bmp small.h) KiB"
if command -v valgrind >/dev/null; then
  valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$tool" big.bmp </dev/null >/dev/null 2>callgrind.log
  ir=$(awk '/^summary:/ {print $2}' callgrind.out)
  printf 'callgrind: %s instructions, %.3f per source byte\n' "$ir" "$(python3 -c "print($ir / $size)")"
fi
