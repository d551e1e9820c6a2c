#!/usr/bin/env python3
"""resize_peers.py DIR: the peers of bench/resize.sh on a 4000 x 3000 photo.
Writes DIR/photo.miff (ImageMagick's own format, quick to read) and prints,
in seconds, the median of Pillow's Image.resize to 320 x 240 with BICUBIC on
the picture held in memory, as RGB and as RGBA (which Pillow premultiplies
around the resize), one line each: "pillow-rgb SECONDS"."""

import os
import statistics
import subprocess
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_pictures import big_picture  # noqa: E402


def median_seconds(call, runs=15):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    folder, magick = sys.argv[1], sys.argv[2]
    png = os.path.join(folder, "photo.png")
    big_picture(png, 4000, 3000)
    subprocess.run([magick, png, os.path.join(folder, "photo.miff")], check=True)
    with Image.open(png) as picture:
        rgb = picture.convert("RGB")
    rgba = rgb.convert("RGBA")
    for name, picture in (("pillow-rgb", rgb), ("pillow-rgba", rgba)):
        picture.resize((320, 240), Image.BICUBIC)
        print(name, "%.4f" % median_seconds(lambda: picture.resize((320, 240), Image.BICUBIC)))


if __name__ == "__main__":
    main()
