#!/usr/bin/env python3
"""Bitmaps from a real encoder, ImageMagick, for the end-to-end corpus test.
  make_corpus.py MAGICK DIR
writes 24-bit sources of widths 1 to 9 (every row padding) with 40-, 108- and
124-byte info headers, bottom-up and top-down, and 1-, 4-, 8-, 16- and 32-bit
ones that the tool must reject. ImageMagick writes the 40-byte header (BMP3)
and the 124-byte one (BMP); it writes neither a 108-byte header nor top-down
rows, so those are made from its files: the 124-byte header cut to its first
108 bytes, and the rows put in reverse order under a negated height."""

import struct
import subprocess
import sys
from pathlib import Path


def encode(magick, out, size, image, fmt, *options):
    subprocess.run([magick, "-size", size, "-seed", "7", image, *options, "%s:%s" % (fmt, out)], check=True)
    data = out.read_bytes()
    return data, struct.unpack("<I", data[14:18])[0], struct.unpack("<H", data[28:30])[0]


def as_v4(data):
    offset = struct.unpack("<I", data[10:14])[0] - 16
    head = data[:2] + struct.pack("<I", len(data) - 16) + data[6:10] + struct.pack("<I", offset)
    return head + struct.pack("<I", 108) + data[18:14 + 108] + data[14 + 124:]


def as_top_down(data, width):
    offset = struct.unpack("<I", data[10:14])[0]
    height = struct.unpack("<i", data[22:26])[0]
    row = (width * 3 + 3) // 4 * 4
    rows = [data[offset + y * row: offset + (y + 1) * row] for y in range(height)]
    tail = data[offset + height * row:]
    return data[:22] + struct.pack("<i", -height) + data[26:offset] + b"".join(reversed(rows)) + tail


def generate(magick, folder):
    """Writes the corpus; returns {name: bits per pixel}."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    made = {}
    for width in range(1, 10):
        for fmt, header in (("BMP3", 40), ("BMP", 124)):
            path = folder / ("w%d-h%d.bmp" % (width, header))
            data, got_header, bits = encode(magick, path, "%dx3" % width, "gradient:red-blue", fmt,
                                            "-type", "TrueColor")
            if (got_header, bits) != (header, 24):
                sys.exit("%s: expected a %d-byte header and 24 bits, got %d and %d" % (path, header, got_header, bits))
            variants = {path.name: data, "w%d-h%d-topdown.bmp" % (width, header): as_top_down(data, width)}
            if header == 124:
                variants["w%d-h108.bmp" % width] = as_v4(data)
                variants["w%d-h108-topdown.bmp" % width] = as_top_down(as_v4(data), width)
            for name, bytes_ in variants.items():
                (folder / name).write_bytes(bytes_)
                made[name] = 24
    others = [
        ("bits1.bmp", 1, "5x3", "xc:red", "BMP3", "-type", "Bilevel"),
        ("bits4.bmp", 4, "5x3", "plasma:", "BMP3", "-colors", "16", "-type", "Palette"),
        ("bits8.bmp", 8, "32x32", "plasma:", "BMP3", "-colors", "200", "-type", "Palette"),
        ("bits16.bmp", 16, "5x3", "plasma:", "BMP", "-define", "bmp:subtype=RGB565"),
        ("bits32.bmp", 32, "5x3", "plasma:", "BMP", "-type", "TrueColorAlpha", "-alpha", "on"),
    ]
    for name, want, size, image, fmt, *options in others:
        _, _, bits = encode(magick, folder / name, size, image, fmt, *options)
        if bits != want:
            sys.exit("%s: expected %d bits, got %d" % (name, want, bits))
        made[name] = bits
    return made


if __name__ == "__main__":
    for name, bits in sorted(generate(sys.argv[1], sys.argv[2]).items()):
        print(bits, name)
