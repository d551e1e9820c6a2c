"""bmp565-export's colour formats (--color-format) as a person runs them:
every format's raw bytes in every option that packs it against a model of
the formats written here from their rules, its C header compiled as C99
and C++11 with warnings as errors for this computer (and run: the array's
bytes in memory are the raw export's) and for a Cortex-M4, its bitmap read
back by Pillow, and the sources that an alpha format refuses.

    test_colours.py [unittest options] --export EXPORT --tool EMULATOR... BMP565
"""

import os
import random
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from crosstools import ARM_GCC, arm_newlib_missing  # noqa: E402
from picturefiles import gif_frame, make_gif, make_png  # noqa: E402
from test_export import ExportTest, host_compilers, make_source  # noqa: E402

try:
    from PIL import Image
except ImportError:
    Image = None

FORMATS = ["rgb565", "rgb332", "rgb666", "rgb888", "xrgb8888", "argb8888", "l8", "al88", "a8", "a4", "a2", "a1",
           "mono"]
WITH_ALPHA = {"argb8888", "al88", "a8", "a4", "a2", "a1"}
COLOUR = {"rgb565", "rgb332", "rgb666", "rgb888", "xrgb8888", "argb8888"}
BITS = {"rgb565": 16, "rgb332": 8, "rgb666": 24, "rgb888": 24, "xrgb8888": 32, "argb8888": 32, "l8": 8, "al88": 16,
        "a8": 8, "a4": 4, "a2": 2, "a1": 1, "mono": 1}
# Where each format keeps green in its code, and its bits: the channel a
# chroma key moves by one level, the finest one, or one that ties for it.
GREEN = {"rgb565": (5, 6), "rgb332": (2, 3), "rgb666": (10, 6), "rgb888": (8, 8), "xrgb8888": (8, 8), "l8": (0, 8)}
ARM_MISSING = arm_newlib_missing()


# ---- the model ------------------------------------------------------------------

def luma(r, g, b):
    return (77 * r + 150 * g + 29 * b + 128) >> 8


class Options:
    """What packs a format beyond its rule, as the command line says it."""

    def __init__(self, byte_order="little", channels="rgb", bit_order="msb", layout="rows", invert=False,
                 threshold=128, key=None, from_luma=False):
        self.byte_order, self.channels, self.bit_order, self.layout = byte_order, channels, bit_order, layout
        self.invert, self.threshold, self.key, self.from_luma = invert, threshold, key, from_luma

    def arguments(self, fmt):
        args = ["--color-format=" + fmt]
        if self.byte_order != "little":
            args.append("--byte-order=" + self.byte_order)
        if self.channels != "rgb":
            args.append("--channel-order=" + self.channels)
        if self.bit_order != "msb":
            args.append("--bit-order=" + self.bit_order)
        if self.layout != "rows":
            args.append("--mono-layout=" + self.layout)
        if self.invert:
            args.append("--invert")
        if self.threshold != 128:
            args.append("--threshold=%d" % self.threshold)
        if self.key is not None:
            args.append("--chroma-key=%02x%02x%02x" % self.key)
        if self.from_luma:
            args.append("--alpha-from=luma")
        return args


def code(fmt, pixel, o):
    """The code of one pixel (red, green, blue, alpha) in `fmt`."""
    r, g, b, a = pixel
    if o.channels == "bgr":
        r, b = b, r
    alpha = luma(r, g, b) if o.from_luma else a
    if fmt == "rgb565":
        return (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3
    if fmt == "rgb332":
        return (r & 0xE0) | (g & 0xE0) >> 3 | b >> 6
    if fmt == "rgb666":
        return (r & 0xFC) << 16 | (g & 0xFC) << 8 | (b & 0xFC)
    if fmt == "rgb888":
        return r << 16 | g << 8 | b
    if fmt == "xrgb8888":
        return 0xFF000000 | r << 16 | g << 8 | b
    if fmt == "argb8888":
        return alpha << 24 | r << 16 | g << 8 | b
    if fmt == "l8":
        return luma(r, g, b)
    if fmt == "al88":
        return alpha << 8 | luma(r, g, b)
    if fmt == "mono":
        return int(luma(r, g, b) >= o.threshold) ^ int(o.invert)
    return alpha >> (8 - BITS[fmt])


def keyed(fmt, codes, alphas, o):
    """Codes with the chroma key: the key's where the alpha is below 128,
    green a level off it where a pixel packs to it otherwise."""
    key = code(fmt, tuple(o.key) + (255,), o)
    shift, bits = GREEN[fmt]
    green = key >> shift & ((1 << bits) - 1)
    nudged = key & ~(((1 << bits) - 1) << shift) | (green - 1 if green else 1) << shift
    return [key if alpha < 128 else nudged if c == key else c for c, alpha in zip(codes, alphas)], key


def row_bytes(fmt, codes, o):
    """A row of codes as the format lays it out in memory."""
    bits = BITS[fmt]
    if bits < 8:
        out = bytearray((len(codes) * bits + 7) // 8)
        for x, c in enumerate(codes):
            place = x * bits % 8
            shift = 8 - bits - place if o.bit_order == "msb" else place
            out[x * bits // 8] |= c << shift
        return bytes(out)
    size = bits // 8
    if fmt == "rgb666":
        order = "big"
    elif fmt in ("rgb332", "l8", "al88", "a8"):
        order = "little"
    else:
        order = o.byte_order
    return b"".join(c.to_bytes(size, order) for c in codes)


def model(fmt, rows, o):
    """The raw export of `rows` in `fmt`, and the key's code where keyed."""
    coded, key = [], None
    for row in rows:
        codes = [code(fmt, p, o) for p in row]
        if o.key is not None:
            codes, key = keyed(fmt, codes, [p[3] for p in row], o)
        coded.append(codes)
    if o.layout == "pages":
        width = len(rows[0])
        pages = bytearray(width * ((len(rows) + 7) // 8))
        for y, codes in enumerate(coded):
            for x, c in enumerate(codes):
                pages[x + y // 8 * width] |= c << (y & 7)
        return bytes(pages), key
    return b"".join(row_bytes(fmt, codes, o) for codes in coded), key


def random_rows(width, height, seed, opaque=False):
    rng = random.Random(seed)
    return [[(rng.randrange(256), rng.randrange(256), rng.randrange(256), 255 if opaque else rng.randrange(256))
             for _ in range(width)] for _ in range(height)]


# Each format with the options that pack it otherwise.
OPTION_SETS = [
    ("rgb565", Options(byte_order="big", channels="bgr")),
    ("rgb565", Options(key=(0xFF, 0x00, 0xFF))),
    ("rgb332", Options(channels="bgr")),
    ("rgb332", Options(key=(0x24, 0x48, 0xC0))),
    ("rgb666", Options(channels="bgr", key=(0x10, 0x20, 0x30))),
    ("rgb888", Options(byte_order="big")),
    ("rgb888", Options(channels="bgr", key=(0, 0, 0))),
    ("xrgb8888", Options(byte_order="big", channels="bgr")),
    ("xrgb8888", Options(key=(0xFF, 0xFF, 0xFF))),
    ("argb8888", Options(byte_order="big")),
    ("argb8888", Options(channels="bgr", from_luma=True)),
    ("l8", Options(key=(0x80, 0x80, 0x80))),
    ("al88", Options(from_luma=True)),
    ("a8", Options(from_luma=True)),
    ("a4", Options(bit_order="lsb")),
    ("a2", Options(bit_order="lsb", from_luma=True)),
    ("a1", Options(bit_order="lsb")),
    ("mono", Options(bit_order="lsb")),
    ("mono", Options(invert=True, threshold=200)),
    ("mono", Options(layout="pages")),
    ("mono", Options(layout="pages", invert=True, threshold=0)),
]


class ColourTest(ExportTest):
    def setUp(self):
        super().setUp()
        # 13 pixels wide, so that rows of bits end inside a byte; 11 high, so
        # that the second page holds three rows.
        self.rows = random_rows(13, 11, seed=35)
        self.write("rgba.png", make_png(self.rows, 6, 8))
        self.opaque = [[p[:3] + (255,) for p in row] for row in self.rows]
        self.write("rgb.png", make_png([[p[:3] for p in row] for row in self.rows], 2, 8))

    def source_for(self, fmt, o):
        """The RGBA source for a format that writes alpha or a key, else the
        opaque one (whose export says nothing of alpha)."""
        writes_alpha = (fmt in WITH_ALPHA and not o.from_luma) or o.key is not None
        return ("rgba.png", self.rows) if writes_alpha else ("rgb.png", self.opaque)

    def cases(self):
        return [(fmt, Options()) for fmt in FORMATS] + OPTION_SETS


class RawBytes(ColourTest):
    def test_every_format_in_every_option_that_packs_it(self):
        for fmt, o in self.cases():
            with self.subTest(fmt=fmt, options=o.arguments(fmt)):
                source, rows = self.source_for(fmt, o)
                raw = self.assertExported(*o.arguments(fmt), "--format=raw", source, "-")
                self.assertEqual(raw, model(fmt, rows, o)[0])

    def test_rows_bottom_up_and_the_steps(self):
        """The rows in the order asked for, and the picture turned first."""
        raw = self.assertExported("--color-format=a4", "--rows=bottom-up", "--format=raw", "rgba.png", "-")
        self.assertEqual(raw, model("a4", list(reversed(self.rows)), Options())[0])
        # The source's kind holds alpha whatever the steps make of its picture.
        turned_alpha = [list(row) for row in zip(*self.rows[::-1])]
        raw = self.assertExported("--color-format=a8", "--rotate=90", "--format=raw", "rgba.png", "-")
        self.assertEqual(raw, model("a8", turned_alpha, Options())[0])
        turned = [list(row) for row in zip(*self.opaque[::-1])]
        raw = self.assertExported("--color-format=mono", "--mono-layout=pages", "--rotate=90", "--format=raw",
                                  "rgb.png", "-")
        self.assertEqual(raw, model("mono", turned, Options(layout="pages"))[0])

    def test_the_luma_after_the_background(self):
        """A pixel's alpha blended onto the background first, then its luma."""
        background = (0x20, 0x80, 0xF0)
        blended = [[tuple((c * p[3] + k * (255 - p[3]) + 127) // 255 for c, k in zip(p[:3], background)) + (255,)
                    for p in row] for row in self.rows]
        for fmt in ("l8", "mono", "rgb332"):
            with self.subTest(fmt):
                raw = self.assertExported("--color-format=" + fmt, "--background=2080f0", "--format=raw", "rgba.png",
                                          "-")
                self.assertEqual(raw, model(fmt, blended, Options())[0])

    def test_dithering_chooses_levels_of_the_format(self):
        """Under every rule each code is one of the format's, and a flat grey
        halfway between two levels of a1 is dithered to both of them."""
        self.write("half.png", make_png([[(128, 128, 128, 128)] * 16 for _ in range(16)], 6, 8))
        for fmt, more in (("a1", []), ("mono", ["--background=808080"])):
            for rule in ("round", "ordered", "diffusion"):
                with self.subTest(fmt, rule=rule):
                    raw = self.assertExported("--color-format=" + fmt, *more, "--quantize=" + rule, "--format=raw",
                                              "half.png", "-")
                    ones = sum(bin(byte).count("1") for byte in raw)
                    if rule == "round":
                        self.assertEqual(ones, 256)
                    else:
                        self.assertAlmostEqual(ones, 128, delta=0 if rule == "ordered" else 4)


class Headers(ColourTest):
    """Each header compiled and run: the array's bytes in memory, its
    stride and its key, against the raw export and the model."""

    def export_headers(self):
        headers, want = [], {}
        for i, (fmt, o) in enumerate(self.cases()):
            ident = "pic%d" % i
            source, rows = self.source_for(fmt, o)
            self.assertExported(*o.arguments(fmt), source, ident + ".h")
            raw, key = model(fmt, rows, o)
            stride = len(raw) // ((len(rows) + 7) // 8 if o.layout == "pages" else len(rows))
            want[ident] = (raw, None if fmt == "rgb565" else stride, key)
            headers.append((ident, fmt, o))
        return headers, want

    def test_compiled_and_run_on_this_computer(self):
        compilers = host_compilers()
        if not compilers:
            self.skipTest("no host C or C++ compiler")
        headers, want = self.export_headers()
        lines = ["#include <stdio.h>"] + ['#include "%s.h"' % ident for ident, _, _ in headers]
        lines.append("int main(void) {")
        for ident, fmt, o in headers:
            upper = ident.upper()
            lines.append('    { size_t i; const unsigned char* p = (const unsigned char*)%s; printf("%s");' %
                         (ident, ident))
            lines.append('      for (i = 0; i < sizeof %s; ++i) printf(" %%02x", p[i]);' % ident)
            if fmt != "rgb565":
                lines.append('      printf(" stride %%u", (unsigned)%s_STRIDE);' % upper)
            if o.key is not None:
                lines.append('      printf(" key %%lx", (unsigned long)%s_CHROMA_KEY);' % upper)
            lines.append('      printf("\\n"); }')
        lines += ["    return 0;", "}"]
        printed = {}
        for line in self.run_compiled(compilers, lines).decode().split("\n"):
            if line:
                ident, *rest = line.split(" ")
                printed[ident] = rest
        if sys.byteorder != "little":
            self.skipTest("the arrays' bytes are those of a little-endian processor")
        for ident, (raw, stride, key) in want.items():
            with self.subTest(ident):
                words = printed[ident]
                self.assertEqual(bytes(int(w, 16) for w in words[:len(raw)]), raw)
                tail = words[len(raw):]
                if stride is not None:
                    self.assertEqual(tail[:2], ["stride", str(stride)])
                if key is not None:
                    self.assertEqual(tail[-2:], ["key", "%x" % key])

    @unittest.skipIf(ARM_MISSING, ARM_MISSING)
    def test_compiled_for_a_cortex_m4(self):
        headers, _ = self.export_headers()
        strict = ["-mcpu=cortex-m4", "-mthumb", "-Os", "-Wall", "-Wextra", "-Werror", "-pedantic"]
        for ident, fmt, _ in headers:
            with self.subTest(ident, fmt=fmt):
                self.write(ident + ".c", ('#include "%s.h"\nconst void* taken(void) { return %s; }\n'
                                          % (ident, ident)).encode())
                for driver, std in ((ARM_GCC, ["-std=c99"]), (ARM_GCC, ["-x", "c++", "-std=c++11"])):
                    done = subprocess.run([driver] + strict + std + ["-c", ident + ".c", "-o", ident + ".o"],
                                          cwd=self.dir, capture_output=True, text=True, timeout=120)
                    self.assertEqual(done.returncode, 0, done.stderr)

    def test_the_array_and_its_macros(self):
        """The element type follows the format; bytes go a stride a row, a
        row of pages eight rows; 16- and 32-bit values are numbers."""
        cases = [("l8", [], b"static const uint8_t pic[PIC_STRIDE * PIC_HEIGHT] = {", b"#define PIC_STRIDE 13\n"),
                 ("a2", [], b"static const uint8_t pic[PIC_STRIDE * PIC_HEIGHT] = {", b"#define PIC_STRIDE 4\n"),
                 ("rgb666", [], b"static const uint8_t pic[PIC_STRIDE * PIC_HEIGHT] = {", b"#define PIC_STRIDE 39\n"),
                 ("mono", ["--mono-layout=pages"], b"static const uint8_t pic[PIC_STRIDE * ((PIC_HEIGHT + 7) / 8)] = {",
                  b"#define PIC_STRIDE 13\n"),
                 ("al88", [], b"static const uint8_t pic[PIC_STRIDE * PIC_HEIGHT] = {", b"#define PIC_STRIDE 26\n"),
                 ("xrgb8888", ["--byte-order=big"], b"static const uint32_t pic[PIC_WIDTH * PIC_HEIGHT] = {",
                  b"#define PIC_STRIDE 52\n"),
                 ("rgb565", ["--chroma-key=00ff00"], b"static const uint16_t pic[PIC_WIDTH * PIC_HEIGHT] = {",
                  b"#define PIC_CHROMA_KEY 0x07e0\n")]
        for fmt, more, array, define in cases:
            with self.subTest(fmt, more=more):
                keyed_or_alpha = fmt in WITH_ALPHA or any(m.startswith("--chroma-key") for m in more)
                self.assertExported("--color-format=" + fmt, *more, "rgba.png" if keyed_or_alpha else "rgb.png", "pic.h")
                text = self.read("pic.h")
                self.assertIn(array, text)
                self.assertIn(define, text)
        # RGB565 keeps its header as it has always been: no stride.
        self.assertExported("rgb.png", "pic.h")
        self.assertNotIn(b"STRIDE", self.read("pic.h"))
        # --byte-order=big writes the values so that a little-endian processor holds them high byte first.
        self.assertExported("--color-format=xrgb8888", "--byte-order=big", "rgb.png", "pic.h")
        first = self.opaque[0][0]
        self.assertIn(b"    0x%02x%02x%02xff," % (first[2], first[1], first[0]), self.read("pic.h"))


@unittest.skipUnless(Image, "Pillow is not installed")
class Bitmaps(ColourTest):
    """Each format that a bitmap holds, read back by Pillow: its pixels as
    the model has them, in both row orders."""

    def test_read_back_by_pillow(self):
        cases = [("rgb888", "rgb.png", "RGB", lambda p: p[:3]),
                 ("xrgb8888", "rgb.png", "RGB", lambda p: p[:3]),
                 ("argb8888", "rgba.png", "RGBA", lambda p: p),
                 ("l8", "rgb.png", "L", lambda p: luma(*p[:3])),
                 ("mono", "rgb.png", "L", lambda p: 255 * int(luma(*p[:3]) >= 128))]
        for fmt, source, mode, shown in cases:
            for rows in ("top-down", "bottom-up"):
                with self.subTest(fmt, rows=rows):
                    self.assertExported("--color-format=" + fmt, "--rows=" + rows, source, "out.bmp")
                    picture = self.rows if source == "rgba.png" else self.opaque
                    with Image.open(self.path("out.bmp")) as im:
                        self.assertEqual(im.size, (13, 11))
                        got = list(im.convert(mode).getdata())
                    self.assertEqual(got, [shown(p) for p in sum(picture, [])])

    def test_a_bitmap_of_another_kind_is_kept(self):
        """A bitmap written here carries the export's mark, and a later export
        overwrites it; a 24-bit bitmap without it is a picture of its own."""
        self.assertExported("--color-format=rgb888", "rgb.png", "out.bmp")
        self.assertEqual(self.read("out.bmp")[6:10], b"b565")
        self.assertExported("--color-format=l8", "rgb.png", "out.bmp")
        self.assertEqual(self.read("out.bmp")[28], 8)
        self.write("photo.bmp", make_source([[(1, 2, 3, 4)] * 3] * 2))
        self.assertRefused(["--color-format=rgb888", "rgb.png", "photo.bmp"], 1,
                           b"bmp565-export: photo.bmp: is a picture, not an export of this tool; not overwritten: "
                           b"name another output\n")

    def test_the_headers_of_each_kind(self):
        """24 bits without masks; 32 bits with a 108-byte header and masks of
        red, green, blue and alpha; palettes of 256 greys and of two."""
        kinds = [("rgb888", 54, 24, 0, 0), ("xrgb8888", 122, 32, 3, 0), ("l8", 1078, 8, 0, 256), ("mono", 62, 1, 0, 2)]
        for fmt, offset, bits, compression, colours in kinds:
            with self.subTest(fmt):
                self.assertExported("--color-format=" + fmt, "rgb.png", "out.bmp")
                data = self.read("out.bmp")
                self.assertEqual(int.from_bytes(data[10:14], "little"), offset)
                self.assertEqual(int.from_bytes(data[28:30], "little"), bits)
                self.assertEqual(int.from_bytes(data[30:34], "little"), compression)
                self.assertEqual(int.from_bytes(data[46:50], "little"), colours)
                row = (13 * bits + 31) // 32 * 4
                self.assertEqual(len(data), offset + 11 * row)
                self.assertEqual(int.from_bytes(data[2:6], "little"), len(data))
                if fmt == "xrgb8888":
                    self.assertEqual(int.from_bytes(data[14:18], "little"), 108)
                    masks = [int.from_bytes(data[54 + 4 * i: 58 + 4 * i], "little") for i in range(4)]
                    self.assertEqual(masks, [0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000])


class SourcesOfAlpha(ColourTest):
    """A format of alpha alone takes the alpha of the source, which must be of
    a kind that holds one; an RGBA source that happens to be opaque is taken."""

    def test_a_source_without_alpha_is_a_usage_error(self):
        self.write("s.bmp", make_source([[(1, 2, 3, 4)] * 3] * 2))
        for source in ("rgb.png", "s.bmp"):
            for fmt in ("a8", "a1"):
                with self.subTest(source=source, fmt=fmt):
                    self.assertRefused(["--color-format=" + fmt, source, "out.h"], 2,
                                       b"bmp565-export: %s: it holds no alpha, and --color-format=%s writes alpha "
                                       b"alone: take --alpha-from=luma to make it of the luma\n" % (source.encode(),
                                                                                                    fmt.encode()))

    def test_an_opaque_source_of_a_kind_with_alpha_and_the_luma(self):
        self.write("opaque.png", make_png(self.opaque, 6, 8))
        raw = self.assertExported("--color-format=a8", "--format=raw", "opaque.png", "-")
        self.assertEqual(raw, b"\xff" * (13 * 11))
        raw = self.assertExported("--color-format=a8", "--alpha-from=luma", "--format=raw", "rgb.png", "-")
        self.assertEqual(raw, bytes(luma(*p[:3]) for row in self.opaque for p in row))

    def test_gifs(self):
        # A GIF holds alpha where its first frame names a transparent index or
        # leaves part of the screen; a frame that covers it without one is opaque.
        palette = [(0, 0, 0), (255, 255, 255)]
        self.write("opaque.gif", make_gif(2, 2, [gif_frame((0, 0, 2, 2), [0, 1, 1, 0])], palette))
        self.write("keyed.gif", make_gif(2, 2, [gif_frame((0, 0, 2, 2), [0, 1, 1, 0], transparent=0)], palette))
        self.write("part.gif", make_gif(2, 2, [gif_frame((0, 0, 1, 2), [1, 1])], palette))
        self.assertRefused(["--color-format=a8", "opaque.gif", "out.h"], 2,
                           b"bmp565-export: opaque.gif: it holds no alpha, and --color-format=a8 writes alpha alone: "
                           b"take --alpha-from=luma to make it of the luma\n")
        for source, alpha in (("keyed.gif", b"\x00\xff\xff\x00"), ("part.gif", b"\xff\x00\xff\x00")):
            with self.subTest(source=source):
                self.assertEqual(self.assertExported("--color-format=a8", "--format=raw", source, "-"), alpha)

    @unittest.skipUnless(Image, "Pillow (python3-pil) writes no WebP here")
    def test_webps(self):
        Image.new("RGB", (3, 2), (10, 200, 30)).save(self.path("rgb.webp"), "WEBP", lossless=True)
        translucent = Image.frombytes("RGBA", (3, 1), bytes([1, 2, 3, 0, 4, 5, 6, 128, 7, 8, 9, 255]))
        translucent.save(self.path("rgba.webp"), "WEBP", lossless=True, exact=True)
        self.assertRefused(["--color-format=a4", "rgb.webp", "out.h"], 2,
                           b"bmp565-export: rgb.webp: it holds no alpha, and --color-format=a4 writes alpha alone: "
                           b"take --alpha-from=luma to make it of the luma\n")
        self.assertEqual(self.assertExported("--color-format=a8", "--format=raw", "rgba.webp", "-"), b"\x00\x80\xff")

    @unittest.skipUnless(shutil.which("cjpeg") or Image, "neither cjpeg nor Pillow writes a JPEG here")
    def test_a_jpeg(self):
        if Image:
            Image.new("RGB", (4, 4), (10, 200, 30)).save(self.path("s.jpg"))
        else:
            subprocess.run(["cjpeg", "-outfile", self.path("s.jpg"), self.path("rgb.png")], check=True)
        self.assertRefused(["--color-format=a4", "s.jpg", "out.h"], 2,
                           b"bmp565-export: s.jpg: it holds no alpha, and --color-format=a4 writes alpha alone: "
                           b"take --alpha-from=luma to make it of the luma\n")


if __name__ == "__main__":
    unittest.main()
