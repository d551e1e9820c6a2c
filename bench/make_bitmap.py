#!/usr/bin/env python3
"""Sources for the benchmarks.
  make_bitmap.py WIDTH HEIGHT FILE   one 24-bit bitmap of noise-like pixels
  make_bitmap.py --many COUNT DIR    COUNT small bitmaps of 1-4 KiB in DIR
"""

import os
import struct
import sys


def header(width, height, row_size):
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, row_size * height, 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 54 + row_size * height, 0, 0, 54) + info


def write_bitmap(path, width, height, seed=0):
    row_size = (width * 3 + 3) // 4 * 4
    pattern = bytes((i * 131 + (i >> 7) * 17 + seed) & 0xFF for i in range(row_size + 4096))
    with open(path, "wb") as f:
        f.write(header(width, height, row_size))
        for y in range(height):
            start = (y * 61) % 4096
            f.write(pattern[start:start + row_size])


def main():
    if sys.argv[1] == "--many":
        count, folder = int(sys.argv[2]), sys.argv[3]
        os.makedirs(folder, exist_ok=True)
        for i in range(count):
            write_bitmap(os.path.join(folder, "p%05d.bmp" % i), 16 + i % 16, 20 + i % 17, seed=i)
    else:
        write_bitmap(sys.argv[3], int(sys.argv[1]), int(sys.argv[2]))


if __name__ == "__main__":
    main()
