#!/usr/bin/env python3
"""make_pictures.py DIR: the pictures of bench/pictures.sh and
bench/png_floor.sh, made with Pillow: DIR/big.png, a 1920x1080 RGB picture
with the detail of a photo (smooth gradients under fine noise, so that it
compresses as photos do), DIR/bigrgba.png, the same with alpha 200, and
DIR/icons/, 500 RGBA icons of 48x48 with transparent corners.

make_pictures.py --jpeg DIR: the photos of bench/jpeg.sh, DIR/big.jpg at
1920x1080 and DIR/huge.jpg at 4000x3000, baseline 4:2:0 at quality 90."""

import os
import random
import sys

from PIL import Image, ImageDraw


def slow_noise(count):
    rng = random.Random(1)
    return bytes(rng.randrange(24) for _ in range(count))


def grain(count):
    """Coarser noise, as a camera's sensor leaves it: a JPEG of it is the size
    of a photo's (1 to 2 bits a pixel at quality 90). Fast for large pictures."""
    return random.Random(1).randbytes(count).translate(bytes(b % 96 for b in range(256)))


def photo(width, height, noise=slow_noise):
    """Smooth gradients under fine noise, and a red ring."""
    noise = noise(width * height * 3)
    gradient = Image.linear_gradient("L").resize((width, height))
    base = Image.merge("RGB", (gradient, gradient.rotate(90).resize((width, height)), gradient.transpose(1)))
    picture = Image.blend(base, Image.frombytes("RGB", (width, height), noise), 0.25)
    ImageDraw.Draw(picture).ellipse((width * 5 // 24, height * 5 // 27, width * 25 // 32, height * 5 // 6),
                                    outline=(250, 40, 20), width=30)
    return picture


def big_picture(path, width=1920, height=1080):
    picture = photo(width, height)
    picture.save(path, optimize=True)
    return picture


def jpegs(folder):
    photo(1920, 1080, grain).save(os.path.join(folder, "big.jpg"), quality=90, subsampling=2)
    photo(4000, 3000, grain).save(os.path.join(folder, "huge.jpg"), quality=90, subsampling=2)


def icons(folder):
    os.makedirs(folder, exist_ok=True)
    for i in range(500):
        icon = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
        draw = ImageDraw.Draw(icon)
        draw.ellipse((2, 2, 45, 45), fill=((i * 37) % 256, (i * 91) % 256, (i * 53) % 256, 255))
        draw.rectangle((16, 16, 31, 31), fill=(255, 255, 255, 200))
        icon.save(os.path.join(folder, "icon%03d.png" % i))


def main():
    if sys.argv[1] == "--jpeg":
        jpegs(sys.argv[2])
        return
    out = sys.argv[1]
    picture = big_picture(os.path.join(out, "big.png"))
    translucent = picture.convert("RGBA")
    translucent.putalpha(200)
    translucent.save(os.path.join(out, "bigrgba.png"), optimize=True)
    icons(os.path.join(out, "icons"))


if __name__ == "__main__":
    main()
