"""The resize step against other resamplers, through picture_dump: in linear
light with the Mitchell filter against ImageMagick (converted to linear RGB,
resized, converted back to sRGB), on the stored values with Catmull-Rom
against Pillow's bicubic. In a cross build, the resized pixels are the
native build's too. Then bmp565-export's --resize, --filter and
--resize-space against the same peers, its RGB565 codes within the same
differences of theirs.

    test_resampling.py [unittest options] --dump PICTURE_DUMP --export EXPORT
        [--magick CONVERT] [--native-dump NATIVE] --tool EMULATOR... BMP565

ImageMagick and Pillow renormalise the weights over the pixels inside the
picture where the filter reaches past an edge, stb repeats the edge pixels:
the pixels that an edge's filter reaches are not compared.
"""

import math
import os
import random
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from bmptool import TOOL, ToolTest, on_windows_build, run_companion, take_option, take_program  # noqa: E402
from picturefiles import make_png  # noqa: E402

DUMP_PROGRAM = take_program("--dump")
EXPORT_PROGRAM = take_program("--export")
MAGICK = take_option("--magick", default="", required=False)
NATIVE_DUMP = take_program("--native-dump", required=False)
EMULATOR = TOOL[:-1]

try:
    from PIL import Image
except ImportError:
    Image = None

# A source and the sizes made of it: shrunk, grown, and shrunk across while
# grown down.
SIZES = ((300, 200, 64, 48), (40, 30, 97, 71), (123, 77, 50, 91))


def test_rows(width, height, alpha, seed=1):
    """Rows of (r, g, b[, a]): gradients under noise, a checkerboard of
    sharp edges, and, with alpha, a fall from opaque to transparent."""
    rng = random.Random(seed)
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            noise = rng.randrange(40)
            pixel = (min(255, x * 215 // width + noise), (200 if (x // 9 + y // 7) % 2 else 40) + noise // 2,
                     min(255, (x * x + y * y) * 255 // (width * width + height * height) + noise))
            if alpha:
                pixel += (max(0, min(255, 300 - 300 * x // width - (60 if (x // 5 + y // 5) % 3 == 0 else 0))),)
            row.append(pixel)
        rows.append(row)
    return rows


def linear(v):
    v /= 255
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def margin(source, size):
    """The pixels of the result next to an edge whose filter (of radius 2 in
    the coarser grid's pixels) reaches past it, and one more."""
    return math.ceil(2 * max(1, size / source)) + 1


class Differences:
    """The largest differences of the inner pixels of two RGBA results: of
    alpha, and of colour where both alphas are at least `alpha_floor`, in
    stored values and in linear light; and of colour over every pixel."""

    def __init__(self, got, want, width, height, x_margin, y_margin, alpha_floor=0):
        self.colour = self.alpha = self.everywhere = 0
        self.light = 0.0
        for y in range(height):
            for x in range(width):
                i = 4 * (y * width + x)
                inner = x_margin <= x < width - x_margin and y_margin <= y < height - y_margin
                shown = got[i + 3] >= alpha_floor and want[i + 3] >= alpha_floor
                for c in range(3):
                    d = abs(got[i + c] - want[i + c])
                    if shown:
                        self.everywhere = max(self.everywhere, d)
                    if inner and shown:
                        self.colour = max(self.colour, d)
                        self.light = max(self.light, abs(linear(got[i + c]) - linear(want[i + c])))
                if inner:
                    self.alpha = max(self.alpha, abs(got[i + 3] - want[i + 3]))

    def __str__(self):
        return "colour %d (%.4f in linear light), alpha %d; %d with the edges" % (
            self.colour, self.light, self.alpha, self.everywhere)


class ResamplingTest(ToolTest):
    def source(self, width, height, alpha):
        rows = test_rows(width, height, alpha)
        self.write("source.png", make_png(rows, 6 if alpha else 2, 8))
        return rows

    def dump(self, width, height, filter_name, space, program=None):
        """RGBA bytes of source.png resized by picture_dump."""
        command = ([program] if program else EMULATOR + [DUMP_PROGRAM]) + [
            "--resize=%dx%d,%s,%s" % (width, height, filter_name, space), "source.png", "dump.out"]
        completed = run_companion(command, cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual((completed.returncode, completed.stderr), (0, b""), command)
        head, pixels = self.read("dump.out").split(b"\n", 1)
        os.remove(self.path("dump.out"))
        self.assertEqual(head, b"%d %d" % (width, height))
        return pixels

    def export(self, width, height, *options):
        """RGBA bytes of source.png resized by bmp565-export: its 5- and 6-bit
        codes shifted up to 8 bits, and its alpha."""
        command = EMULATOR + [EXPORT_PROGRAM, "--format=raw", "--alpha=plane", "--resize=%dx%d" % (width, height),
                              *options, "source.png", "out.raw"]
        completed = run_companion(command, cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual((completed.returncode, completed.stderr), (0, b""), command)
        data = self.read("out.raw")
        os.remove(self.path("out.raw"))
        count = width * height
        self.assertEqual(len(data), 3 * count)
        pixels = bytearray()
        for i in range(count):
            value = data[2 * i] | data[2 * i + 1] << 8
            pixels += bytes((value >> 11 << 3, (value >> 5 & 63) << 2, (value & 31) << 3, data[2 * count + i]))
        return bytes(pixels)

    def assertCodesClose(self, got, want, sizes, colour, alpha, alpha_floor=0):
        """`got` as codes: each channel of `want` lies within `colour` of the
        values that the code stands for (its low bits any), inner pixels only."""
        from_width, from_height, width, height = sizes
        x_margin, y_margin = margin(from_width, width), margin(from_height, height)
        worst = worst_alpha = 0
        for y in range(y_margin, height - y_margin):
            for x in range(x_margin, width - x_margin):
                i = 4 * (y * width + x)
                worst_alpha = max(worst_alpha, abs(got[i + 3] - want[i + 3]))
                if got[i + 3] < alpha_floor or want[i + 3] < alpha_floor:
                    continue
                for c, low in enumerate((7, 3, 7)):
                    worst = max(worst, got[i + c] - want[i + c], want[i + c] - (got[i + c] + low))
        print("%s, codes: colour %d, alpha %d" % ("x".join(map(str, sizes)), worst, worst_alpha), file=sys.stderr)
        self.assertLessEqual(worst, colour)
        self.assertLessEqual(worst_alpha, alpha)

    def magick(self, width, height):
        completed = subprocess.run([MAGICK, "source.png", "-colorspace", "RGB", "-filter", "Mitchell", "-resize",
                                    "%dx%d!" % (width, height), "-colorspace", "sRGB", "-depth", "8", "rgba:-"],
                                   cwd=self.dir, capture_output=True, check=True, timeout=120)
        return completed.stdout

    def pillow(self, rows, width, height):
        mode = "RGBA" if len(rows[0][0]) == 4 else "RGB"
        data = bytes(c for row in rows for pixel in row for c in pixel)
        picture = Image.frombytes(mode, (len(rows[0]), len(rows)), data)
        return picture.resize((width, height), Image.BICUBIC).convert("RGBA").tobytes()

    def assertClose(self, got, want, sizes, colour, alpha, alpha_floor=0):
        from_width, from_height, width, height = sizes
        differences = Differences(got, want, width, height, margin(from_width, width), margin(from_height, height),
                                  alpha_floor)
        print("%s: %s" % ("x".join(map(str, sizes)), differences), file=sys.stderr)
        self.assertLessEqual(differences.colour, colour, differences)
        self.assertLessEqual(differences.alpha, alpha, differences)

    def assertAsPeer(self, peer, dump_args, export_args, opaque, with_alpha):
        """For each source and size: the step's pixels (picture_dump) and the
        program's codes (bmp565-export) against `peer(rows, width, height)`,
        within `opaque` or, with alpha where both alphas are at least 128,
        `with_alpha` (each a pair: colour, alpha)."""
        for alpha in (False, True):
            colour, alpha_most = with_alpha if alpha else opaque
            floor = 128 if alpha else 0
            for sizes in SIZES:
                with self.subTest(sizes=sizes, alpha=alpha):
                    rows = self.source(sizes[0], sizes[1], alpha)
                    want = peer(rows, sizes[2], sizes[3])
                    self.assertClose(self.dump(sizes[2], sizes[3], *dump_args), want, sizes, colour, alpha_most,
                                     alpha_floor=floor)
                    self.assertCodesClose(self.export(sizes[2], sizes[3], *export_args), want, sizes, colour,
                                          alpha_most, alpha_floor=floor)

    # Opaque: the sRGB values within 1 (up to 0.0085 in linear light, the
    # step of the brightest values). With alpha, where both alphas are at
    # least 128: ImageMagick holds linear light in 16 bits and weighs by its
    # 16-bit alpha, within 2. The program's codes, the step's pixels packed
    # by truncation, stand within the same of ImageMagick's values.
    @unittest.skipUnless(MAGICK, "ImageMagick (convert-im6.q16) is not installed")
    def test_linear_light_is_imagemagicks_mitchell(self):
        self.assertAsPeer(lambda rows, width, height: self.magick(width, height), ("mitchell", "linear"),
                          ("--filter=mitchell",), (1, 0), (2, 2))

    # Opaque: within 1 (Pillow rounds to 8 bits between its two passes).
    # With alpha, where both alphas are at least 128: Pillow filters colours
    # premultiplied at 8 bits, which leaves them 255 / alpha apart, within 4.
    @unittest.skipIf(Image is None, "Pillow (python3-pil) is not installed")
    def test_stored_values_are_pillows_bicubic(self):
        self.assertAsPeer(self.pillow, ("catmull-rom", "stored"), ("--filter=catmull-rom", "--resize-space=srgb"),
                          (1, 0), (4, 4))

    def test_the_default_filter_is_chosen_for_each_side(self):
        """Catmull-Rom where a side grows, Mitchell where it shrinks: the
        default is those filters given, and another filter differs."""
        self.source(123, 77, False)
        default = self.export(50, 91)
        for filter_name, same in (("mitchell", False), ("catmull-rom", False), ("box", False)):
            with self.subTest(filter=filter_name):
                self.assertEqual(self.export(50, 91, "--filter=" + filter_name) == default, same)
        # Both sides shrink: Mitchell; both grow: Catmull-Rom.
        self.assertEqual(self.export(40, 30), self.export(40, 30, "--filter=mitchell"))
        self.assertEqual(self.export(200, 100), self.export(200, 100, "--filter=catmull-rom"))

    def test_the_windows_build_resizes_as_the_native_one(self):
        if not on_windows_build():
            self.skipTest("only a cross build's pictures are compared with the native build's")
        if not NATIVE_DUMP or not os.path.isfile(NATIVE_DUMP):
            self.skipTest("no native picture_dump given (--native-dump), or it is not built")
        # The last is made in bands of rows side by side.
        sizes = SIZES + ((600, 900, 64, 96),)
        for alpha in (False, True):
            for from_width, from_height, width, height in sizes:
                self.source(from_width, from_height, alpha)
                for filter_name in ("automatic", "box", "triangle", "catmull-rom", "mitchell", "cubic-bspline"):
                    for space in ("linear", "stored"):
                        with self.subTest(size=(from_width, from_height, width, height), alpha=alpha,
                                          filter=filter_name, space=space):
                            self.assertEqual(self.dump(width, height, filter_name, space),
                                             self.dump(width, height, filter_name, space, NATIVE_DUMP))


if __name__ == "__main__":
    unittest.main()
