#!/usr/bin/env python3
"""pillow_resize.py PICTURE OUT: Pillow's peer of bench/resize.sh, as a whole
command: PICTURE decoded, made 320 x 240 by Image.resize with BICUBIC on the
stored values, and written to OUT as raw RGB bytes.

pillow_resize.py --in-memory PICTURE: the median time, in seconds, of that
resize alone on the picture held in memory, as RGB and as RGBA (which
Pillow premultiplies around the resize), one line each: "rgb SECONDS"."""

import statistics
import sys
import time

from PIL import Image

SIZE = (320, 240)


def median_seconds(call, runs=15):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    if sys.argv[1] == "--in-memory":
        with Image.open(sys.argv[2]) as picture:
            rgb = picture.convert("RGB")
        for name, picture in (("rgb", rgb), ("rgba", rgb.convert("RGBA"))):
            picture.resize(SIZE, Image.BICUBIC)
            print(name, "%.4f" % median_seconds(lambda: picture.resize(SIZE, Image.BICUBIC)))
        return
    with Image.open(sys.argv[1]) as picture:
        resized = picture.convert("RGB").resize(SIZE, Image.BICUBIC)
    with open(sys.argv[2], "wb") as out:
        out.write(resized.tobytes())


if __name__ == "__main__":
    main()
