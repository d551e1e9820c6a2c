#!/usr/bin/env python3
"""Writes sample.bmp: a 16x8 24-bit colour ramp, small enough to read in a hex dump."""

import os
import struct

WIDTH, HEIGHT = 16, 8


def sample():
    rows = b""
    for y in range(HEIGHT):
        for x in range(WIDTH):
            rows += bytes((x * 16, y * 32, 255 - x * 16))  # blue, green, red
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    head = b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54)
    return head + info + rows


if __name__ == "__main__":
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample.bmp"), "wb") as f:
        f.write(sample())
