#!/usr/bin/env python3
"""pillow_pack.py OUT_DIR PICTURE...: what firmware developers script instead
of bmp565-export: each picture decoded by Pillow, packed to RGB565 with numpy
(the low bits dropped), written raw, low byte first, one process for all."""

import os
import sys

import numpy
from PIL import Image


def pack(path):
    with Image.open(path) as picture:
        rgb = numpy.asarray(picture.convert("RGB"), dtype=numpy.uint16)
    values = (rgb[..., 0] & 0xF8) << 8 | (rgb[..., 1] & 0xFC) << 3 | rgb[..., 2] >> 3
    return values.astype("<u2").tobytes()


def main():
    out_dir = sys.argv[1]
    for path in sys.argv[2:]:
        name = os.path.splitext(os.path.basename(path))[0] + ".raw"
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(pack(path))


if __name__ == "__main__":
    main()
