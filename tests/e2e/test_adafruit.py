"""bmp565-export's pictures drawn by Adafruit GFX and Adafruit SSD1306, as an
Arduino sketch draws them: the libraries of ../shared/adafruit built with
this computer's C++ compiler beside the suite's own Arduino stand-ins
(tests/e2e/arduino, adafruitbuild.py), the exported header included by a
program that draws it on a canvas, and every pixel of the canvas compared
with the export's raw values. Beside them, the calls and the buffer layouts
that the 1-bit and grey pictures are drawn through, with arrays made here,
and the colour formats' exports drawn through them: mono rows by drawBitmap
and drawXBitmap, l8 by drawGrayscaleBitmap, RGB565 through an a1 mask, and
mono pages copied into an SSD1306's buffer.

    test_adafruit.py [unittest options] --export EXPORT --adafruit-cache FOLDER --tool EMULATOR... BMP565

The libraries are built once (into FOLDER, kept between runs). Where
../shared/adafruit is missing or there is no C++ compiler, every case skips
and says so.
"""

import os
import random
import struct
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from bmptool import take_option  # noqa: E402

CACHE = os.path.abspath(take_option("--adafruit-cache"))
from picturefiles import make_png  # noqa: E402
from test_export import ExportTest, make_source, random_picture  # noqa: E402
from adafruitbuild import MISSING, Libraries, canvas1, canvas8, canvas16, ssd1306  # noqa: E402

LIBRARIES = Libraries(CACHE)
# What a canvas holds before a picture is drawn on it.
FILL16 = 0x1234
FILL8 = 7


def setUpModule():
    if not MISSING:
        LIBRARIES.build()


def placed(fill, size, values, width, x0, y0):
    """A surface of `size` filled with `fill`, with the rows of `width`
    `values` at (x0, y0), cut at its edges."""
    surface_width, surface_height = size
    rows = [[fill] * surface_width for _ in range(surface_height)]
    for i, value in enumerate(values):
        x, y = x0 + i % width, y0 + i // width
        if 0 <= x < surface_width and 0 <= y < surface_height:
            rows[y][x] = value
    return rows


def swapped(value):
    return (value & 0xFF) << 8 | value >> 8


def c_array(name, data):
    """A byte array as an Arduino sketch declares a picture of its own, in flash."""
    return "static const uint8_t %s[] PROGMEM = {%s};\n" % (name, ", ".join("0x%02x" % b for b in data))


def packed_rows(bits, msb_first):
    """Rows of 0/1 pixels packed eight a byte, each row starting on a byte:
    the leftmost pixel in bit 7 (drawBitmap) or in bit 0 (drawXBitmap)."""
    packed = bytearray()
    for row in bits:
        for start in range(0, len(row), 8):
            byte = 0
            for i, bit in enumerate(row[start: start + 8]):
                byte |= bit << (7 - i if msb_first else i)
            packed.append(byte)
    return bytes(packed)


def random_bits(width, height, seed):
    rng = random.Random(seed)
    return [[rng.randrange(2) for _ in range(width)] for _ in range(height)]


class AdafruitTest(ExportTest):
    def setUp(self):
        super().setUp()
        if MISSING:
            self.skipTest(MISSING)

    def export_picture(self, picture, *options):
        """picture.bmp exported as logo.h with `options`; gives the values of
        its raw export (little byte order), row after row."""
        self.write("picture.bmp", make_source(picture))
        self.assertExported(*options, "picture.bmp", "logo.h")
        raw = self.assertExported("--format=raw", "picture.bmp", "-")
        return list(struct.unpack("<%dH" % (len(raw) // 2), raw))


class RGBBitmaps(AdafruitTest):
    """drawRGBBitmap of Adafruit_GFX.cpp takes the array as uint16_t values
    and writes each as it is. The exported array is const, so the overload
    that reads it through pgm_read_word (Adafruit_GFX.cpp:1263) draws it:
    on AVR that reads flash, which is why the export there must be
    --progmem. The default byte order is the right one for every panel of
    the library: Adafruit_SPITFT::writePixel hands the value to SPI_WRITE16
    (Adafruit_SPITFT.cpp:954-957), which sends the high byte first itself
    (Adafruit_SPITFT.cpp:2464, and 2452 on AVR), as writePixels does for
    its rows (Adafruit_SPITFT.cpp:1153-1155) and swaps them for DMA unless
    told the values are big-endian already (Adafruit_SPITFT.cpp:1016,
    1025). A --byte-order=big export reaches such a panel with its bytes
    swapped."""

    # The export's options, and whether the canvas shows the values swapped.
    CASES = [([], False), (["--progmem"], False), (["--byte-order=big"], True),
             (["--byte-order=big", "--progmem"], True)]

    def test_an_export_drawn_at_an_offset(self):
        picture = random_picture(5, 3, seed=1)
        surface = canvas16(12, 7)
        for options, swaps in self.CASES:
            with self.subTest(options=options):
                values = self.export_picture(picture, *options)
                shown = LIBRARIES.draw(self, surface, ["logo.h"],
                                       "surface.fillScreen(0x%04x);\n"
                                       "surface.drawRGBBitmap(4, 2, logo, LOGO_WIDTH, LOGO_HEIGHT);" % FILL16)
                if swaps:
                    values = [swapped(v) for v in values]
                self.assertEqual(shown.pixels, placed(FILL16, (12, 7), values, 5, 4, 2))
                self.assertEqual(shown.flash_reads, len(values))

    def test_a_picture_cut_at_the_edges(self):
        """One picture drawn past the top left corner and again past the
        bottom right one: the canvas keeps what falls inside it."""
        picture = random_picture(4, 3, seed=2)
        values = self.export_picture(picture)
        shown = LIBRARIES.draw(self, canvas16(9, 6), ["logo.h"],
                               "surface.fillScreen(0x%04x);\n"
                               "surface.drawRGBBitmap(-2, -1, logo, LOGO_WIDTH, LOGO_HEIGHT);\n"
                               "surface.drawRGBBitmap(7, 4, logo, LOGO_WIDTH, LOGO_HEIGHT);" % FILL16)
        want = placed(FILL16, (9, 6), values, 4, -2, -1)
        for y, row in enumerate(placed(None, (9, 6), values, 4, 7, 4)):
            for x, value in enumerate(row):
                if value is not None:
                    want[y][x] = value
        self.assertEqual(shown.pixels, want)

    def test_an_export_through_a_mask(self):
        """drawRGBBitmap(x, y, bitmap, mask, w, h) draws the pixels whose
        bit is set in a mask of msb-first rows, and leaves the others."""
        picture = random_picture(11, 3, seed=3)
        values = self.export_picture(picture, "--progmem")
        bits = random_bits(11, 3, seed=4)
        self.write("mask.h", c_array("mask", packed_rows(bits, msb_first=True)).encode())
        shown = LIBRARIES.draw(self, canvas16(16, 6), ["logo.h", "mask.h"],
                               "surface.fillScreen(0x%04x);\n"
                               "surface.drawRGBBitmap(3, 2, logo, mask, LOGO_WIDTH, LOGO_HEIGHT);" % FILL16)
        drawn = [v if bit else None for v, bit in zip(values, sum(bits, []))]
        want = placed(FILL16, (16, 6), drawn, 11, 3, 2)
        self.assertEqual(shown.pixels, [[FILL16 if v is None else v for v in row] for row in want])
        self.assertEqual(shown.flash_reads, 3 * 2 + sum(sum(bits, [])))


# A picture 11 pixels wide, so that each row of bits ends inside its second byte.
WIDTH, HEIGHT = 11, 5
BITS = random_bits(WIDTH, HEIGHT, seed=5)
GREY = [random.Random(6).randrange(256) for _ in range(WIDTH * HEIGHT)]
ARRAYS = (c_array("msb_rows", packed_rows(BITS, msb_first=True))
          + c_array("lsb_rows", packed_rows(BITS, msb_first=False)) + c_array("grey", bytes(GREY)))
ROW_BYTES = (WIDTH + 7) // 8


class HandMadeBitmaps(AdafruitTest):
    """The calls that draw 1-bit and grey pictures, with arrays written here
    as a sketch writes them: each call draws its layout as documented, on an
    8-bit canvas where the colours drawn and the canvas's own stay apart."""

    # The call at (2, 1), what each pixel shows (its bit, its grey byte, the
    # canvas's fill), and how many bytes the call reads from flash.
    CASES = [
        ("drawBitmap(2, 1, msb_rows, 11, 5, 200, 100)", lambda bit, grey, fill: 200 if bit else 100,
         HEIGHT * ROW_BYTES),
        ("drawBitmap(2, 1, msb_rows, 11, 5, 200)", lambda bit, grey, fill: 200 if bit else fill,
         HEIGHT * ROW_BYTES),
        ("drawXBitmap(2, 1, lsb_rows, 11, 5, 200)", lambda bit, grey, fill: 200 if bit else fill,
         HEIGHT * ROW_BYTES),
        ("drawGrayscaleBitmap(2, 1, grey, 11, 5)", lambda bit, grey, fill: grey, WIDTH * HEIGHT),
        ("drawGrayscaleBitmap(2, 1, grey, msb_rows, 11, 5)", lambda bit, grey, fill: grey if bit else fill,
         HEIGHT * ROW_BYTES + sum(sum(BITS, []))),
    ]

    def test_each_call_on_an_8_bit_canvas(self):
        self.write("arrays.h", ARRAYS.encode())
        for call, shows, reads in self.CASES:
            with self.subTest(call=call):
                shown = LIBRARIES.draw(self, canvas8(15, 7), ["arrays.h"],
                                       "surface.fillScreen(%d);\nsurface.%s;" % (FILL8, call))
                drawn = [shows(bit, grey, FILL8) for bit, grey in zip(sum(BITS, []), GREY)]
                self.assertEqual(shown.pixels, placed(FILL8, (15, 7), drawn, WIDTH, 2, 1))
                self.assertEqual(shown.flash_reads, reads)

    def test_a_1_bit_canvas_keeps_msb_first_rows(self):
        """GFXcanvas1 keeps rows of whole bytes, the leftmost pixel in bit 7:
        a picture as wide as the canvas, drawn in both colours at (0, 0), is
        its buffer byte for byte, from either bit order."""
        self.write("arrays.h", ARRAYS.encode())
        for call in ("drawBitmap(0, 0, msb_rows, 11, 5, 1, 0)", "drawXBitmap(0, 0, lsb_rows, 11, 5, 1)"):
            with self.subTest(call=call):
                shown = LIBRARIES.draw(self, canvas1(WIDTH, HEIGHT), ["arrays.h"], "surface.%s;" % call)
                self.assertEqual(shown.pixels, BITS)
                self.assertEqual(shown.buffer, packed_rows(BITS, msb_first=True))


def pages_of(bits):
    """Rows of 0/1 pixels as the SSD1306 keeps them: pages of eight rows,
    each a byte a column with the page's top row in bit 0, the byte of (x, y)
    at x + (y / 8) * width and the pixel in its bit y & 7
    (Adafruit_SSD1306.cpp:667, 978)."""
    height, width = len(bits), len(bits[0])
    pages = bytearray(width * ((height + 7) // 8))
    for y in range(height):
        for x in range(width):
            pages[x + y // 8 * width] |= bits[y][x] << (y & 7)
    return bytes(pages)


class SSD1306Buffer(AdafruitTest):
    """An I2C 128x64 SSD1306 begun against the stand-in of Wire: the page
    layout of its buffer, read back with getPixel, written by its own
    drawing, and sent to the panel byte after byte by display()."""

    def test_pages_read_back_and_sent(self):
        bits = random_bits(128, 64, seed=7)
        pages = pages_of(bits)
        self.write("pages.h", ("static const uint8_t pages[] = {%s};\n"
                               % ", ".join("0x%02x" % b for b in pages)).encode())
        shown = LIBRARIES.draw(self, ssd1306(128, 64), ["pages.h"],
                               "memcpy(surface.getBuffer(), pages, sizeof pages);\nsurface.display();")
        self.assertEqual(shown.pixels, bits)
        self.assertEqual(shown.buffer, pages)
        # display() sends commands (control byte 0x00), then the buffer in
        # transmissions that each start with the data control byte 0x40, to
        # the address of a 128x64 panel.
        data = [sent for address, sent in shown.wire if sent[:1] == b"\x40"]
        self.assertEqual({address for address, _ in shown.wire}, {0x3D})
        self.assertEqual(b"".join(sent[1:] for sent in data), pages)

    def test_pages_written_by_drawbitmap(self):
        bits = random_bits(128, 64, seed=8)
        self.write("rows.h", c_array("rows", packed_rows(bits, msb_first=True)).encode())
        shown = LIBRARIES.draw(self, ssd1306(128, 64), ["rows.h"],
                               "surface.drawBitmap(0, 0, rows, 128, 64, SSD1306_WHITE, SSD1306_BLACK);")
        self.assertEqual(shown.buffer, pages_of(bits))


def luma(r, g, b):
    return (77 * r + 150 * g + 29 * b + 128) >> 8


def bits_of(picture, threshold=128):
    """The picture's pixels as mono exports them: 1 where the luma is at least the threshold."""
    return [[int(luma(r, g, b) >= threshold) for r, g, b, _ in row] for row in picture]


class ExportedColourFormats(AdafruitTest):
    """The colour formats as exported (--progmem: the const overloads read
    through pgm_read_byte and pgm_read_word, Adafruit_GFX.cpp:1120, 1148,
    1263), drawn by the calls made for them: every pixel as exported."""

    def test_mono_rows_by_drawbitmap_and_drawxbitmap_in_both_colours(self):
        """drawBitmap reads rows from the most significant bit, drawXBitmap
        from the least; each in the colours 1 on 0 and 0 on 1, on a canvas
        wider than the picture and at an offset."""
        picture = random_picture(11, 5, seed=20)
        self.write("picture.bmp", make_source(picture))
        bits = bits_of(picture)
        cases = [("--bit-order=msb", "drawBitmap(2, 1, logo, LOGO_WIDTH, LOGO_HEIGHT, %d, %d)"),
                 ("--bit-order=lsb", "drawXBitmap(2, 1, logo, LOGO_WIDTH, LOGO_HEIGHT, %d)")]
        for order, call in cases:
            for colour, fill in ((1, 0), (0, 1)):
                with self.subTest(order, colour=colour):
                    self.assertExported("--color-format=mono", order, "--progmem", "picture.bmp", "logo.h")
                    drawn = call % ((colour, fill) if "drawBitmap" in call else (colour,))
                    shown = LIBRARIES.draw(self, canvas1(16, 7), ["logo.h"],
                                           "surface.fillScreen(%d);\nsurface.%s;" % (fill, drawn))
                    want = [[colour if b else fill for b in row] for row in bits]
                    self.assertEqual(shown.pixels, placed(fill, (16, 7), sum(want, []), 11, 2, 1))
                    self.assertEqual(shown.flash_reads, 5 * 2)

    def test_l8_by_drawgrayscalebitmap(self):
        picture = random_picture(9, 4, seed=21)
        self.write("picture.bmp", make_source(picture))
        self.assertExported("--color-format=l8", "--progmem", "picture.bmp", "logo.h")
        shown = LIBRARIES.draw(self, canvas8(12, 6), ["logo.h"],
                               "surface.fillScreen(%d);\n"
                               "surface.drawGrayscaleBitmap(1, 2, logo, LOGO_WIDTH, LOGO_HEIGHT);" % FILL8)
        greys = [luma(r, g, b) for row in picture for r, g, b, _ in row]
        self.assertEqual(shown.pixels, placed(FILL8, (12, 6), greys, 9, 1, 2))
        self.assertEqual(shown.flash_reads, 9 * 4)

    def test_rgb565_through_an_a1_mask(self):
        """The colours exported as RGB565, the mask as a1 of the same
        picture's alpha: drawRGBBitmap(x, y, bitmap, mask, w, h) draws the
        pixels whose alpha is at least 128 and leaves the others."""
        picture = random_picture(11, 3, seed=22)
        self.write("alpha.png", make_png(picture, 6, 8))
        values = self.export_picture([[p[:3] + (255,) for p in row] for row in picture], "--progmem")
        self.assertExported("--color-format=a1", "--progmem", "--name=mask", "alpha.png", "mask.h")
        shown = LIBRARIES.draw(self, canvas16(16, 6), ["logo.h", "mask.h"],
                               "surface.fillScreen(0x%04x);\n"
                               "surface.drawRGBBitmap(3, 2, logo, mask, LOGO_WIDTH, LOGO_HEIGHT);" % FILL16)
        opaque = [a >= 128 for row in picture for _, _, _, a in row]
        drawn = [v if kept else FILL16 for v, kept in zip(values, opaque)]
        self.assertEqual(shown.pixels, placed(FILL16, (16, 6), drawn, 11, 3, 2))
        self.assertEqual(shown.flash_reads, 3 * 2 + sum(opaque))

    def test_mono_pages_copied_into_an_ssd1306(self):
        """A picture as wide as the display, of 61 rows: its pages copied
        over the cleared buffer with one memcpy, every pixel read back by
        getPixel as exported, the three rows past the picture 0."""
        picture = random_picture(128, 61, seed=23)
        self.write("picture.bmp", make_source(picture))
        self.assertExported("--color-format=mono", "--mono-layout=pages", "picture.bmp", "logo.h")
        shown = LIBRARIES.draw(self, ssd1306(128, 64), ["logo.h"],
                               "surface.clearDisplay();\nmemcpy(surface.getBuffer(), logo, sizeof logo);")
        self.assertEqual(shown.pixels, bits_of(picture) + [[0] * 128] * 3)
        self.assertEqual(shown.buffer, pages_of(bits_of(picture) + [[0] * 128] * 3))

    def test_narrower_mono_pages_copied_page_by_page(self):
        """A narrower picture goes page by page: LOGO_STRIDE bytes of each of
        its pages at the place of that page in the buffer."""
        picture = random_picture(40, 20, seed=24)
        self.write("picture.bmp", make_source(picture))
        self.assertExported("--color-format=mono", "--mono-layout=pages", "--invert", "picture.bmp", "logo.h")
        shown = LIBRARIES.draw(self, ssd1306(128, 64), ["logo.h"],
                               "surface.clearDisplay();\n"
                               "for (int page = 0; page < (LOGO_HEIGHT + 7) / 8; ++page)\n"
                               "  memcpy(surface.getBuffer() + 10 + page * 128, logo + page * LOGO_STRIDE,"
                               " LOGO_STRIDE);")
        inverted = [[1 - b for b in row] for row in bits_of(picture)] + [[0] * 40] * 4
        want = placed(0, (128, 64), sum(inverted, []), 40, 10, 0)
        self.assertEqual(shown.pixels, want)


if __name__ == "__main__":
    unittest.main()
