#!/usr/bin/env python3
"""Sources for the benchmarks.
  make_bitmap.py WIDTH HEIGHT FILE   one 24-bit bitmap of noise-like pixels
  make_bitmap.py --many COUNT DIR    COUNT small bitmaps of 1-4 KiB in DIR
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from bmpfiles import make_bmp  # noqa: E402


def write_bitmap(path, width, height, seed=0):
    row_size = (width * 3 + 3) // 4 * 4
    pattern = bytes((i * 131 + (i >> 7) * 17 + seed) & 0xFF for i in range(row_size + 4096))
    starts = ((y * 61) % 4096 for y in range(height))
    pixels = b"".join(pattern[start:start + row_size] for start in starts)
    with open(path, "wb") as f:
        f.write(make_bmp(width, height, pixels=pixels))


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
