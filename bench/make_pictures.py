#!/usr/bin/env python3
"""make_pictures.py DIR: the pictures of bench/pictures.sh, made with Pillow:
DIR/big.png, a 1920x1080 RGB picture with the detail of a photo (smooth
gradients under fine noise, so that it compresses as photos do), and
DIR/icons/, 500 RGBA icons of 48x48 with transparent corners."""

import os
import random
import sys

from PIL import Image, ImageDraw


def big_picture(path, width=1920, height=1080):
    rng = random.Random(1)
    noise = bytes(rng.randrange(24) for _ in range(width * height * 3))
    gradient = Image.linear_gradient("L").resize((width, height))
    base = Image.merge("RGB", (gradient, gradient.rotate(90).resize((width, height)), gradient.transpose(1)))
    picture = Image.blend(base, Image.frombytes("RGB", (width, height), noise), 0.25)
    ImageDraw.Draw(picture).ellipse((width * 5 // 24, height * 5 // 27, width * 25 // 32, height * 5 // 6),
                                    outline=(250, 40, 20), width=30)
    picture.save(path, optimize=True)


def icons(folder):
    os.makedirs(folder, exist_ok=True)
    for i in range(500):
        icon = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
        draw = ImageDraw.Draw(icon)
        draw.ellipse((2, 2, 45, 45), fill=((i * 37) % 256, (i * 91) % 256, (i * 53) % 256, 255))
        draw.rectangle((16, 16, 31, 31), fill=(255, 255, 255, 200))
        icon.save(os.path.join(folder, "icon%03d.png" % i))


def main():
    out = sys.argv[1]
    big_picture(os.path.join(out, "big.png"))
    icons(os.path.join(out, "icons"))


if __name__ == "__main__":
    main()
