#!/usr/bin/env python3
"""Writes sample.bmp: a 16x8 24-bit colour ramp, small enough to read in a hex dump."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from bmpfiles import make_bmp  # noqa: E402

WIDTH, HEIGHT = 16, 8


def sample():
    rows = b""
    for y in range(HEIGHT):
        for x in range(WIDTH):
            rows += bytes((x * 16, y * 32, 255 - x * 16))  # blue, green, red
    return make_bmp(WIDTH, HEIGHT, pixels=rows)


if __name__ == "__main__":
    with open(os.path.join(HERE, "sample.bmp"), "wb") as f:
        f.write(sample())
