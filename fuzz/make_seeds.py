#!/usr/bin/env python3
"""make_seeds.py DIR: seed inputs for the fuzzers, in DIR/convert and DIR/names."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from bmpfiles import make_bmp as bitmap  # noqa: E402


def main():
    out = sys.argv[1]
    convert = {
        **{"w%d.bmp" % w: bitmap(w, 2) for w in range(1, 6)},
        "v5.bmp": bitmap(3, 3, offset=138, info_size=124),
        "topdown.bmp": bitmap(2, -2),
        "eight.bmp": bitmap(4, 2, bits=8),
        "thirtytwo.bmp": bitmap(2, 2, bits=32),
        "lower.bmp": b"bm" + bitmap(2, 2)[2:],
        "short.bmp": bitmap(2, 2)[:53],
        "headers.bmp": bitmap(2, 2)[:54],
        "tail1.bmp": bitmap(1, 1)[:54] + b"\x01",
        "empty.bmp": b"",
    }
    names = {"n%d" % i: n for i, n in enumerate(
        [b"a.bmp", b".bmp", b"_s.bmp", b"photo_s.BMP", b"x.BmP", b"\x81_s.bmp", b"ab", b"photo.jpeg"])}
    for sub, seeds in (("convert", convert), ("names", names)):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(out, sub, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
