#!/usr/bin/env bash
# Whole-process cost of bmp565 against copying the same bytes, and of
# bmp565-export against xxd -i and against bmp565 itself.
#   bench/compare.sh [TOOL [EXPORT]]   (TOOL defaults to build/bmp565, EXPORT
#                                       to bmp565-export beside it)
# Needs hyperfine, GNU time (/usr/bin/time), xxd and python3; valgrind is
# optional, and so is a C++ compiler (c++, or CXX), which builds the floor of
# directory mode (bench/folder_floor.cpp). ROUNDS (5) sets the rounds, PIN a
# CPU list for taskset to keep every run on (PIN=13, or PIN=12,13).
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
python3 "$here/make_bitmap.py" 8000 8000 huge.bmp
python3 "$here/make_bitmap.py" 400 300 small.bmp
python3 "$here/make_bitmap.py" 4 4 tiny.bmp
python3 "$here/make_bitmap.py" --many 10000 many
python3 "$here/make_bitmap.py" --many 2000 few
floor=""
if [ "$(uname -s)" = Linux ] && "${CXX:-c++}" -O2 -o folder_floor "$here/folder_floor.cpp" 2>/dev/null; then
  floor=$work/folder_floor
fi

pin=()
if [ -n "${PIN:-}" ]; then pin=(taskset -c "$PIN"); fi
bench() { "${pin[@]}" hyperfine --style none --warmup 1 "$@" >/dev/null; }

median() {  # median of every run's wall time in the hyperfine JSON files given
  python3 -c '
import json, statistics, sys
times = [t for f in sys.argv[2:] for r in json.load(open(f))["results"] if r["command"] == sys.argv[1] for t in r["times"]]
print("%.4f" % statistics.median(times))' "$@"
}
ratio() { python3 -c "print('%.3f' % ($1 / $2))"; }

convert_cmd="$tool big.bmp </dev/null >/dev/null"
copy_cmd="dd if=big.bmp of=copy.bmp bs=1M status=none"
huge_cmd="$tool huge.bmp </dev/null >/dev/null"
huge_copy_cmd="dd if=huge.bmp of=copy.bmp bs=1M status=none"
tiny_cmd="$tool tiny.bmp </dev/null >/dev/null"
tiny_copy_cmd="dd if=tiny.bmp of=copy.bmp bs=1M status=none"
dir_cmd="cd many && $tool </dev/null >/dev/null"
cp_cmd="cp -r many copies"
# The exports read the bottom-up source from its last row (top-down is their default).
raw_cmd="$export_tool --format=raw big.bmp big.raw"
c_cmd="$export_tool big.bmp big.h"
xxd_cmd="xxd -i big_s.bmp big_s.h"

dir_floor=()
if [ -n "$floor" ]; then dir_floor=(-n floor-unnamed "cd many && $floor unnamed" -n floor-plain "cd many && $floor plain"); fi

for r in $(seq 1 "$rounds"); do
  # New outputs: each run's output removed before it, the tool's and the copy's alike.
  bench --runs 5 --export-json "new$r.json" --prepare 'rm -f big_s.bmp copy.bmp' \
    -n new "$convert_cmd" -n dd-new "$copy_cmd"
  bench --runs 3 --export-json "hugenew$r.json" --prepare 'rm -f huge_s.bmp copy.bmp' \
    -n new "$huge_cmd" -n dd-new "$huge_copy_cmd"
  bench --runs 20 --export-json "tiny$r.json" --prepare 'rm -f tiny_s.bmp copy.bmp' \
    -n new "$tiny_cmd" -n dd-new "$tiny_copy_cmd"
  # Replacing the output of the run before.
  bench --runs 5 --export-json "big$r.json" \
    -n convert "$convert_cmd" -n copy "$copy_cmd" -n export-raw "$raw_cmd"
  bench --runs 3 --export-json "huge$r.json" -n convert "$huge_cmd" -n copy "$huge_copy_cmd"
  bench --runs 3 --export-json "c$r.json" -n export-c "$c_cmd" -n xxd "$xxd_cmd"
  bench --runs 3 --export-json "many$r.json" --prepare 'rm -f many/*_s.bmp; rm -rf copies' \
    -n directory "$dir_cmd" -n cp-r "$cp_cmd" "${dir_floor[@]}"
done

fresh=$(median new new*.json)
ddnew=$(median dd-new new*.json)
conv=$(median convert big*.json)
copy=$(median copy big*.json)
hugefresh=$(median new hugenew*.json)
hugeddnew=$(median dd-new hugenew*.json)
hugeconv=$(median convert huge*.json)
hugecopy=$(median copy huge*.json)
tinyfresh=$(median new tiny*.json)
tinyddnew=$(median dd-new tiny*.json)
dirm=$(median directory many*.json)
cpm=$(median cp-r many*.json)
rawm=$(median export-raw big*.json)
cm=$(median export-c c*.json)
xxdm=$(median xxd c*.json)
size=$(stat -c %s big.bmp)

rss() { /usr/bin/time -v "$@" </dev/null 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
     "$(df -T . | awk 'NR == 2 {print $2}') in $work${PIN:+, runs on CPU $PIN}"
echo "sources: 4000x3000 24-bit, $size bytes; 8000x8000, $(stat -c %s huge.bmp) bytes; 4x4; 10000 of 1-4 KiB;" \
     "$rounds rounds, medians of wall time"
printf 'new output, 4000x3000   %8.4f s  (dd bs=1M to a new file %.4f s: %s)\n' "$fresh" "$ddnew" "$(ratio "$fresh" "$ddnew")"
printf 'replacing it            %8.4f s  (dd bs=1M replacing its copy %.4f s: %s)\n' "$conv" "$copy" "$(ratio "$conv" "$copy")"
printf 'new output, 8000x8000   %8.4f s  (dd bs=1M to a new file %.4f s: %s)\n' "$hugefresh" "$hugeddnew" \
       "$(ratio "$hugefresh" "$hugeddnew")"
printf 'replacing it            %8.4f s  (dd bs=1M replacing its copy %.4f s: %s)\n' "$hugeconv" "$hugecopy" \
       "$(ratio "$hugeconv" "$hugecopy")"
printf 'new output, 4x4          %6.2f ms (dd bs=1M to a new file %.2f ms: %s; the start of a process)\n' \
       "$(python3 -c "print($tinyfresh * 1000)")" "$(python3 -c "print($tinyddnew * 1000)")" "$(ratio "$tinyfresh" "$tinyddnew")"
printf 'directory, 10000 files  %8.4f s  (cp -r of the folder %.4f s: %s)\n' "$dirm" "$cpm" "$(ratio "$dirm" "$cpm")"
if [ -n "$floor" ]; then
  unnamed=$(median floor-unnamed many*.json)
  plain=$(median floor-plain many*.json)
  printf 'its floor, unnamed files %7.4f s  (%s of cp -r; directory mode is %s of it)\n' "$unnamed" \
         "$(ratio "$unnamed" "$cpm")" "$(ratio "$dirm" "$unnamed")"
  printf 'its floor, named files  %8.4f s  (%s of cp -r)\n' "$plain" "$(ratio "$plain" "$cpm")"
fi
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
  (cd few && valgrind --tool=callgrind --callgrind-out-file=../callgrind-few.out "$tool" </dev/null >/dev/null 2>&1)
  printf 'callgrind, directory mode, 2000 files: %s instructions\n' "$(awk '/^summary:/ {print $2}' callgrind-few.out)"
fi
