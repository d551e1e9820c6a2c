#!/usr/bin/python3
"""The banding of each --quantize rule of bmp565-export on a gradient, and
the four results side by side in one picture drawn by bmp565-preview:

    bench/banding.py [EXPORT [PREVIEW [PICTURE]]]    (Debian's python3, with python3-pil)

EXPORT and PREVIEW default to build/bmp565-export and build/bmp565-preview,
PICTURE to doc/quantize.png. The gradient (256 x 64, every channel changing
at its own rate) is exported as raw values with each rule; each value is
shown at 8 bits as a decoder shows it ((k * 255 + 15) / 31 and
(k * 255 + 31) / 63), and at the display's own levels, k * 255 / 31 and
k * 255 / 63; the banding is the mean and the largest difference, over
every 8 x 8 block and channel, between the block's average as shown and its
average in the source. The picture is a file in bmp565's converted
layout holding the four exports side by side, turned into a bitmap by
bmp565-preview and saved as PNG with Pillow (Debian: python3-pil)."""

import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image

RULES = ("truncate", "round", "ordered", "diffusion")
WIDTH, HEIGHT, BLOCK, GAP = 256, 64, 8, 4


def gradient():
    """Rows top-down of (red, green, blue)."""
    return [[(x, (3 * x + 4 * y) // 4, 255 - x // 2 - y) for x in range(WIDTH)] for y in range(HEIGHT)]


def source_bitmap(rows):
    data = b""
    for row in reversed(rows):
        data += b"".join(bytes((b, g, r)) for r, g, b in row)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54) + info + data


def decoded(value):
    """The 8-bit channels that a decoder shows of an RGB565 value."""
    r, g, b = value >> 11, value >> 5 & 63, value & 31
    return ((r * 255 + 15) // 31, (g * 255 + 31) // 63, (b * 255 + 15) // 31)


def levels(value):
    """The display's own levels of an RGB565 value's channels."""
    r, g, b = value >> 11, value >> 5 & 63, value & 31
    return (r * 255 / 31, g * 255 / 63, b * 255 / 31)


def block_errors(rows, values, shown):
    errors = []
    for top in range(0, HEIGHT, BLOCK):
        for left in range(0, WIDTH, BLOCK):
            cells = [(y, x) for y in range(top, top + BLOCK) for x in range(left, left + BLOCK)]
            for c in range(3):
                source = sum(rows[y][x][c] for y, x in cells) / len(cells)
                out = sum(shown(values[y * WIDTH + x])[c] for y, x in cells) / len(cells)
                errors.append(abs(out - source))
    return errors


def converted_file(exports):
    """The exports side by side, GAP black pixels apart, in bmp565's converted
    layout: a 24-bit bitmap's 54 header bytes (rows top-down), then values."""
    width = len(exports) * WIDTH + (len(exports) - 1) * GAP
    rows = []
    for y in range(HEIGHT):
        parts = [raw[2 * WIDTH * y:2 * WIDTH * (y + 1)] for raw in exports]
        rows.append((b"\0\0" * GAP).join(parts))
    data = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, -HEIGHT, 1, 24, 0, 3 * width * HEIGHT, 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 54 + 3 * width * HEIGHT, 0, 0, 54) + info + data


def main():
    export = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bmp565-export")
    preview = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build/bmp565-preview")
    picture = os.path.abspath(sys.argv[3] if len(sys.argv) > 3 else "doc/quantize.png")
    rows = gradient()
    with tempfile.TemporaryDirectory(prefix="bmp565-banding.") as work:
        with open(os.path.join(work, "gradient.bmp"), "wb") as f:
            f.write(source_bitmap(rows))
        exports = []
        print("%-10s %21s %21s" % ("", "as decoded", "at the levels"))
        print("%-10s %10s %10s %10s %10s" % ("rule", "mean", "largest", "mean", "largest"))
        for rule in RULES:
            raw = subprocess.run([export, "--format=raw", "--quantize=" + rule, "gradient.bmp"], cwd=work,
                                 check=True, capture_output=True).stdout
            exports.append(raw)
            values = struct.unpack("<%dH" % (WIDTH * HEIGHT), raw)
            figures = []
            for shown in (decoded, levels):
                errors = block_errors(rows, values, shown)
                figures += [sum(errors) / len(errors), max(errors)]
            print("%-10s %10.3f %10.3f %10.3f %10.3f" % ((rule,) + tuple(figures)))
        with open(os.path.join(work, "side_by_side_s.bmp"), "wb") as f:
            f.write(converted_file(exports))
        subprocess.run([preview, "side_by_side_s.bmp", "side_by_side.bmp"], cwd=work, check=True)
        Image.open(os.path.join(work, "side_by_side.bmp")).save(picture, optimize=True)
    print("%s: %s, left to right" % (os.path.relpath(picture), ", ".join(RULES)))


if __name__ == "__main__":
    main()
