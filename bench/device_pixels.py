#!/usr/bin/env python3
"""The instructions a decoded pixel costs in the device library, on an
emulated Cortex-M4:

    bench/device_pixels.py [EXPORT]      (EXPORT defaults to build/bmp565-export)

The pictures of bench/make_pictures.py (a 1920x1080 photo-like PNG, 500 RGBA
icons of 48x48) are exported as tables, uncoded and coded, without alpha,
with an alpha plane and with interleaved alpha; bench/device_pixels.c holds
each table in the board's PSRAM, decodes every row of every picture into a
row buffer, and counts SysTick's ticks on QEMU's MPS2 AN386 board run with
-icount shift=0: one instruction a nanosecond, so that SysTick, on the
processor's 25 MHz clock, ticks once every 40 instructions. That rate is
checked first against a loop of known length. The figures are whole
pictures' instructions over their pixels, at -O2 and -Os.

Needs arm-none-eabi-gcc, newlib (libnewlib-arm-none-eabi), qemu-system-arm,
and Debian's python3 with python3-pil.
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import mps2  # noqa: E402

PROGRAM = os.path.join(HERE, "device_pixels.c")
INSTRUCTIONS_A_TICK = 40
BLOB = """    .section .psram, "a"
    .balign 4
    .global blob
blob:
    .incbin "blob.bin"
    .global blob_end
blob_end:
"""
# Each coding: its name and bmp565-export's options.
CODINGS = [
    ("uncoded RGB565", []),
    ("coded RGB565", ["--compress=rle"]),
    ("coded, alpha plane", ["--compress=rle", "--alpha=plane"]),
    ("coded, interleaved alpha", ["--compress=rle", "--alpha=interleaved"]),
]
LEVELS = ["-O2", "-Os"]


def export(tool, options, sources, work):
    subprocess.run([tool, "--table", "--format=raw"] + options + sources + [os.path.join(work, "blob.bin")],
                   cwd=work, check=True, stderr=subprocess.DEVNULL)


def measure(level, work):
    """Builds the program with the blob of `work` at `level` and runs it:
    (pixels, instructions, ticks of the known loop, the loop's instructions)."""
    built = mps2.build([PROGRAM, os.path.join(work, "blob.s")] + mps2.LIBRARY, os.path.join(work, "bench.elf"),
                       [level], cwd=work)
    if built.returncode != 0:
        sys.exit(built.stderr)
    status, out = mps2.run(os.path.join(work, "bench.elf"), work, timeout=600, count_instructions=True)
    words = out.decode().split()
    if status != 0 or len(words) != 13 or words[12] != "0":
        sys.exit("device_pixels: the program failed (status %d): %s" % (status, out.decode()))
    return int(words[8]), int(words[10]) * INSTRUCTIONS_A_TICK, int(words[3]), int(words[1])


def main():
    tool = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "bmp565-export"))
    missing = mps2.missing()
    if missing:
        sys.exit("device_pixels: " + missing)
    with tempfile.TemporaryDirectory(prefix="bmp565-device-") as work:
        subprocess.run([sys.executable, os.path.join(HERE, "make_pictures.py"), work], check=True)
        with open(os.path.join(work, "blob.s"), "w") as f:
            f.write(BLOB)
        icons = sorted(os.path.join("icons", name) for name in os.listdir(os.path.join(work, "icons")))
        sets = [("1920x1080 photo", ["big.png"]), ("500 icons of 48x48", icons)]
        compiler = subprocess.run([mps2.ARM_GCC, "--version"], capture_output=True, text=True).stdout.splitlines()[0]
        qemu = subprocess.run([mps2.QEMU, "--version"], capture_output=True, text=True).stdout.splitlines()[0]
        print("%s; %s; -mcpu=cortex-m4 -mthumb -mfloat-abi=hard" % (compiler, qemu))
        print("| pictures | coding | %s |" % " | ".join("instructions a pixel, %s" % level for level in LEVELS))
        print("|---|---|" + "---|" * len(LEVELS))
        checked = False
        for label, sources in sets:
            for coding, options in CODINGS:
                export(tool, options, sources, work)
                figures = []
                for level in LEVELS:
                    pixels, instructions, loop_ticks, loop = measure(level, work)
                    if abs(loop_ticks * INSTRUCTIONS_A_TICK - loop) > INSTRUCTIONS_A_TICK:
                        sys.exit("device_pixels: a loop of %d instructions took %d ticks, not one a %d instructions"
                                 % (loop, loop_ticks, INSTRUCTIONS_A_TICK))
                    checked = True
                    figures.append("%.2f" % (instructions / pixels))
                print("| %s | %s | %s |" % (label, coding, " | ".join(figures)))
        if checked:
            print("SysTick checked: a loop of %d instructions took %d ticks" % (loop, loop_ticks))


if __name__ == "__main__":
    main()
