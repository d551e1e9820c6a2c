"""bmp565-export's picture steps as a person runs them: --rotate, --flip,
--background, --quantize and --alpha on real files, each output checked
against an oracle worked out here from the source's pixels, in the order of
the steps (rotate, flip, blend, quantise, row order, byte order), and the
usage errors of the combinations that make no sense.

    test_steps.py [unittest options] --export EXPORT --tool EMULATOR... BMP565
"""

import os
import re
import struct
import subprocess
import sys
import unittest
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_export import (BI_BITFIELDS, USAGE, ExportTest, expected_bitmap, host_compilers, make_source,  # noqa: E402
                         random_picture)

# ---- the oracle --------------------------------------------------------------


def with_alpha_source(picture):
    """A 32-bit bitmap with a V4 header whose masks include alpha (FF000000)."""
    source = bytearray(make_source(picture, bits=32, info_size=108, compression=BI_BITFIELDS))
    source[14 + 52:14 + 56] = struct.pack("<I", 0xFF000000)
    return bytes(source)


def rotated(picture, degrees):
    """Rows top-down of the picture turned clockwise."""
    for _ in range(degrees // 90):
        picture = [list(row) for row in zip(*reversed(picture))]
    return picture


def flipped(picture, flip):
    if flip == "horizontal":
        return [list(reversed(row)) for row in picture]
    return list(reversed(picture)) if flip == "vertical" else picture


def blended(picture, background):
    def mix(pixel):
        a = pixel[3]
        return tuple(round((c * a + b * (255 - a)) / 255) for c, b in zip(pixel[:3], background)) + (255,)
    return [[mix(pixel) for pixel in row] for row in picture]


def bayer(x, y, size=8):
    """The Bayer matrix from its recursive definition."""
    if size == 1:
        return 0
    half = size // 2
    return 4 * bayer(x % half, y % half, half) + [[0, 2], [3, 1]][y // half][x // half]


BITS = (5, 6, 5)


def level(code, bits):
    top = (1 << bits) - 1
    return (code * 255 + top // 2) // top


def nearest(c, bits):
    """The code whose level is nearest to c, by searching them all in exact
    fractions (ties upward, though integers and the ordered rule's values
    make none)."""
    return min(reversed(range(1 << bits)), key=lambda k: abs(Fraction(k * 255, (1 << bits) - 1) - c))


def exact(c, bits):
    return level(nearest(c, bits), bits) == c


def codes_truncate(picture):
    return [[tuple(c >> (8 - bits) for c, bits in zip(pixel, BITS)) for pixel in row] for row in picture]


def codes_round(picture):
    return [[tuple(nearest(c, bits) for c, bits in zip(pixel, BITS)) for pixel in row] for row in picture]


def codes_ordered(picture):
    """The level nearest to c + ((B + 1/2) / 64 - 1/2) * step in exact fractions,
    unless c is exactly what a code shows."""
    def code(c, bits, x, y):
        if exact(c, bits):
            return nearest(c, bits)
        step = Fraction(255, (1 << bits) - 1)
        return nearest(c + (Fraction(2 * bayer(x % 8, y % 8) + 1, 128) - Fraction(1, 2)) * step, bits)
    return [[tuple(code(c, bits, x, y) for c, bits in zip(pixel, BITS)) for x, pixel in enumerate(row)]
            for y, row in enumerate(picture)]


def codes_diffusion(picture):
    """Floyd-Steinberg in integers: shares of 7, 3 and 5 sixteenths rounded
    (halves upward), the fourth the rest; the level is the nearest to the
    target held to 0..255, the error taken from the target itself."""
    height, width = len(picture), len(picture[0])
    carried = [[[0, 0, 0] for _ in range(width)] for _ in range(height)]
    codes = [[None] * width for _ in range(height)]

    def give(x, y, ch, share):
        if 0 <= x < width and y < height:
            carried[y][x][ch] += share
    for y in range(height):
        for x in range(width):
            pixel = []
            for ch, bits in enumerate(BITS):
                target = picture[y][x][ch] + carried[y][x][ch]
                k = nearest(min(255, max(0, target)), bits)
                error = target - level(k, bits)
                shares = [(weight * error + 8) // 16 for weight in (7, 3, 5)]
                shares.append(error - sum(shares))
                for (dx, dy), share in zip(((1, 0), (-1, 1), (0, 1), (1, 1)), shares):
                    give(x + dx, y + dy, ch, share)
                pixel.append(k)
            codes[y][x] = tuple(pixel)
    return codes


QUANTISERS = {"truncate": codes_truncate, "round": codes_round, "ordered": codes_ordered,
              "diffusion": codes_diffusion}


def stepped(picture, rotate=0, flip=None, background=None, quantize="truncate"):
    """The codes (red, green, blue) and alphas of every pixel, rows top-down."""
    picture = flipped(rotated(picture, rotate), flip)
    if background:
        picture = blended(picture, background)
    return QUANTISERS[quantize](picture), [[p[3] for p in row] for row in picture]


def values(codes, rows="top-down"):
    ordered = codes if rows == "top-down" else list(reversed(codes))
    return [r << 11 | g << 5 | b for row in ordered for r, g, b in row]


def raw(codes, alphas=None, alpha=None, byte_order="little", rows="top-down"):
    """The raw export: values, then the alpha plane, or each value then its alpha."""
    pack = "<H" if byte_order == "little" else ">H"
    flat = values(codes, rows)
    plane = [a for row in (alphas if rows == "top-down" else list(reversed(alphas))) for a in row] if alphas else []
    if alpha == "interleaved":
        return b"".join(struct.pack(pack, v) + bytes((a,)) for v, a in zip(flat, plane))
    return b"".join(struct.pack(pack, v) for v in flat) + (bytes(plane) if alpha == "plane" else b"")


def as_picture(codes):
    """Codes shifted back to 8 bits, as (r, g, b, a) rows that expected_bitmap packs."""
    return [[(r << 3, g << 2, b << 3, 255) for r, g, b in row] for row in codes]


# ---- the runs ----------------------------------------------------------------

PICTURE = random_picture(11, 7, seed=25)


class Steps(ExportTest):
    # The options, and what the oracle does for them.
    CASES = [
        (["--rotate=90"], dict(rotate=90)),
        (["--rotate=180"], dict(rotate=180)),
        (["--rotate=270"], dict(rotate=270)),
        (["--flip=horizontal"], dict(flip="horizontal")),
        (["--flip=vertical"], dict(flip="vertical")),
        (["--flip=horizontal", "--rotate=90"], dict(rotate=90, flip="horizontal")),
        (["--background=#10A0fe"], dict(background=(0x10, 0xA0, 0xFE))),
        (["--background", "FFFFFF", "--rotate", "270"], dict(rotate=270, background=(255, 255, 255))),
        (["--quantize=truncate"], dict()),
        (["--quantize=round"], dict(quantize="round")),
        (["--quantize=ordered"], dict(quantize="ordered")),
        (["--quantize=diffusion"], dict(quantize="diffusion")),
        (["--quantize=ordered", "--rotate=90", "--flip=vertical", "--background=204060"],
         dict(rotate=90, flip="vertical", background=(0x20, 0x40, 0x60), quantize="ordered")),
        (["--quantize=diffusion", "--flip=horizontal", "--background=000000"],
         dict(flip="horizontal", background=(0, 0, 0), quantize="diffusion")),
    ]

    def setUp(self):
        super().setUp()
        self.write("a.bmp", with_alpha_source(PICTURE))
        self.write("s24.bmp", make_source(PICTURE))

    def test_every_step_in_raw_both_byte_orders_and_row_orders(self):
        for options, steps in self.CASES:
            codes, _ = stepped(PICTURE, **steps)
            for order, rows in (("little", "top-down"), ("big", "bottom-up")):
                with self.subTest(options=options, byte_order=order, rows=rows):
                    source = "a.bmp" if "background" in steps else "s24.bmp"
                    out = self.assertExported("--format=raw", "--byte-order=" + order, "--rows=" + rows, *options,
                                              source)
                    self.assertEqual(out, raw(codes, byte_order=order, rows=rows))

    def test_a_bitmap_and_a_header_are_of_the_picture_as_it_goes_out(self):
        codes, _ = stepped(PICTURE, rotate=90, quantize="round")
        self.assertExported("--rotate=90", "--quantize=round", "s24.bmp", "out.bmp")
        self.assertEqual(self.read("out.bmp"), expected_bitmap(as_picture(codes)))
        text = self.assertExported("--rotate=270", "--name=turned", "s24.bmp")
        self.assertIn(b"#define TURNED_WIDTH 7\n#define TURNED_HEIGHT 11\n", text)

    def test_a_565_source_keeps_its_values_under_every_rule(self):
        widened = [[(level(r, 5), level(g, 6), level(b, 5), 255) for r, g, b in row]
                   for row in codes_truncate(PICTURE)]
        self.write("565.bmp", make_source(widened))
        want = raw(codes_truncate(PICTURE))
        for rule in QUANTISERS:
            with self.subTest(rule=rule):
                self.assertEqual(self.assertExported("--format=raw", "--quantize=" + rule, "565.bmp"), want)

    def test_blending_says_nothing_and_keeping_the_colour_says_so(self):
        status, _, err = self.export("--format=raw", "a.bmp", "plain.bin")
        pixels = sum(a != 255 for row in PICTURE for *_, a in row)
        self.assertEqual((status, err), (0, b"bmp565-export: a.bmp: %d of 77 pixels are not opaque; their stored "
                                            b"colour is used\n" % pixels))
        for options in (["--background=102030"], ["--alpha=plane"]):
            with self.subTest(options=options):
                self.assertExported("--format=raw", *options, "a.bmp", "out.bin")


class Alpha(ExportTest):
    def setUp(self):
        super().setUp()
        self.write("a.bmp", with_alpha_source(PICTURE))

    def test_raw_layouts(self):
        for alpha in ("plane", "interleaved"):
            for order, rows, options, steps in (("little", "top-down", [], {}),
                                                ("big", "bottom-up", ["--rotate=90", "--quantize=ordered"],
                                                 dict(rotate=90, quantize="ordered"))):
                with self.subTest(alpha=alpha, byte_order=order, rows=rows, options=options):
                    codes, alphas = stepped(PICTURE, **steps)
                    out = self.assertExported("--format=raw", "--alpha=" + alpha, "--byte-order=" + order,
                                              "--rows=" + rows, *options, "a.bmp")
                    self.assertEqual(out, raw(codes, alphas, alpha, order, rows))

    def c_arrays(self, text):
        """Each array of a c export, its element type and the numbers in it."""
        arrays = {}
        for kind, name, body in re.findall(rb"const (uint8_t|uint16_t) (\w+)\[[^\]]*\] = \{\n((?: .*\n)*)\};",
                                           text):
            arrays[name.decode()] = (kind.decode(), [int(v, 16) for v in re.findall(rb"0x([0-9a-f]+),", body)])
        return arrays

    def test_c_layouts_compile_and_hold_what_raw_holds(self):
        codes, alphas = stepped(PICTURE)
        flat_alpha = [a for row in alphas for a in row]
        for alpha, order, define in (("plane", "little", b"1"), ("interleaved", "big", b"2")):
            with self.subTest(alpha=alpha):
                self.assertExported("--alpha=" + alpha, "--byte-order=" + order, "--name=icon", "a.bmp", "icon.h")
                text = self.read("icon.h")
                self.assertIn(b"#define ICON_ALPHA " + define + b"\n", text)
                arrays = self.c_arrays(text)
                if alpha == "plane":
                    self.assertEqual(arrays["icon"], ("uint16_t", values(codes)))
                    self.assertEqual(arrays["icon_alpha"], ("uint8_t", flat_alpha))
                else:
                    self.assertEqual(arrays, {"icon": ("uint8_t", list(raw(codes, alphas, alpha, order)))})
                self.compile_header("icon.h", alpha)

    def compile_header(self, header, alpha):
        """The header compiled strictly as C99 and C++11, its sizes checked by the compiler."""
        sizes = {"plane": "sizeof icon == 2 * 77 && sizeof icon_alpha == 77", "interleaved": "sizeof icon == 3 * 77"}
        self.write("check.c", ('#include "%s"\ntypedef char size_ok[(%s) ? 1 : -1];\nint main(void) { return 0; }\n'
                               % (header, sizes[alpha])).encode())
        compilers = host_compilers()
        if not compilers:
            self.skipTest("no host C or C++ compiler")
        for name, command in compilers:
            source = ["-x", "c++", "check.c"] if name == "c++" else ["check.c"]
            done = subprocess.run(command + source + ["-o", self.path("check")], cwd=self.dir, capture_output=True)
            self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))

    def test_no_alpha_no_define(self):
        self.assertNotIn(b"ALPHA", self.assertExported("--background=000000", "a.bmp"))


class Usage(ExportTest):
    def test_usage_errors(self):
        self.write("s.bmp", make_source(PICTURE))
        self.write("out.h", b"an earlier output")
        cases = [
            (["--rotate=45", "s.bmp", "out.h"], b"--rotate takes 90, 180 or 270, not '45'"),
            (["--rotate=0", "s.bmp", "out.h"], b"--rotate takes 90, 180 or 270, not '0'"),
            (["--flip=diagonal", "s.bmp", "out.h"], b"--flip takes horizontal or vertical, not 'diagonal'"),
            (["--background=12345", "s.bmp", "out.h"],
             b"--background takes a colour as RRGGBB or #RRGGBB in hex, not '12345'"),
            (["--background=##123456", "s.bmp", "out.h"],
             b"--background takes a colour as RRGGBB or #RRGGBB in hex, not '##123456'"),
            (["--background=12345g", "s.bmp", "out.h"],
             b"--background takes a colour as RRGGBB or #RRGGBB in hex, not '12345g'"),
            (["--alpha=premultiplied", "s.bmp", "out.h"], b"--alpha takes plane or interleaved, not 'premultiplied'"),
            (["--quantize=floyd", "s.bmp", "out.h"],
             b"--quantize takes truncate, round, ordered or diffusion, not 'floyd'"),
            (["--alpha=plane", "--background=000000", "s.bmp", "out.h"],
             b"--alpha does not go with --background: a picture blended onto it is opaque"),
            (["--alpha=plane", "s.bmp", "out.bmp"],
             b"--alpha does not go with the bmp format: a 16-bit bitmap of RGB565 holds no alpha"),
            (["--alpha=interleaved", "--format=bmp", "s.bmp", "out.h"],
             b"--alpha does not go with the bmp format: a 16-bit bitmap of RGB565 holds no alpha"),
            (["--format=lvgl", "--alpha=interleaved", "s.bmp", "out.h"],
             b"--alpha=interleaved does not go with LVGL 9: its software renderer does not draw RGB565 with "
             b"interleaved alpha; take --alpha=plane (RGB565A8)"),
            (["--format=lvgl", "--lvgl=9", "--alpha=plane", "--byte-order=big", "s.bmp", "out.h"],
             b"--alpha=plane does not go with --byte-order=big for LVGL 9: it has no RGB565A8 with swapped bytes"),
        ]
        for args, error in cases:
            with self.subTest(args=args):
                self.assertRefused(args, 2, b"bmp565-export: " + error + b"\n" + USAGE)


if __name__ == "__main__":
    unittest.main()
