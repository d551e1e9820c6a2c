"""bmp565-export's picture steps as a person runs them: --crop, --tiles,
--rotate, --flip, --resize, --fit, --fill, --alpha-bleed, --premultiply,
--background, --quantize and --alpha on real files, each output checked
against an oracle worked out here from the source's pixels, in the order of
the steps (crop, tiles, rotate, flip, resize, alpha bleed, premultiply,
blend, quantise, row order, byte order), the sources that a step refuses,
and the usage errors of the combinations that make no sense. The resize's
own pixels are held to ImageMagick and Pillow by the resampling suite.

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
from blobfiles import entries  # noqa: E402
from picturefiles import make_png  # noqa: E402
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

    def test_every_kind_of_source_gives_the_same_steps(self):
        """A bitmap's rows as stored (bottom-up, top-down, at 32 bits, from
        standard input), an opaque PNG's rows as they are decoded and a PNG
        decoded whole take the steps alike, in either row order."""
        opaque = [[pixel[:3] for pixel in row] for row in PICTURE]
        sources = {
            "s24.bmp": None,
            "top.bmp": make_source(PICTURE, top_down=True),
            "s32.bmp": make_source(PICTURE, bits=32),
            "rgb.png": make_png(opaque, 2, 8),
            "rgba.png": make_png([[pixel + (255,) for pixel in row] for row in opaque], 6, 8),
        }
        for name, data in sources.items():
            if data:
                self.write(name, data)
        for options, steps in self.CASES:
            if "background" in steps:
                continue
            codes, _ = stepped(PICTURE, **steps)
            for rows in ("top-down", "bottom-up"):
                want = raw(codes, rows=rows)
                for name in list(sources) + ["-"]:
                    with self.subTest(options=options, rows=rows, source=name):
                        if name == "-":
                            got = self.assertExported("--format=raw", "--rows=" + rows, *options, "-",
                                                      input=self.read("s24.bmp"))
                        else:
                            self.assertExported("--format=raw", "--rows=" + rows, *options, name, "out.raw")
                            got = self.read("out.raw")
                        self.assertEqual(got, want)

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

    def test_blending_says_nothing_and_keeping_the_colour_says_what_to_do(self):
        pixels = sum(a != 255 for row in PICTURE for *_, a in row)
        # --alpha is only for RGB565 values; another colour format keeps alpha by being one that holds it.
        keep_in_format = b"a --color-format that holds alpha keeps it, --background=RRGGBB blends them onto a colour"
        for output, options, advice in (
                ("plain.bin", [], b"--alpha keeps their alpha, --background=RRGGBB blends them onto a colour"),
                ("plain.bmp", [], b"--background=RRGGBB blends them onto a colour"),
                ("grey.bin", ["--color-format=l8"], keep_in_format),
                ("deep.bmp", ["--color-format=rgb888"], keep_in_format)):
            with self.subTest(output=output):
                status, _, err = self.export(*options, "a.bmp", output)
                self.assertEqual((status, err), (0, b"bmp565-export: a.bmp: %d of 77 pixels are not opaque; their "
                                                    b"stored colour is used; %s\n" % (pixels, advice)))
        for options in (["--background=102030"], ["--alpha=plane"]):
            with self.subTest(options=options):
                self.assertExported("--format=raw", *options, "a.bmp", "out.bin")

    def test_a_table_says_it_once_for_all_its_pictures(self):
        """Pictures with alpha in a table give one line that counts the
        pictures and their pixels, named by the output; opaque ones count
        among the pictures only."""
        sources = []
        for i in range(6):
            picture = random_picture(3 + i, 2, seed=40 + i)
            if i % 3 == 2:
                picture = [[p[:3] + (255,) for p in row] for row in picture]
            self.write("icon%d.bmp" % i, with_alpha_source(picture))
            sources.append(picture)
        shown = sum(1 for picture in sources if any(p[3] != 255 for row in picture for p in row))
        transparent = sum(p[3] != 255 for picture in sources for row in picture for p in row)
        pixels = sum(len(row) for picture in sources for row in picture)
        names = ["icon%d.bmp" % i for i in range(6)]
        for output, shown_as in (("icons.h", b"icons.h"), ("-", b"standard output")):
            with self.subTest(output=output):
                status, _, err = self.export(*names, output)
                self.assertEqual((status, err), (0, b"bmp565-export: %s: %d of 6 pictures have pixels that are not "
                                                    b"opaque, %d of %d pixels; their stored colour is used; --alpha "
                                                    b"keeps their alpha, --background=RRGGBB blends them onto a "
                                                    b"colour\n" % (shown_as, shown, transparent, pixels)))
        self.assertExported("--alpha=plane", *names, "icons.h")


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


# ---- the size and alpha steps ------------------------------------------------


def cropped(picture, x, y, width, height):
    return [row[x:x + width] for row in picture[y:y + height]]


def kept_side(given, other, side):
    """given * other / side, rounded to the nearest integer (a half up), at least 1."""
    return max(1, (2 * given * other + side) // (2 * side))


def fit_size(width, height, box_width, box_height):
    if box_width * height > box_height * width:
        return kept_side(box_height, width, height), box_height
    return box_width, kept_side(box_width, height, width)


def fill_plan(width, height, box_width, box_height):
    """The size that covers the box, and the centred cut's place."""
    if box_width * height >= box_height * width:
        resized = box_width, kept_side(box_width, height, width)
    else:
        resized = kept_side(box_height, width, height), box_height
    return resized, ((resized[0] - box_width) // 2, (resized[1] - box_height) // 2)


def bled(picture):
    """Alpha bleed by its definition: passes over the whole picture, each
    transparent pixel not yet filled that has filled neighbours taking their
    mean colour, a half rounded up, as they were before the pass."""
    height, width = len(picture), len(picture[0])
    pixels = [list(row) for row in picture]
    filled = [[p[3] != 0 for p in row] for row in picture]
    if not any(any(row) for row in filled):
        return picture
    while not all(all(row) for row in filled):
        before = [list(row) for row in pixels]
        was = [list(row) for row in filled]
        for y in range(height):
            for x in range(width):
                if was[y][x]:
                    continue
                near = [before[ny][nx] for ny in range(y - 1, y + 2) for nx in range(x - 1, x + 2)
                        if (nx, ny) != (x, y) and 0 <= nx < width and 0 <= ny < height and was[ny][nx]]
                if near:
                    mean = tuple((2 * sum(p[c] for p in near) + len(near)) // (2 * len(near)) for c in range(3))
                    pixels[y][x] = mean + (pixels[y][x][3],)
                    filled[y][x] = True
    return [[tuple(p) for p in row] for row in pixels]


def premultiplied(picture):
    return [[tuple((c * p[3] + 127) // 255 for c in p[:3]) + (p[3],) for p in row] for row in picture]


def with_alpha_plane(picture, rows="top-down"):
    """The raw export of `picture` with --alpha=plane, truncated."""
    return raw(codes_truncate(picture), [[p[3] for p in row] for row in picture], "plane")


def read_raw(data, width, height):
    """Codes (r, g, b) and alphas of a raw export with --alpha=plane."""
    count = width * height
    flat = struct.unpack("<%dH" % count, data[:2 * count])
    alphas = data[2 * count:]
    codes = [(v >> 11, v >> 5 & 63, v & 31) for v in flat]
    return codes, alphas


def transparent_holes(picture):
    """Every third pixel of `picture` made fully transparent."""
    return [[p[:3] + (0,) if (x + 3 * y) % 3 == 0 else p for x, p in enumerate(row)] for y, row in enumerate(picture)]


class Crop(ExportTest):
    def setUp(self):
        super().setUp()
        self.write("s.bmp", make_source(PICTURE))

    def test_the_rectangle_of_the_picture_as_shown_before_the_turn(self):
        for rect, options, steps in (((0, 0, 11, 7), [], {}), ((2, 1, 5, 4), [], {}), ((10, 6, 1, 1), [], {}),
                                     ((3, 2, 8, 3), ["--rotate=90", "--flip=horizontal"],
                                      dict(rotate=90, flip="horizontal")),
                                     ((00, 1, 4, 6), ["--quantize=diffusion"], dict(quantize="diffusion"))):
            with self.subTest(rect=rect, options=options):
                codes, _ = stepped(cropped(PICTURE, *rect), **steps)
                out = self.assertExported("--format=raw", "--crop=%d,%d,%d,%d" % rect, *options, "s.bmp")
                self.assertEqual(out, raw(codes))
        text = self.assertExported("--crop=1,2,3,4", "--rotate=270", "--name=part", "s.bmp")
        self.assertIn(b"#define PART_WIDTH 4\n#define PART_HEIGHT 3\n", text)

    def test_a_rectangle_past_the_edge_refuses_the_source(self):
        self.write("out.h", b"an earlier output")
        for rect, edges in (("8,0,4,7", b"right edge"), ("0,5,11,3", b"bottom edge"), ("11,7,1,1", b"right and bottom "
                                                                                                   b"edges")):
            with self.subTest(rect=rect):
                w, h = rect.split(",")[2:]
                x, y = rect.split(",")[:2]
                self.assertRefused(["--crop=" + rect, "s.bmp", "out.h"], 1,
                                   b"bmp565-export: s.bmp: --crop: a rectangle of %s x %s pixels at %s,%s passes the %s "
                                   b"of the picture's 11 x 7 pixels\n" % (w.encode(), h.encode(), x.encode(),
                                                                          y.encode(), edges))


class Sizes(ExportTest):
    """The sizes of --resize, --fit and --fill by their rules, worked out
    here, as NAME_WIDTH and NAME_HEIGHT give them."""

    def size_of(self, *options, source="photo.bmp"):
        text = self.assertExported(*options, "--name=p", source)
        found = re.search(rb"#define P_WIDTH (\d+)\n#define P_HEIGHT (\d+)\n", text)
        return int(found.group(1)), int(found.group(2))

    def test_every_kind_of_size(self):
        photo = random_picture(40, 30, seed=3)
        self.write("photo.bmp", make_source(photo))
        cases = [(["--resize=17x9"], (17, 9)), (["--resize=20x"], (20, kept_side(20, 30, 40))),
                 (["--resize=x7"], (kept_side(7, 40, 30), 7)), (["--resize=1x"], (1, 1)),
                 (["--resize=x100"], (kept_side(100, 40, 30), 100)),
                 (["--fit=16x16"], fit_size(40, 30, 16, 16)), (["--fit=100x10"], fit_size(40, 30, 100, 10)),
                 (["--fit=80x200"], fit_size(40, 30, 80, 200)), (["--fill=9x9"], (9, 9)), (["--fill=50x5"], (50, 5)),
                 # The box is in the orientation of the picture as it goes out.
                 (["--rotate=90", "--fit=24x32"], (24, 32)), (["--rotate=270", "--fit=240x320"], (240, 320)),
                 (["--fit=24x32"], fit_size(40, 30, 24, 32)), (["--rotate=90", "--fill=24x32"], (24, 32)),
                 (["--crop=0,0,10,30", "--fit=20x20"], fit_size(10, 30, 20, 20))]
        for options, size in cases:
            with self.subTest(options=options):
                self.assertEqual(self.size_of(*options), size)

    def test_fill_is_the_centre_of_the_picture_resized_to_cover_the_box(self):
        photo = random_picture(33, 20, seed=4)
        self.write("photo.bmp", make_source(photo))
        for box in ((10, 10), (9, 13), (33, 3)):
            with self.subTest(box=box):
                (rw, rh), (x, y) = fill_plan(33, 20, *box)
                whole = self.assertExported("--format=raw", "--resize=%dx%d" % (rw, rh), "photo.bmp")
                rows = [struct.unpack_from("<%dH" % rw, whole, 2 * rw * j) for j in range(rh)]
                want = b"".join(struct.pack("<%dH" % box[0], *row[x:x + box[0]]) for row in rows[y:y + box[1]])
                self.assertEqual(self.assertExported("--format=raw", "--fill=%dx%d" % box, "photo.bmp"), want)

    def test_a_size_that_cannot_be_made_refuses_the_source(self):
        self.write("strip.bmp", make_source(random_picture(2, 60, seed=5)))
        self.write("out.h", b"an earlier output")
        self.assertRefused(["--resize=16384x", "strip.bmp", "out.h"], 1,
                           b"bmp565-export: strip.bmp: --resize: resized, its 16384 x 491520 pixels are more than the "
                           b"268435456 (2^28) that are held in memory\n")


class AlphaCleanUp(ExportTest):
    def setUp(self):
        super().setUp()
        self.picture = transparent_holes(random_picture(9, 6, seed=7))
        self.write("holes.bmp", with_alpha_source(self.picture))

    def test_alpha_bleed_and_premultiply_by_their_formulas(self):
        for options, made in ((["--alpha-bleed"], bled(self.picture)),
                              (["--premultiply"], premultiplied(self.picture)),
                              (["--alpha-bleed", "--premultiply"], premultiplied(bled(self.picture)))):
            with self.subTest(options=options):
                out = self.assertExported("--format=raw", "--alpha=plane", *options, "holes.bmp")
                self.assertEqual(out, with_alpha_plane(made))
        # Alpha bleed without alpha written: the colours shown are those bled, and said to be.
        status, out, err = self.export("--format=raw", "--alpha-bleed", "holes.bmp")
        self.assertEqual(status, 0)
        self.assertEqual(out, raw(codes_truncate(bled(self.picture))))
        self.assertIn(b"not opaque", err)

    def test_a_fully_transparent_or_opaque_picture_keeps_its_colours(self):
        clear = [[p[:3] + (0,) for p in row] for row in PICTURE]
        opaque = [[p[:3] + (255,) for p in row] for row in PICTURE]
        for name, picture in (("clear.bmp", clear), ("opaque.bmp", opaque)):
            with self.subTest(name):
                self.write(name, with_alpha_source(picture))
                out = self.assertExported("--format=raw", "--alpha=plane", "--alpha-bleed", name)
                self.assertEqual(out, with_alpha_plane(picture))

    def test_a_resized_icon_has_no_dark_fringe(self):
        """A white disc on transparent black, made smaller: every pixel that
        shows is white, in linear light and on the stored values, by every
        filter; and the transparent black is bled white too."""
        size = 48
        icon = [[(255, 255, 255, 255) if (x - 23.5) ** 2 + (y - 23.5) ** 2 <= 18 ** 2 else (0, 0, 0, 0)
                 for x in range(size)] for y in range(size)]
        self.write("icon.bmp", with_alpha_source(icon))
        for options in (["--resize=20x20"], ["--fit=13x13", "--resize-space=srgb"], ["--fill=30x30", "--filter=box"],
                        ["--resize=20x", "--filter=cubic-bspline"], ["--resize=x64", "--filter=catmull-rom"]):
            with self.subTest(options=options):
                text = self.assertExported("--name=p", "--alpha=plane", *options, "icon.bmp")
                width, height = map(int, re.search(rb"P_WIDTH (\d+)\n#define P_HEIGHT (\d+)", text).groups())
                out = self.assertExported("--format=raw", "--alpha=plane", *options, "icon.bmp")
                codes, alphas = read_raw(out, width, height)
                self.assertTrue(any(0 < a < 255 for a in alphas), "no edge was mixed")
                shown = [code for code, a in zip(codes, alphas) if a > 0]
                self.assertEqual(set(shown), {(31, 63, 31)})
                bled_out = self.assertExported("--format=raw", "--alpha=plane", "--alpha-bleed", *options, "icon.bmp")
                self.assertEqual(set(read_raw(bled_out, width, height)[0]), {(31, 63, 31)})


class Tiles(ExportTest):
    """A sheet cut into tiles, row by row: each tile is the export of its
    crop, with the steps after the cut done to it alone."""

    SHEET = random_picture(12, 6, seed=9)

    def setUp(self):
        super().setUp()
        self.write("sheet.bmp", make_source(self.SHEET))

    def test_tiles_are_the_crops_of_their_places(self):
        for tile, options in (((4, 3), []), ((6, 6), ["--rotate=90", "--quantize=ordered"]), ((12, 1), []),
                              ((2, 2), ["--crop=2,0,8,4", "--fit=4x4"]), ((3, 2), ["--fill=5x5", "--byte-order=big"])):
            with self.subTest(tile=tile, options=options):
                blob = self.assertExported("--format=raw", "--tiles=%dx%d" % tile, *options, "sheet.bmp")
                found = entries(blob)
                crop = [o for o in options if o.startswith("--crop=")]
                x0, y0, width, height = map(int, crop[0][7:].split(",")) if crop else (0, 0, 12, 6)
                others = [o for o in options if not o.startswith("--crop=")]
                columns, rows = width // tile[0], height // tile[1]
                self.assertEqual(len(found), columns * rows)
                for i, picture in enumerate(found):
                    x, y = x0 + i % columns * tile[0], y0 + i // columns * tile[1]
                    alone = self.assertExported("--format=raw", "--crop=%d,%d,%d,%d" % (x, y, tile[0], tile[1]),
                                                *others, "sheet.bmp")
                    self.assertEqual(picture.data, alone, i)

    def test_a_tile_is_named_after_the_table_or_its_source(self):
        self.assertExported("--tiles=6x3", "sheet.bmp", "walk.h")
        text = self.read("walk.h")
        self.assertIn(b"enum walk_index {\n    WALK_WALK_0,\n    WALK_WALK_1,\n    WALK_WALK_2,\n    WALK_WALK_3,\n"
                      b"    WALK_COUNT\n};", text)
        self.assertIn(b"#define WALK_3_WIDTH 6\n#define WALK_3_HEIGHT 3\n", text)
        self.write("jump.bmp", make_source(random_picture(6, 3, seed=10)))
        self.assertExported("--tiles=6x3", "--name=hero", "sheet.bmp", "jump.bmp", "hero.h")
        text = self.read("hero.h")
        self.assertIn(b"enum hero_index {\n    HERO_SHEET_0,\n    HERO_SHEET_1,\n    HERO_SHEET_2,\n    HERO_SHEET_3,\n"
                      b"    HERO_JUMP_0,\n    HERO_COUNT\n};", text)

    def test_a_sheet_not_a_whole_number_of_tiles_is_refused_naming_both_sizes(self):
        self.write("out.bin", b"an earlier output")
        for tile in ("5x3", "12x4", "13x6"):
            with self.subTest(tile=tile):
                w, h = tile.split("x")
                self.assertRefused(["--tiles=" + tile, "sheet.bmp", "out.bin"], 1,
                                   b"bmp565-export: sheet.bmp: --tiles: the picture's 12 x 6 pixels are not a whole "
                                   b"number of tiles of %s x %s pixels\n" % (w.encode(), h.encode()))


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
            (["--crop=0,0,0,1", "s.bmp", "out.h"], b"--crop takes a rectangle X,Y,W,H in pixels: X and Y from 0, W "
             b"and H from 1, each at most 268435456, not '0,0,0,1'"),
            (["--crop=0,0,1", "s.bmp", "out.h"], b"--crop takes a rectangle X,Y,W,H in pixels: X and Y from 0, W "
             b"and H from 1, each at most 268435456, not '0,0,1'"),
            (["--resize=0x10", "s.bmp", "out.h"], b"--resize takes a size WxH in pixels, or Wx or xH to keep the "
             b"aspect ratio, each side from 1 to 16384, not '0x10'"),
            (["--fit=16385x2", "s.bmp", "out.h"], b"--fit takes a size WxH in pixels, each side from 1 to 16384, not "
             b"'16385x2'"),
            (["--fill=x2", "s.bmp", "out.h"], b"--fill takes a size WxH in pixels, each side from 1 to 16384, not "
             b"'x2'"),
            (["--tiles=0x8", "s.bmp", "out.h"], b"--tiles takes a size WxH in pixels, each side from 1 to 16384, not "
             b"'0x8'"),
            (["--fit=2x2", "--fill=2x2", "s.bmp", "out.h"], b"--fit does not go with --fill: take one size"),
            (["--resize=2x", "--fit=2x2", "s.bmp", "out.h"], b"--resize does not go with --fit: take one size"),
            (["--filter=mitchell", "s.bmp", "out.h"], b"--filter is only for --resize, --fit and --fill"),
            (["--filter=lanczos", "--fit=2x2", "s.bmp", "out.h"],
             b"--filter takes box, triangle, catmull-rom, mitchell or cubic-bspline, not 'lanczos'"),
            (["--resize-space=srgb", "s.bmp", "out.h"], b"--resize-space is only for --resize, --fit and --fill"),
            (["--premultiply", "s.bmp", "out.h"],
             b"--premultiply is only for an output that carries alpha: give --alpha too"),
            (["--premultiply", "--alpha=plane", "s.bmp", "out.bmp"],
             b"--premultiply is only for the c, raw and lvgl formats"),
            (["--tiles=2x2", "s.bmp", "out.bmp"], b"--tiles is only for the c, raw and lvgl formats"),
        ]
        for args, error in cases:
            with self.subTest(args=args):
                self.assertRefused(args, 2, b"bmp565-export: " + error + b"\n" + USAGE)


if __name__ == "__main__":
    unittest.main()
