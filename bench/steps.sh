#!/usr/bin/env bash
# bmp565-export's picture steps against its plain export of the same picture,
# in one run:
#   bench/steps.sh [EXPORT [BASE]]    (EXPORT defaults to build/bmp565-export)
# bench/make_pictures.py's photo (1920x1080) as a 24-bit bitmap and as a PNG,
# exported to raw values plain and with each --rotate, --flip and
# --quantize; BASE, another build's bmp565-export, where given, runs the
# same commands in the same rounds. Prints for each command the median time
# and its ratio to the plain export of the same source by the same build,
# the peak resident memory and, where valgrind is installed, the
# instructions of one run (callgrind, start-up included) and their ratio, as
# doc/performance.md quotes them. PIN keeps every run on the CPUs it lists
# (taskset -c); ROUNDS rounds (3 unless set) of 20 runs of each command.
# Needs hyperfine, GNU time (/usr/bin/time) and Debian's python3 with
# python3-pil; valgrind is optional.
set -euo pipefail

export_tool=$(realpath "${1:-build/bmp565-export}")
base_tool=${2:+$(realpath "$2")}
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
work=$(mktemp -d "${TMPDIR:-/tmp}/bmp565-steps.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$python" "$here/make_pictures.py" . >/dev/null
"$python" -c "from PIL import Image; Image.open('big.png').save('photo.bmp')"
cp big.png photo.png

steps=("" "--rotate=90" "--rotate=180" "--rotate=270" "--flip=horizontal" "--flip=vertical"
       "--quantize=round" "--quantize=ordered" "--quantize=diffusion")
tools=("$export_tool")
[ -n "$base_tool" ] && tools+=("$base_tool")
pin=()
[ -n "${PIN:-}" ] && pin=(taskset -c "$PIN")

command_of() {  # command_of TOOL SOURCE STEP
  echo "$1 --format=raw ${3:+$3 }$2 out.raw"
}

rounds=${ROUNDS:-3}
for round in $(seq "$rounds"); do
  args=()
  for source in photo.bmp photo.png; do
    for step in "${steps[@]}"; do
      for tool in "${tools[@]}"; do args+=("$(command_of "$tool" "$source" "$step")"); done
    done
  done
  "${pin[@]}" hyperfine -N --style none --warmup 3 --runs 20 --export-json "round$round.json" "${args[@]}" >/dev/null
done

median() { "$python" "$here/hyperfine_median.py" round "$1"; }  # median COMMAND: over the runs of every round
ratio() { "$python" -c "print('%.2f' % ($1 / $2))"; }
rss() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }
instructions() {
  command -v valgrind >/dev/null || { echo "-"; return; }
  valgrind --tool=callgrind --callgrind-out-file=cg.out "$@" 2>&1 >/dev/null | awk '/Collected/ {print $NF}'
}

echo "| build | source | steps | time | of the plain export | peak memory | instructions | of the plain export |"
echo "|---|---|---|---|---|---|---|---|"
for tool in "${tools[@]}"; do
  name=$([ "$tool" = "$export_tool" ] && echo EXPORT || echo BASE)
  for source in photo.bmp photo.png; do
    plain_time=$(median "$(command_of "$tool" "$source" "")")
    read -ra plain_command <<<"$(command_of "$tool" "$source" "")"
    plain_ir=$(instructions "${plain_command[@]}")
    for step in "${steps[@]}"; do
      command=$(command_of "$tool" "$source" "$step")
      read -ra words <<<"$command"
      time=$(median "$command")
      ir=$(instructions "${words[@]}")
      ir_ratio=-
      [ "$ir" != "-" ] && ir_ratio=$(ratio "$ir" "$plain_ir") && ir=$("$python" -c "print('%.1f M' % ($ir / 1e6))")
      printf "| %s | %s | %s | %.1f ms | %s | %s KB | %s | %s |\n" "$name" "$source" "${step:-none}" \
        "$("$python" -c "print($time * 1000)")" "$(ratio "$time" "$plain_time")" "$(rss "${words[@]}")" "$ir" \
        "$ir_ratio"
    done
  done
done
