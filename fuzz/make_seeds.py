#!/usr/bin/env python3
"""make_seeds.py DIR: seed inputs for the fuzzers, in DIR/convert, DIR/names,
DIR/png, DIR/jpeg, DIR/bitmap, DIR/gif, DIR/webp and DIR/device. The JPEG and
WebP seeds are small files of fuzz/seeds/jpeg and fuzz/seeds/webp, made once
with Pillow (and the JPEGs with cjpeg: Exif orientations in both byte orders,
cjpeg's 3x1 sampling), so that no encoder is needed here; the WebP animations
that blend and dispose of their frames are put together here from those
stills."""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import blobfiles  # noqa: E402
from blobfiles import ALPHA_PLANE, BOTTOM_UP, CODED, INTERLEAVED, RGB565, Picture  # noqa: E402
from bmpfiles import expected_output  # noqa: E402
from bmpfiles import make_bmp as bitmap  # noqa: E402
from picturefiles import (CHANNELS, anmf, gif_frame, make_bitmap, make_gif, make_png,  # noqa: E402
                          make_webp_animation, sample_rows)

HERE = os.path.dirname(os.path.abspath(__file__))
FOUR = (0x000000, 0xFFFFFF, 0xFF0000, 0x0080FF)


def png_seeds():
    """Every colour type at every depth, plain and interlaced, tRNS on some."""
    seeds = {}
    for colour_type, depths in ((0, (1, 2, 4, 8, 16)), (2, (8, 16)), (3, (1, 2, 4, 8)), (4, (8, 16)), (6, (8, 16))):
        for depth in depths:
            top = min((1 << depth) - 1, 3) if colour_type == 3 else None
            rows = sample_rows(5, 3, CHANNELS[colour_type], depth, depth, top)
            palette = [(i * 60, 255 - i * 60, i * 30) for i in range(top + 1)] if colour_type == 3 else None
            trns = b"\x00\x80" if colour_type == 3 else None
            for interlaced in (False, True):
                name = "ct%d_%d%s.png" % (colour_type, depth, "_i" if interlaced else "")
                seeds[name] = make_png(rows, colour_type, depth, palette, trns, interlaced)
    return seeds


def bitmap_seeds():
    """Every kind of bitmap that is read whole."""
    return {
        "pal1.bmp": make_bitmap(3, 2, 1, bytes((0xA0, 0, 0, 0, 0x40, 0, 0, 0)), palette=FOUR[:2]),
        "pal2.bmp": make_bitmap(5, 1, 2, bytes((0x1B, 0x40, 0, 0)), palette=FOUR),
        "pal4_short.bmp": make_bitmap(3, 1, 4, bytes((0x12, 0, 0, 0)), palette=FOUR[:3]),
        "pal8_topdown.bmp": make_bitmap(2, -2, 8, bytes((3, 2, 0, 0, 1, 0, 0, 0)), palette=FOUR),
        "rle8.bmp": make_bitmap(4, 3, 8, bytes((0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 1, 1, 2, 0, 1)), compression=1,
                                palette=FOUR),
        "rle4.bmp": make_bitmap(5, 2, 4, bytes((5, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 1)), compression=2, palette=FOUR),
        "os2_12.bmp": make_bitmap(2, 1, 8, bytes((2, 3, 0, 0)), info_size=12, palette=FOUR),
        "os2_16.bmp": make_bitmap(2, 1, 4, bytes((0x31, 0, 0, 0)), info_size=16, palette=FOUR),
        "os2_64.bmp": make_bitmap(2, 1, 1, bytes((0x80, 0, 0, 0)), info_size=64, palette=FOUR),
        "rgb555.bmp": make_bitmap(2, 1, 16, bytes((0, 0x7C, 0xFF, 0x7F))),
        "rgb565.bmp": make_bitmap(2, 1, 16, bytes((0x1F, 0, 0, 0x84)), compression=3, masks=(0xF800, 0x07E0, 0x1F)),
        "argb4444_v4.bmp": make_bitmap(1, 1, 16, bytes((0x5A, 0x83, 0, 0)), info_size=108, compression=3,
                                       masks=(0x0F00, 0x00F0, 0x000F, 0xF000)),
        "rgb231.bmp": make_bitmap(1, 1, 16, bytes((0x2B, 0, 0, 0)), compression=3, masks=(0x30, 0x0E, 0x01)),
        "bgr32.bmp": make_bitmap(1, 1, 32, bytes((1, 2, 3, 4)), compression=3, masks=(0xFF, 0xFF00, 0xFF0000)),
        "alphabitfields.bmp": make_bitmap(1, 1, 32, bytes((4, 3, 2, 1)), compression=6,
                                          masks=(0xFF000000, 0xFF0000, 0xFF00, 0xFF)),
        "rgb10a2_v5.bmp": make_bitmap(1, 1, 32, bytes((0, 2, 0xF0, 0x7F)), info_size=124, compression=3,
                                      masks=(0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000)),
        "rle24_os2.bmp": make_bitmap(3, 2, 24, bytes((2, 255, 128, 0, 0, 0, 0, 3) + (0, 0, 0, 255, 255, 255, 0, 0,
                                                                                      255, 0, 0, 1)),
                                     info_size=64, compression=4),
        "huffman_os2.bmp": make_bitmap(10, 2, 1, bytes((0x81, 0x80, 0x09, 0xA8, 0x40)), info_size=64, compression=3,
                                       palette=FOUR[:2]),
        "png_inside.bmp": make_bitmap(2, 1, 0, make_png([[(1, 2, 3), (4, 5, 6)]], 2, 8), compression=5),
        "rgb24.bmp": bitmap(3, 2),
        "rgb32.bmp": bitmap(2, 2, bits=32),
    }


def gif_seeds():
    """Every disposal method, the transparent index, local palettes,
    interlacing, delays and loop counts."""
    palette = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]
    full = gif_frame((0, 0, 4, 3), [i % 4 for i in range(12)], delay=5)
    seeds = {"still.gif": make_gif(4, 3, [full], palette=palette),
             "interlaced.gif": make_gif(2, 9, [gif_frame((0, 0, 2, 9), [i % 3 for i in range(18)], interlaced=True)],
                                        palette=palette),
             "local.gif": make_gif(3, 2, [gif_frame((0, 0, 3, 2), [0, 1, 2, 3, 1, 0], palette=[(0, 0, 0), (9, 9, 9)],
                                                    transparent=1)]),
             "self_defined_code.gif": make_gif(3, 1, [gif_frame((0, 0, 3, 1), codes=[4, 1, 6, 5], code_size=2)],
                                          palette=palette)}
    for disposal in range(5):
        seeds["disposal%d.gif" % disposal] = make_gif(
            4, 3, [full, gif_frame((1, 1, 2, 2), [3, 2, 1, 0], disposal=disposal, transparent=2, delay=1),
                   gif_frame((0, 0, 1, 1), [1], delay=0)], palette=palette, loops=disposal)
    return seeds


def webp_seeds():
    """The stills and animations of fuzz/seeds/webp, and animations of their
    first still, blended or not, disposed of or not."""
    folder = os.path.join(HERE, "seeds", "webp")
    seeds = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            seeds[name] = f.read()
    still = seeds["lossless_rgba.webp"]
    for blend in (False, True):
        for dispose in (False, True):
            frames = [anmf(still, 0, 0, 10), anmf(still, 2, 2, 20, blend=blend, dispose=dispose), anmf(still, 4, 0, 0)]
            seeds["blend%d_dispose%d.webp" % (blend, dispose)] = make_webp_animation(12, 8, frames, loops=1)
    return seeds


def device_seeds():
    """Tables of both layouts with pictures of every kind, coded and not, a
    row index, coded rows without a table (width, height and format first)
    and converted files."""
    def values(width, height, size, seed):
        return bytes((x // 3 * 7 + seed * 13 + (x % size) * 5) % 256 for x in range(width * height * size))

    def coded(width, height, kind):
        data = b"".join(values(width, height, size, plane) for plane, size in enumerate(blobfiles.PLANES[kind]))
        return Picture(width, height, kind | CODED, blobfiles.code_picture(data, width, height, kind))

    pictures = [coded(5, 3, RGB565), coded(130, 2, ALPHA_PLANE), coded(4, 4, INTERLEAVED),
                Picture(3, 2, RGB565 | BOTTOM_UP, values(3, 2, 2, 1)), Picture(2, 2, ALPHA_PLANE, values(2, 2, 3, 2))]
    seeds = {
        "b565.bin": blobfiles.b565(pictures),
        "b5t2.bin": blobfiles.b5t2(pictures),
        "b5t2_index1.bin": blobfiles.b5t2(pictures[:3], every=1),
        "b5t2_index2.bin": blobfiles.b5t2(pictures[:3], every=2, header_extra=bytes(4), entry_extra=bytes(12)),
        # The colour formats' kinds: A4 rows of 3 bytes, XRGB8888 of 12, mono of 2.
        "b5t2_colours.bin": blobfiles.b5t2([Picture(5, 3, 12, values(3, 3, 1, 3)),
                                            Picture(3, 2, 7 | blobfiles.BIG, values(3, 2, 4, 4)),
                                            Picture(9, 2, 15, values(2, 2, 1, 5))]),
        "converted.bmp": expected_output(bitmap(4, 2)),
        "converted_topdown.bmp": expected_output(bitmap(8, -3)),
    }
    for i, p in enumerate(pictures[:3]):
        seeds["rows%d.bin" % i] = struct.pack("<3I", p.width, p.height, p.format) + p.data
    return seeds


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
    jpeg_dir = os.path.join(HERE, "seeds", "jpeg")
    jpeg = {}
    for name in sorted(os.listdir(jpeg_dir)):
        with open(os.path.join(jpeg_dir, name), "rb") as f:
            jpeg[name] = f.read()
    for sub, seeds in (("convert", convert), ("names", names), ("png", png_seeds()), ("jpeg", jpeg),
                       ("bitmap", bitmap_seeds()), ("gif", gif_seeds()), ("webp", webp_seeds()),
                       ("device", device_seeds())):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(out, sub, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
