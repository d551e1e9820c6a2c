"""The LVGL harness against LVGL itself: every colour format of LVGL 9.5 and
8.3, as a descriptor and as a binary file read through LVGL's file system,
made here byte by byte (lvglfiles), drawn by LVGL's software renderer
(lvgldraw) and compared byte for byte with the frame that lvglmodel works
out; LVGL 9's RLE and LZ4 images and its strides, lv_animimg's frames, the
descriptor's form that compiles as C and C++, and today's lvgl export drawn
equal to the model. The model's own arithmetic is checked against values
worked out by hand (the part that needs no LVGL).

    test_lvgl_formats.py [unittest options] --export EXPORT --lvgl-cache FOLDER --tool EMULATOR... BMP565

The libraries are built once a run into FOLDER (lvglbuild); where
../shared/lvgl is missing or there is no C compiler, the cases that draw
skip and say so.
"""

import os
import random
import re
import signal
import struct
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from bmptool import take_option  # noqa: E402

CACHE = os.path.abspath(take_option("--lvgl-cache"))
from test_export import ExportTest, make_source, random_picture  # noqa: E402
from test_steps import with_alpha_source  # noqa: E402
import lvglfiles  # noqa: E402
from lvglbuild import COMPILER, LVGL, MISSING, Build, build_libraries  # noqa: E402
from lvgldraw import STRICT, Descriptor, Program, difference, draw, model_screen  # noqa: E402
from lvglmodel import (FORMATS_8, FORMATS_9, Image, Screen8, Screen9, Unsupported, animimg_frame,  # noqa: E402
                       bits_8, least_stride, level, mix_16_16, mix_24_16, mix_24_24, replicate)
from sharedfiles import needs_shared  # noqa: E402

BUILD_9 = Build("9.5.0", CACHE)
BUILDS_8 = [Build("8.3.11", CACHE, 0), Build("8.3.11", CACHE, 1), Build("8.3.11", CACHE, depth=8),
            Build("8.3.11", CACHE, depth=32)]
# LVGL 8 with a chroma key of its lv_conf.h, as an exported key asks.
KEYED_8 = Build("8.3.11", CACHE, 0, LV_COLOR_CHROMA_KEY="lv_color_hex(0xFF00FF)")
DISPLAYS_9 = ["RGB565", "RGB888", "XRGB8888"]
# Colours with their low bits set, which every conversion to fewer bits drops.
BACKGROUND = (0x13, 0x6A, 0xB5)
RECOLOR = (0xCB, 0x57, 0x2D)
# The picture of each case: an odd width, so that rows below a byte end in
# padding bits, and its place on the frame, off the diagonal.
WIDTH, HEIGHT, AT = 13, 5, (2, 1)
FRAME = (WIDTH + 4, HEIGHT + 3)
# Alphas where LVGL's paths round differently: transparent and opaque, one
# step from each, the 253 that LVGL 9's 24-bit blending takes as opaque, and
# the 128 / 129 around LVGL 8's threshold without anti-aliasing.
EDGES = [0, 255, 1, 254, 2, 253, 127, 128, 129, 252, 3]
# LVGL 9.5's binary decoder loads these formats from a file only when they
# are compressed: uncompressed, lv_bin_decoder_open has no case for them
# (decode_rgb takes the RGB formats, get_area_cb the same and the indexed).
FILE_REFUSED_9 = {"L8", "AL88", "ARGB8888_PREMULTIPLIED"}


def pack_bits(values, bpp):
    """Values of `bpp` bits packed from each byte's most significant bit."""
    out = bytearray((len(values) * bpp + 7) // 8)
    for x, v in enumerate(values):
        out[x * bpp // 8] |= v << (8 - bpp - x * bpp % 8)
    return bytes(out)


def alpha_offsets(release, image, depth=16):
    """Where the alpha of each pixel (or palette entry) is in the data."""
    f = image.format(release)
    stride = image.row_bytes(release, depth)
    w, h = image.width, image.height
    if f.kind == "indexed":
        return [4 * i + 3 for i in range(f.palette)]
    if f.kind == "plane":
        step = stride // 2 if release == 9 else w
        return [stride * h + y * step + x for y in range(h) for x in range(w)]
    size = {"ARGB8888": 4, "ARGB8888_PREMULTIPLIED": 4, "AL88": 2, "A8": 1, "ALPHA_8BIT": 1}.get(image.name)
    if image.name == "TRUE_COLOR_ALPHA":
        size = bits_8(image.name, depth) // 8
    if size is None:
        return []
    return [y * stride + size * x + size - 1 for y in range(h) for x in range(w)]


def picture(release, name, seed, stride=None, depth=16, runs=False, width=WIDTH, height=HEIGHT):
    """An image of the format, random with a fixed seed (padding too), or
    of runs of repeated pixels; the alphas of EDGES first, every value of a
    format below a byte in its first row, and a premultiplied colour never
    above its alpha."""
    rng = random.Random(seed)
    image = Image(name, width, height, b"", stride)
    size = image.size(release, depth)
    f = image.format(release)
    bpp = f.bpp or bits_8(name, depth)
    if runs:
        block = 2 if name == "RGB565A8" else (bpp + 7) // 8
        data = bytearray()
        while len(data) < size:
            data += bytes(rng.randrange(256) for _ in range(block)) * rng.choice([1, 2, 3, 6])
        data = data[:size]
    else:
        data = bytearray(rng.randrange(256) for _ in range(size))
    if bpp < 8:
        row = pack_bits([x % (1 << bpp) for x in range(width)], bpp)
        start = 4 * f.palette
        data[start: start + len(row) - 1] = row[:-1]
        # The last byte's padding bits stay random.
        keep = (1 << (8 - width * bpp % 8)) - 1 if width * bpp % 8 else 0
        data[start + len(row) - 1] = row[-1] | (data[start + len(row) - 1] & keep)
    for at, alpha in zip(alpha_offsets(release, image, depth), EDGES):
        data[at] = alpha
    if name == "ARGB8888_PREMULTIPLIED":
        for at in range(0, size, 4):
            for c in range(3):
                data[at + c] = data[at + c] * data[at + 3] // 255
    return Image(name, width, height, data, stride)


def restrided(image, stride, seed):
    """The same pixels in rows of `stride` bytes, the padding random; for
    RGB565A8 its alpha plane at half that stride."""
    rng = random.Random(seed)
    f = FORMATS_9[image.name]
    old = image.row_bytes(9)
    palette = image.data[:4 * f.palette]

    def rows(start, count, width, step, new):
        return b"".join(image.data[start + y * step: start + y * step + width]
                        + bytes(rng.randrange(256) for _ in range(new - width)) for y in range(count))
    used = least_stride(image.width, f.bpp)
    data = palette + rows(len(palette), image.height, used, old, stride)
    if f.kind == "plane":
        data += rows(old * image.height, image.height, image.width, old // 2, stride // 2)
    return Image(image.name, image.width, image.height, data, stride)


def rle_packets(coded, block):
    """The kinds of the packets of an RLE coding, in order."""
    kinds, at = [], 0
    while at < len(coded):
        copies = coded[at] & 0x7F if coded[at] & 0x80 else 1
        kinds.append("copy" if coded[at] & 0x80 else "repeat")
        at += 1 + block * copies
    return kinds


def aligned(value, alignment):
    return (value + alignment - 1) // alignment * alignment


class ModelArithmetic(unittest.TestCase):
    """The model's pieces against values worked out by hand from LVGL's
    code, and the writers against layouts written out byte by byte."""

    def test_blending_of_lvgl_9(self):
        # lv_color_16_16_mix at 100: (100 + 4) >> 3 = 13 of 32 steps, each
        # field (c1 - c2) * 13 / 32 rounded down, plus c2's: white over black
        # 12, 25, 12; black over white 31 - 13, 63 - 26, 31 - 13.
        self.assertEqual(mix_16_16(0xFFFF, 0x0000, 100), 12 << 11 | 25 << 5 | 12)
        self.assertEqual(mix_16_16(0x0000, 0xFFFF, 100), 18 << 11 | 37 << 5 | 18)
        self.assertEqual((mix_16_16(0x1234, 0x4321, 0), mix_16_16(0x1234, 0x4321, 255)), (0x4321, 0x1234))
        # lv_color_24_16_mix: 200 >> 3 = 25 and 31 at 100 / 155: (2500 + 4805) >> 8 = 28.
        self.assertEqual(mix_24_16(0, 0, 200, 0xF800, 100) >> 11, 28)
        dest = [10, 20, 30, 0xFF]
        mix_24_24((200, 100, 0), dest, 254)
        self.assertEqual(dest, [200, 100, 0, 0xFF])
        mix_24_24((0, 0, 0), dest, 64)
        self.assertEqual(dest, [(200 * 191) >> 8, (100 * 191) >> 8, 0, 0xFF])

    def test_levels_and_sub_byte_alpha(self):
        self.assertEqual([replicate(v, 2) for v in range(4)], [0, 85, 170, 255])
        self.assertEqual([replicate(v, 4) for v in (1, 7, 15)], [0x11, 0x77, 0xFF])
        self.assertEqual((replicate(1, 1), level(16, 5), level(31, 5), level(32, 6)), (255, 132, 255, 130))

    def test_lvgl_8_at_each_depth(self):
        screen = Screen8(1, 1, (0xFF, 0x80, 0x40), depth=8)
        # RGB332: red's top three bits, green's, blue's top two.
        self.assertEqual(screen.pixels, bytes([0b111_100_01]))
        screen.draw(Image("ALPHA_8BIT", 1, 1, bytes([129])), 0, 0, recolor=(0, 0, 0))
        self.assertEqual(screen.pixels, b"\x00", "at 8-bit colour an alpha above 128 is opaque")
        screen = Screen8(1, 1, (0, 0, 0), depth=32)
        screen.draw(Image("TRUE_COLOR_ALPHA", 1, 1, bytes([200, 100, 0, 128])), 0, 0)
        # LV_UDIV255(200 * 128) = 100 (25600 * 0x8081 >> 23), of 100 * 128
        # 50, and lv_color_mix makes the alpha byte 0xFF.
        self.assertEqual(screen.pixels, bytes([100, 50, 0, 0xFF]))
        screen = Screen8(2, 1, (0, 0, 0), depth=16, swap=1, chroma_key=0x00FF00)
        screen.draw(Image("TRUE_COLOR_CHROMA_KEYED", 2, 1, bytes([0x07, 0xE0, 0xF8, 0x00])), 0, 0)
        self.assertEqual(screen.pixels, bytes([0, 0, 0xF8, 0x00]))
        # LVGL 8.3 reads RGB565A8 as such at 16-bit colour alone.
        with self.assertRaises(Unsupported):
            Screen8(2, 2, BACKGROUND, depth=32).draw(picture(8, "RGB565A8", 1, width=2, height=2), 0, 0)

    def test_lvgl_9_formats_on_each_display(self):
        image = Image("I1", 3, 1, bytes([1, 2, 3, 255, 9, 8, 7, 0]) + bytes([0b01000000]))
        screen = Screen9(3, 1, (0, 0, 0), "XRGB8888")
        screen.draw(image, 0, 0)
        self.assertEqual(screen.pixels, bytes([1, 2, 3, 255, 0, 0, 0, 255, 1, 2, 3, 255]))
        with self.assertRaises(Unsupported):
            screen.draw(Image("RGB565_SWAPPED", 1, 1, b"\xf8\x00"), 0, 0)
        screen = Screen9(1, 1, (0, 0, 0), "RGB565")
        screen.draw(Image("RGB565_SWAPPED", 1, 1, b"\xf8\x00"), 0, 0)
        self.assertEqual(screen.pixels, b"\x00\xf8")

    def test_headers(self):
        image = Image("RGB565A8", 3, 2, bytes(18), stride=8)
        self.assertEqual(lvglfiles.header_9(image, 0x08), bytes([0x19, 0x14, 8, 0, 3, 0, 2, 0, 8, 0, 0, 0]))
        # Colour format 5 in bits 0-4, width 300 from bit 10, height 2 from bit 21.
        self.assertEqual(lvglfiles.header_8(Image("TRUE_COLOR_ALPHA", 300, 2, b"")),
                         struct.pack("<I", 5 | 300 << 10 | 2 << 21))
        self.assertEqual(lvglfiles.bin_file(9, Image("A8", 2, 1, b"\x01\x02"), compress="rle"),
                         bytes([0x19, 0x0E, 8, 0, 2, 0, 1, 0, 2, 0, 0, 0]) + struct.pack("<III", 1, 3, 2)
                         + bytes([0x82, 1, 2]))

    def test_rle_packets(self):
        # 300 equal bytes: repeats of at most 127; then a copy of two blocks.
        self.assertEqual(lvglfiles.rle(b"\x07" * 300 + b"\x01\x02", 1),
                         bytes([127, 7, 127, 7, 46, 7, 0x82, 1, 2]))
        # A last block that the data does not fill is copied, padded, even
        # where, padded, it repeats the one before.
        self.assertEqual(lvglfiles.rle(b"\x05\x00\x05\x00\x05", 2), bytes([2, 5, 0, 0x81, 5, 0]))
        self.assertEqual(lvglfiles.rle(b"abcabcab", 3), bytes([2]) + b"abc" + bytes([0x81]) + b"ab\0")
        self.assertEqual(lvglfiles.rle(b"abcabcabc", 3), bytes([3]) + b"abc")

    def test_animation_frames(self):
        # 3 frames in 1000 ms: 1024 steps, step * 3 >> 10.
        self.assertEqual([animimg_frame(9, t, 3, 1000) for t in (0, 333, 334, 667, 999, 1000, 1001)],
                         [0, 0, 1, 2, 2, 2, 0])
        self.assertEqual([animimg_frame(8, t, 3, 1000) for t in (666, 667, 1000, 2001)], [1, 2, 0, 0])


@needs_shared(LVGL, "LVGL's sources are")
class LvglFormatsTest(ExportTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if not MISSING:
            build_libraries([BUILD_9] + BUILDS_8 + [KEYED_8], CACHE)

    def setUp(self):
        super().setUp()
        if MISSING:
            self.skipTest(MISSING)

    def write_images(self, release, file_name, named, depth=16, compress=None):
        """The images (name to Image) as descriptors in one C file and each as
        NAME.bin; their Descriptors."""
        text = "".join(lvglfiles.descriptor(release, name, image, compress=compress, depth=depth)
                       for name, image in named.items())
        self.write(file_name, text.encode())
        for name, image in named.items():
            self.write(name + ".bin", lvglfiles.bin_file(release, image, compress=compress, depth=depth))
        return [Descriptor(name, file_name) for name in named]

    def modelled(self, build, image, display=None):
        screen = model_screen(build, FRAME, BACKGROUND, display)
        screen.draw(image, AT[0], AT[1], RECOLOR)
        return screen.pixels

    def drawn(self, program, sources, display=None, refused_ok=False):
        return program.draw(sources, FRAME, BACKGROUND, AT, RECOLOR, display, refused_ok)

    def assertDrawnAsModelled(self, build, named, frames, display=None, refused=()):
        """frames holds each image's descriptor's frame, then its file's."""
        background = model_screen(build, FRAME, BACKGROUND, display).pixels
        for (name, image), by_descriptor, by_file in zip(named.items(), frames[0::2], frames[1::2]):
            with self.subTest(build=str(build), display=display, image=name, format=image.name):
                try:
                    want = self.modelled(build, image, display)
                except Unsupported:
                    # What LVGL cannot blend it leaves undrawn.
                    want = background
                self.assertFrame(by_descriptor, want, "the descriptor")
                if image.name in refused:
                    self.assertIsNone(by_file, "LVGL opened the file")
                else:
                    self.assertFrame(by_file, want, "the file")

    def assertFrame(self, got, want, what=""):
        self.assertIsNone(difference(got, want, FRAME[0], FRAME[1]), what)


class Formats9(LvglFormatsTest):
    """LVGL 9.5 on displays of RGB565, RGB888 and XRGB8888."""

    def test_every_format_as_descriptor_and_file(self):
        named = {"p_" + name.lower(): picture(9, name, seed) for seed, name in enumerate(FORMATS_9)}
        program = Program(BUILD_9, self.dir, self.write_images(9, "pictures.c", named))
        sources = [s for name in named for s in ("@" + name, name + ".bin")]
        for display in DISPLAYS_9:
            frames = self.drawn(program, sources, display, refused_ok=True)
            self.assertDrawnAsModelled(BUILD_9, named, frames, display, FILE_REFUSED_9)

    def test_rle_and_lz4_at_two_strides(self):
        """Compressed, every format opens from a file too; runs of pixels make
        RLE's repeats, and RGB565A8's odd plane and RGB888 at a stride of
        4 end in a block the data does not fill."""
        named = {}
        for seed, name in enumerate(FORMATS_9):
            bpp = FORMATS_9[name].bpp
            for alignment in (1, 4):
                stride = aligned(least_stride(WIDTH, bpp), alignment)
                named["p_%s_%d" % (name.lower(), alignment)] = picture(9, name, seed, stride, runs=True)
        for method in ("rle", "lz4"):
            with self.subTest(method=method):
                if method == "lz4" and lvglfiles.LZ4 is None:
                    self.skipTest("liblz4 is not installed (Debian: liblz4-1)")
                descriptors = self.write_images(9, method + ".c", named, compress=method)
                program = Program(BUILD_9, self.dir, descriptors, name="draw_" + method)
                frames = self.drawn(program, [s for name in named for s in ("@" + name, name + ".bin")])
                self.assertDrawnAsModelled(BUILD_9, named, frames)
        kinds = set()
        for image in named.values():
            kinds |= set(rle_packets(lvglfiles.compressed(image, "rle")[12:], lvglfiles.rle_block(image)))
        self.assertEqual(kinds, {"repeat", "copy"}, "the pictures drew one kind of packet only")
        partial = [n for n, image in named.items() if len(image.data) % lvglfiles.rle_block(image)]
        self.assertEqual(partial, ["p_rgb888_4", "p_rgb565a8_1"])

    def test_stride_alignments_drawn_the_same(self):
        named = {}
        for seed, name in enumerate(FORMATS_9):
            image = picture(9, name, seed)
            for alignment in (1, 4, 16, 64):
                stride = aligned(image.row_bytes(9), alignment)
                named["p_%s_%d" % (name.lower(), alignment)] = restrided(image, stride, seed + alignment)
        program = Program(BUILD_9, self.dir, self.write_images(9, "strides.c", named))
        frames = self.drawn(program, [s for name in named for s in ("@" + name, name + ".bin")], "XRGB8888",
                           refused_ok=True)
        self.assertDrawnAsModelled(BUILD_9, named, frames, "XRGB8888", FILE_REFUSED_9)
        for name in named:
            if not name.endswith("_1"):
                least = name.rsplit("_", 1)[0] + "_1"
                self.assertFrame(frames[2 * list(named).index(name)], frames[2 * list(named).index(least)], name)


class Formats8(LvglFormatsTest):
    """LVGL 8.3 at LV_COLOR_DEPTH 8, 16 (both byte orders) and 32."""

    def test_every_format_at_every_depth(self):
        for build in BUILDS_8:
            with self.subTest(build=str(build)):
                named = {}
                for seed, name in enumerate(FORMATS_8):
                    if name == "RGB565A8" and build.depth != 16:
                        continue
                    image = picture(8, name, seed, depth=build.depth)
                    if name == "TRUE_COLOR_CHROMA_KEYED":
                        # Two pixels of the key.
                        key = model_screen(build, (2, 1), (0, 0xFF, 0)).pixels
                        image = Image(name, WIDTH, HEIGHT, key + image.data[len(key):])
                    named["p_%s_%d" % (name.lower(), build.depth)] = image
                program = Program(build, self.dir, self.write_images(8, "pictures.c", named, build.depth))
                # At 8-bit colour LVGL 8.3 does not anti-alias, and rounds an
                # ALPHA_8BIT image's alpha to 0 or 255 in the image's own data
                # (lv_draw_sw_blend_basic): a const descriptor stops the
                # program, so there its file is drawn in its place.
                crashing = "p_alpha_8bit_8"
                sources = [s for name in named for s in ("@" + name, name + ".bin")]
                frames = self.drawn(program, [crashing + ".bin" if s == "@" + crashing else s for s in sources])
                self.assertDrawnAsModelled(build, named, frames)
                if build.depth == 8:
                    done = subprocess.run([program.path, "-f", "crashed.raw", "@" + crashing], cwd=self.dir,
                                          capture_output=True)
                    self.assertEqual(done.returncode, -signal.SIGSEGV)


class CAndCxx(LvglFormatsTest):
    """The descriptor's form that a C++ file (Arduino, ESP-IDF) may hold:
    an aggregate initialiser of every member in its order of declaration,
    LVGL 9.5's header reversed under LV_BIG_ENDIAN_SYSTEM, its `reserved`
    and `reserved_2` pointers given (-Wextra's missing-field-initializers
    fails without them), and LV_IMAGE_DECLARE before the definition, which
    gives the const object the external linkage that C++ denies a
    namespace-scope const."""

    LOGO_9 = r"""#include <stddef.h>
#include <stdint.h>
#include "lvgl.h"

static const LV_ATTRIBUTE_MEM_ALIGN uint8_t logo_map[] = {
    0x00, 0x00, 0xff, 0xff, 0x00, 0xff, 0x00, 0x80, 0xff, 0x00, 0x00, 0x01,
    0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60, 0xfe, 0x70, 0x80, 0x90, 0x7f,
};

LV_IMAGE_DECLARE(logo);
const lv_image_dsc_t logo = {
#if LV_BIG_ENDIAN_SYSTEM
    {0, 12, 2, 3, 0, LV_COLOR_FORMAT_ARGB8888, LV_IMAGE_HEADER_MAGIC},
#else
    {LV_IMAGE_HEADER_MAGIC, LV_COLOR_FORMAT_ARGB8888, 0, 3, 2, 12, 0},
#endif
    sizeof(logo_map),
    logo_map,
    NULL,
    NULL,
};
"""
    LANGUAGES_9 = [["-std=c99"], ["-x", "c++", "-std=c++11"], ["-x", "c++", "-std=c++17"],
                   ["-x", "c++", "-std=c++20"]]
    # LVGL 8.3's own lvgl.h stops a C++ build with -pedantic (a flexible
    # array member in lv_table.h) and with C++20 (arithmetic between enums
    # in lv_obj_style.h): its descriptors are compiled as C++11 and C++17
    # with the other warnings.
    LANGUAGES_8 = [(["-std=c99"], STRICT), (["-x", "c++", "-std=c++11"], STRICT[:3]),
                   (["-x", "c++", "-std=c++17"], STRICT[:3])]

    def logo_pixels(self):
        return Image("ARGB8888", 3, 2, bytes(int(b, 16) for b in re.findall(r"0x([0-9a-f]{2}),", self.LOGO_9)))

    def test_lvgl_9_descriptor_in_c_and_every_cxx(self):
        self.write("logo.c", self.LOGO_9.encode())
        for n, language in enumerate(self.LANGUAGES_9):
            with self.subTest(language=" ".join(language)):
                program = Program(BUILD_9, self.dir, [Descriptor("logo", "logo.c", language)], name="draw%d" % n)
                self.assertFrame(self.drawn(program, ["@logo"])[0], self.modelled(BUILD_9, self.logo_pixels()))

    def test_what_cxx_needs_of_the_descriptor(self):
        """Without LV_IMAGE_DECLARE the C++ definition does not link; without
        the reserved pointers it does not compile with -Wextra."""
        cxx = ["-x", "c++", "-std=c++17"]
        cases = [(self.LOGO_9.replace("LV_IMAGE_DECLARE(logo);\n", ""), "undefined reference to `logo'"),
                 (self.LOGO_9.replace("    NULL,\n    NULL,\n", ""), "missing initializer for member")]
        for n, (text, error) in enumerate(cases):
            with self.subTest(error=error):
                self.write("broken%d.c" % n, text.encode())
                with self.assertRaises(AssertionError) as failed:
                    Program(BUILD_9, self.dir, [Descriptor("logo", "broken%d.c" % n, cxx)], name="broken%d" % n)
                self.assertIn(error, str(failed.exception))

    def test_member_order_under_lvgl_big_endian_system(self):
        """Compiled as LVGL's headers are on a big-endian target, the
        initialiser still gives each member of the header its value."""
        self.write("logo.c", self.LOGO_9.encode())
        self.write("fields.c", b'#include <stdio.h>\n#include "lvgl.h"\nLV_IMAGE_DECLARE(logo);\n'
                   b'int main(void) {\n    printf("%u %u %u %u %u %u %u %u\\n", (unsigned)logo.header.magic,\n'
                   b'           (unsigned)logo.header.cf, (unsigned)logo.header.flags, (unsigned)logo.header.w,\n'
                   b'           (unsigned)logo.header.h, (unsigned)logo.header.stride,\n'
                   b'           (unsigned)logo.header.reserved_2, (unsigned)logo.data_size);\n    return 0;\n}\n')
        for language in self.LANGUAGES_9:
            with self.subTest(language=" ".join(language)):
                command = [COMPILER] + STRICT + BUILD_9.include_options() + ["-DLV_BIG_ENDIAN_SYSTEM=1"]
                for source, options in (("logo.c", language), ("fields.c", ["-std=c99"])):
                    done = subprocess.run(command + options + ["-c", source, "-o", source + ".o"], cwd=self.dir,
                                          capture_output=True, text=True)
                    self.assertEqual(done.returncode, 0, done.stderr)
                subprocess.run([COMPILER, "logo.c.o", "fields.c.o", "-o", "fields"], cwd=self.dir, check=True)
                shown = subprocess.run([self.path("fields")], capture_output=True, text=True)
                self.assertEqual(shown.stdout, "25 16 0 3 2 12 0 24\n")

    def test_lvgl_8_descriptor_in_c_and_cxx(self):
        build = BUILDS_8[0]
        image = picture(8, "TRUE_COLOR_ALPHA", 5, width=3, height=2)
        self.write("logo8.c", lvglfiles.descriptor(8, "logo", image).encode())
        for n, (language, warnings) in enumerate(self.LANGUAGES_8):
            with self.subTest(language=" ".join(language + warnings)):
                program = Program(build, self.dir, [Descriptor("logo", "logo8.c", language, warnings)],
                                  name="draw8_%d" % n)
                self.assertFrame(self.drawn(program, ["@logo"])[0], self.modelled(build, image))


class Animations(LvglFormatsTest):
    """lv_animimg plays its frames, one every duration / count ms, over and
    over: every millisecond of two cycles and a half drawn as modelled."""

    def test_frames_of_an_animation(self):
        for build, name in ((BUILD_9, "ARGB8888"), (BUILDS_8[0], "TRUE_COLOR_ALPHA")):
            with self.subTest(build=str(build)):
                images = {"f%d" % k: picture(build.major, name, 20 + k, width=3, height=2) for k in range(3)}
                descriptors = self.write_images(build.major, "frames.c", images)
                program = Program(build, self.dir, descriptors, name="animate%d" % build.major)
                # LVGL 9 plays one frame from its file.
                sources = ["@f0", "f1.bin" if build.major == 9 else "@f1", "@f2"]
                times = list(range(0, 2500))
                frames = program.animate(sources, 1000, times, FRAME, BACKGROUND, AT, RECOLOR)
                want = [self.modelled(build, image) for image in images.values()]
                shown = [want[animimg_frame(build.major, t, 3, 1000)] for t in times]
                wrong = [t for t, got, expected in zip(times, frames, shown) if got != expected]
                self.assertEqual(wrong, [])


class Exported(LvglFormatsTest):
    """Today's bmp565-export --format=lvgl drawn by LVGL equal to the model
    of its raw export's bytes, in every colour format it writes."""

    # LVGL 9's formats of the export's --color-format, from the picture with
    # alpha where they hold it (those of alpha alone refuse one without).
    COLOURS_9 = ["rgb888", "xrgb8888", "argb8888", "l8", "al88", "a8", "a4", "a2", "a1"]
    WITH_ALPHA = {"argb8888", "al88", "a8", "a4", "a2", "a1"}
    # LVGL 8's masks at every depth (a8 at 8-bit colour in the next test);
    # its colours at the depth each needs.
    CASES = [("9", ["--lvgl=9"], BUILD_9), ("9", ["--lvgl=9", "--byte-order=big"], BUILD_9),
             ("9", ["--lvgl=9", "--alpha=plane"], BUILD_9)] + \
            [("9", ["--lvgl=9", "--color-format=" + c], BUILD_9) for c in COLOURS_9] + \
            [("9", ["--lvgl=9", "--color-format=a4", "--alpha-from=luma"], BUILD_9),
             ("9", ["--lvgl=9", "--color-format=l8", "--quantize=diffusion"], BUILD_9),
             ("8", ["--lvgl=8"], BUILDS_8[0]),
             ("8", ["--lvgl=8", "--byte-order=big"], BUILDS_8[1]),
             ("8", ["--lvgl=8", "--alpha=plane"], BUILDS_8[0]),
             ("8", ["--lvgl=8", "--alpha=interleaved"], BUILDS_8[0]),
             ("8", ["--lvgl=8", "--alpha=interleaved", "--byte-order=big"], BUILDS_8[1])] + \
            [("8", ["--lvgl=8", "--color-format=" + c], BUILDS_8[0]) for c in ("a8", "a4", "a2", "a1")] + \
            [("8", ["--lvgl=8", "--color-format=" + c], BUILDS_8[3]) for c in ("a8", "a4", "a2", "a1")] + \
            [("8", ["--lvgl=8", "--color-format=" + c], BUILDS_8[2]) for c in ("a4", "a2", "a1")] + \
            [("8", ["--lvgl=8", "--color-format=rgb332"], BUILDS_8[2]),
             ("8", ["--lvgl=8", "--color-format=rgb332", "--quantize=diffusion"], BUILDS_8[2]),
             ("8", ["--lvgl=8", "--color-format=rgb332", "--alpha=interleaved"], BUILDS_8[2]),
             ("8", ["--lvgl=8", "--color-format=xrgb8888"], BUILDS_8[3]),
             ("8", ["--lvgl=8", "--color-format=argb8888"], BUILDS_8[3]),
             ("8", ["--lvgl=8", "--color-format=a2", "--alpha-from=luma"], BUILDS_8[0]),
             ("8", ["--lvgl=8", "--chroma-key=FF00FF"], KEYED_8),
             ("8", ["--lvgl=8", "--color-format=rgb332", "--chroma-key=00FF00"], BUILDS_8[2]),
             ("8", ["--lvgl=8", "--color-format=xrgb8888", "--chroma-key=00FF00"], BUILDS_8[3])]

    def takes_alpha(self, options):
        colour = next((o.split("=")[1] for o in options if o.startswith("--color-format=")), "rgb565")
        return any(o.startswith(("--alpha=", "--chroma-key=")) for o in options) or \
            (colour in self.WITH_ALPHA and "--alpha-from=luma" not in options)

    def raw_export(self, options, source):
        """The raw export's bytes of the image: RGB332 with its alpha, which a
        raw export does not take, as its bytes each followed by the alpha."""
        if "--color-format=rgb332" in options and "--alpha=interleaved" in options:
            # The colours alone, their alpha left out: said on standard error.
            status, colours, _ = self.export("--format=raw", "--color-format=rgb332", source)
            self.assertEqual(status, 0)
            alphas = self.assertExported("--format=raw", "--color-format=a8", source)
            return bytes(b for pair in zip(colours, alphas) for b in pair)
        return self.assertExported("--format=raw", *options, source)

    def test_todays_export_drawn_as_modelled(self):
        picture_rows = random_picture(WIDTH, HEIGHT, seed=7)
        for x, alpha in enumerate(EDGES):
            picture_rows[0][x] = picture_rows[0][x][:3] + (alpha,)
        self.write("pic.bmp", with_alpha_source(picture_rows))
        self.write("opaque.bmp", make_source(picture_rows))
        for n, (version, options, build) in enumerate(self.CASES):
            with self.subTest(options=options):
                source = "pic.bmp" if self.takes_alpha(options) else "opaque.bmp"
                name = "exported%d" % n
                self.assertExported("--format=lvgl", "--name=" + name, *options, source, name + ".c")
                text = self.read(name + ".c").decode()
                kind = re.search(r"\.header\.cf = (?:LV_COLOR_FORMAT_|LV_IMG_CF_)(\w+),", text).group(1)
                raw = self.raw_export(options[1:], source)
                image = Image(kind, WIDTH, HEIGHT, raw)
                frames = draw(build, self.dir, [Descriptor(name, name + ".c")], size=FRAME, background=BACKGROUND,
                              at=AT, recolor=RECOLOR)
                self.assertFrame(frames[0], self.modelled(build, image))
                if any(o.startswith("--chroma-key=") for o in options):
                    # The key's pixels are left out: drawn as any other colour, the frame differs.
                    other = Screen8(FRAME[0], FRAME[1], BACKGROUND, build.depth, build.swap or 0,
                                    build.chroma_key() ^ 0xFFFFFF)
                    other.draw(image, AT[0], AT[1], RECOLOR)
                    self.assertIsNotNone(difference(frames[0], other.pixels, FRAME[0], FRAME[1]))

    def test_entries_of_a_table_drawn_as_modelled(self):
        """Each picture of an lvgl table of a colour format drawn as its
        raw export's bytes are modelled: LVGL 9's L8 and LVGL 8's ALPHA_4BIT."""
        first = random_picture(WIDTH, HEIGHT, seed=9)
        second = random_picture(WIDTH, HEIGHT, seed=10)
        for x, alpha in enumerate(EDGES):
            first[0][x] = first[0][x][:3] + (alpha,)
            second[1][x] = second[1][x][:3] + (alpha,)
        # Grey from opaque pictures; masks from the same with their alpha.
        self.write("one.bmp", make_source(first))
        self.write("two.bmp", make_source(second))
        self.write("first.bmp", with_alpha_source(first))
        self.write("second.bmp", with_alpha_source(second))
        for version, colour, kind, build, names in (("9", "l8", "L8", BUILD_9, ("one", "two")),
                                                    ("8", "a4", "ALPHA_4BIT", BUILDS_8[0], ("first", "second"))):
            with self.subTest(version=version, colour=colour):
                options = ["--lvgl=" + version, "--color-format=" + colour]
                table = "icons%s.c" % version
                self.assertExported("--format=lvgl", *options, *[n + ".bmp" for n in names], table)
                frames = draw(build, self.dir, [Descriptor(n, table) for n in names], size=FRAME,
                              background=BACKGROUND, at=AT, recolor=RECOLOR)
                for name, frame in zip(names, frames):
                    raw = self.assertExported("--format=raw", "--color-format=" + colour, name + ".bmp")
                    self.assertFrame(frame, self.modelled(build, Image(kind, WIDTH, HEIGHT, raw)), name)

    def test_lvgl8_mask_of_8_bits_at_8_bit_colour(self):
        """Without anti-aliasing, LVGL 8.3 at 8-bit colour rounds an
        ALPHA_8BIT mask in the image's own bytes, which the exported const
        array does not allow: the program stops. With the display driver's
        anti-aliasing on, as the descriptor's comment says, it is drawn as
        modelled."""
        picture_rows = random_picture(WIDTH, HEIGHT, seed=8)
        for x, alpha in enumerate(EDGES):
            picture_rows[0][x] = picture_rows[0][x][:3] + (alpha,)
        self.write("pic.bmp", with_alpha_source(picture_rows))
        build = BUILDS_8[2]
        self.assertExported("--format=lvgl", "--lvgl=8", "--color-format=a8", "--name=mask", "pic.bmp", "mask.c")
        self.assertIn("disp_drv.antialiasing = 1", self.read("mask.c").decode())
        image = Image("ALPHA_8BIT", WIDTH, HEIGHT, self.assertExported("--format=raw", "--color-format=a8", "pic.bmp"))
        program = Program(build, self.dir, [Descriptor("mask", "mask.c")])
        # An image widget on the display (an animation of one frame): a
        # canvas draws with a display of its own, anti-aliasing off at 8 bits.
        # The widget takes no recolour without an opacity of it: black.
        black = (0, 0, 0)
        frame = program.animate(["@mask"], 1000, [0], FRAME, BACKGROUND, AT, black, antialias=True)[0]
        screen = model_screen(build, FRAME, BACKGROUND, antialias=True)
        screen.draw(image, AT[0], AT[1], black)
        self.assertFrame(frame, screen.pixels)
        done = subprocess.run([program.path, "-f", "crashed.raw", "@mask"], cwd=self.dir, capture_output=True)
        self.assertEqual(done.returncode, -signal.SIGSEGV)


if __name__ == "__main__":
    unittest.main()
