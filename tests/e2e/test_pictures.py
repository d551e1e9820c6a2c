"""Every kind of picture that bmp565-export reads, decoded exactly: bitmaps
against the bitmap test suite's reference pictures, PNG against Pillow's
decoding of the same file, JPEG against libjpeg-turbo's own djpeg, GIF and
WebP against Pillow, libwebp's own dwebp and gif2webp, and frames made by
hand. The decoded pixels are seen at 8 bits a channel through picture_dump,
every frame of an animation too, and the program's raw output is checked to
be those pixels packed.

    test_pictures.py [unittest options] --export EXPORT --dump PICTURE_DUMP
        --suite BMPSUITE --djpeg DJPEG --dwebp DWEBP --gif2webp GIF2WEBP --magick MAGICK
        --sanitized 0|1 [--native-export NATIVE] --tool EMULATOR... BMP565

A program that CMake did not find is given as its NAME-NOTFOUND, or empty;
the cases that need it skip.

In a cross build, NATIVE is a bmp565-export built for this computer (the
native preset's): every export that a case checks is then made by it too,
and the two outputs must be the same bytes. Without it those comparisons
are skipped, and a test says so.
"""

import io
import os
import re
import resource
import shutil
import struct
import subprocess
import sys
import threading
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from bmptool import (TOOL, ToolTest, on_windows_build, posix_only, take_option, take_program,  # noqa: E402
                     run_companion)
from picturefiles import (ADAM7, CHANNELS, anmf, chunk, frame_bytes, gif_frame, make_bitmap, make_gif,  # noqa: E402
                          make_png, make_webp_animation, riff_chunk, riff_webp, sample_rows, webp_chunks)
from sharedfiles import needs_shared  # noqa: E402


def found_program(name):
    """A program that CMake looked for: empty where it found none."""
    value = take_option(name, default="", required=False)
    return "" if value.endswith("-NOTFOUND") else value


EXPORT_PROGRAM = take_program("--export")
DUMP_PROGRAM = take_program("--dump")
SUITE = take_option("--suite")
DJPEG = found_program("--djpeg")
DWEBP = found_program("--dwebp")
GIF2WEBP = found_program("--gif2webp")
MAGICK = found_program("--magick")
SANITIZED = take_option("--sanitized", default="0") == "1"
NATIVE_EXPORT = take_program("--native-export", required=False)
# What the note on pixels that are not opaque says of them, for every format but bmp.
NOT_OPAQUE_ADVICE = (b"their stored colour is used; --alpha keeps their alpha, --background=RRGGBB blends them onto a "
                     b"colour")
EMULATOR = TOOL[:-1]

try:
    from PIL import Image
except ImportError:
    Image = None

needs_pillow = unittest.skipIf(Image is None, "Pillow (python3-pil) is not installed")


def native_comparison_missing():
    """Why a cross build's exports are not compared with the native ones; None where they are."""
    if not on_windows_build():
        return "only a cross build's exports are compared with those of the native build"
    if not NATIVE_EXPORT:
        return "no native bmp565-export given (--native-export): the Windows exports are not compared with Linux ones"
    if not os.path.isfile(NATIVE_EXPORT):
        return "the native bmp565-export %s is not built (the native preset builds it)" % NATIVE_EXPORT
    return None


def rgb565_raw(rgba):
    """The raw export of 8-bit RGBA pixels: each value low byte first."""
    values = [(rgba[i] & 0xF8) << 8 | (rgba[i + 1] & 0xFC) << 3 | rgba[i + 2] >> 3 for i in range(0, len(rgba), 4)]
    return struct.pack("<%dH" % len(values), *values)


def pillow_rgba(data):
    with Image.open(io.BytesIO(data)) as picture:
        return picture.size, picture.convert("RGBA").tobytes()


def grey16_expected(rows, trns_value=None):
    """Pillow reads 16-bit grey as 32-bit integers: the high byte is taken here."""
    out = bytearray()
    for row in rows:
        for (v,) in row:
            out += bytes((v >> 8,) * 3 + (0 if v == trns_value else 255,))
    return bytes(out)


# ---- the runs ----------------------------------------------------------------

class PictureTest(ToolTest):
    def run_program(self, program, *args, **kwargs):
        kwargs.setdefault("stdout", subprocess.PIPE)
        completed = run_companion(EMULATOR + [program] + list(args), stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  cwd=self.dir, timeout=120, **kwargs)
        return completed.returncode, completed.stderr.replace(b"\r\n", b"\n")

    def dumped(self, name, *options):
        """What picture_dump writes of the source `name`; or None and the
        reason, with nothing left written."""
        status, err = self.run_program(DUMP_PROGRAM, *options, name, "dump.out")
        if status == 1:
            self.assertFalse(os.path.exists(self.path("dump.out")), name)
            return None, err.decode().strip()
        self.assertEqual((status, err), (0, b""), name)
        data = self.read("dump.out")
        os.remove(self.path("dump.out"))
        return data, None

    def dump(self, name):
        """(width, height), RGBA bytes of the decoded source; or None and the reason."""
        data, reason = self.dumped(name)
        if data is None:
            return None, reason
        head, pixels = data.split(b"\n", 1)
        width, height = map(int, head.split())
        self.assertEqual(len(pixels), 4 * width * height)
        return (width, height), pixels

    def assertDecodes(self, name, data, size, rgba, alpha_only=()):
        """The source decodes to `rgba` (at pixels listed in `alpha_only`
        only the alpha counts), and the program exports those pixels packed."""
        self.write(name, data)
        got_size, got = self.dump(name)
        self.assertEqual(got_size, size, "%s: %s" % (name, got))
        if alpha_only:
            for i in alpha_only:
                got = got[:4 * i] + rgba[4 * i:4 * i + 3] + got[4 * i + 3:]
        self.assertEqual(got, rgba, name)
        status, err = self.run_program(EXPORT_PROGRAM, "--format=raw", name, "out.raw")
        self.assertEqual(status, 0, err)
        self.assertEqual(self.read("out.raw"), rgb565_raw(got), name)
        self.assertSameAsNative(name, status, err, "out.raw")
        opaque = sum(1 for i in range(3, len(got), 4) if got[i] != 255)
        note = b"" if not opaque else b"bmp565-export: %s: %d of %d pixels are not opaque; %s\n" % (
            name.encode(), opaque, size[0] * size[1], NOT_OPAQUE_ADVICE)
        self.assertEqual(err, note)
        os.remove(self.path("out.raw"))

    def assertSameAsNative(self, name, status, err, output, options=()):
        """In a cross build with a native export beside it: the native export
        of `name` to raw values with `options` gives the same status, messages
        and bytes."""
        if native_comparison_missing():
            return
        completed = subprocess.run([NATIVE_EXPORT, "--format=raw", *options, name, "native.raw"],
                                   stdin=subprocess.DEVNULL, capture_output=True, cwd=self.dir, timeout=120)
        self.assertEqual((completed.returncode, completed.stderr), (status, err), name)
        self.assertEqual(self.read("native.raw"), self.read(output), name + ": the native export differs")
        os.remove(self.path("native.raw"))

    def assertRefused(self, name, data, reason, output="out.h"):
        """Exit 1 with the reason (text or pattern), nothing written: no
        output file, nothing on standard output."""
        self.write(name, data)
        with open(self.path("stdout.out"), "wb") as stdout:
            status, err = self.run_program(EXPORT_PROGRAM, name, output, stdout=stdout)
        self.assertEqual(self.read("stdout.out"), b"", name)
        os.remove(self.path("stdout.out"))
        self.assertEqual(status, 1, err)
        line = err.decode(errors="replace")
        prefix = "bmp565-export: %s: " % name
        self.assertTrue(line.startswith(prefix) and line.endswith("\n") and line.count("\n") == 1, line)
        if isinstance(reason, re.Pattern):
            self.assertRegex(line[len(prefix):-1], reason)
        else:
            self.assertEqual(line[len(prefix):-1], reason)
        self.assertFalse(os.path.exists(self.path("out.h")))


# ---- the bitmap test suite -----------------------------------------------------

def suite_references():
    """{"g/pal1.bmp": ["pal1.png"], ...} from the suite's own page."""
    with open(os.path.join(SUITE, "html", "bmpsuite.html"), encoding="utf-8") as f:
        page = f.read()
    found = {}
    for row in re.findall(r"<tr>(.*?)</tr>", page, re.S):
        cells = re.findall(r"<td[^>]*>(.*?)</td>", row, re.S)
        if len(cells) >= 3:
            shown = re.findall(r'src="([^"]+\.(?:png|jpg))"', cells[2])
            found[re.sub(r"<[^>]+>", "", cells[0]).strip()] = [
                name for name in shown if os.path.exists(os.path.join(SUITE, "html", name))]
    return found


# Colour profiles are not applied: this file's profile swaps red and green,
# which its reference shows done.
PROFILE_SWAPS_RED_AND_GREEN = {"rgb24prof2.bmp"}
# Channels of more than 8 bits narrow with rounding; these references were
# narrowed otherwise (a 16-bit PNG seen by its high byte, or 8-bit values
# widened by a rule that rounding does not undo), so they may be one apart.
NARROWED_ELSEWISE = {"rgb32-111110.bmp", "rgb32-7187.bmp", "rgba32-61754.bmp", "rgba32-81284.bmp"}


@needs_shared(os.path.join(SUITE, "g"), "the bitmap test suite is")
class BitmapSuite(PictureTest):
    def files(self, folder):
        return sorted(f for f in os.listdir(os.path.join(SUITE, folder)) if f.endswith(".bmp"))

    def copy_in(self, folder, name):
        shutil.copy(os.path.join(SUITE, folder, name), self.path(name))
        with open(self.path(name), "rb") as f:
            return f.read()

    def matches_a_reference(self, name, size, rgba, references):
        """Where a file leaves pixels undefined the suite gives several
        references: any one may match. Transparent pixels of a reference say
        nothing of colour."""
        if name in PROFILE_SWAPS_RED_AND_GREEN:
            rgba = b"".join(bytes((rgba[i + 1], rgba[i], rgba[i + 2], rgba[i + 3])) for i in range(0, len(rgba), 4))
        slack = 1 if name in NARROWED_ELSEWISE else 0
        for reference in references:
            ref_size, ref = self.reference(reference)
            if ref_size != size:
                continue
            near = all(abs(ours - theirs) <= slack or ref[i - i % 4 + 3] == 0
                       for i, (ours, theirs) in enumerate(zip(rgba, ref)) if i % 4 != 3)
            alpha = all(rgba[i] == ref[i] for i in range(3, len(ref), 4))
            if near and alpha:
                return True
        return False

    def reference(self, name):
        """A PNG reference through Pillow, a JPEG one through libjpeg-turbo's djpeg."""
        path = os.path.join(SUITE, "html", name)
        if name.endswith(".jpg"):
            if not DJPEG:
                self.skipTest("djpeg (libjpeg-turbo-progs) is not installed")
            return read_pnm(subprocess.run([DJPEG, "-pnm", path], capture_output=True, check=True).stdout)
        with open(path, "rb") as f:
            return pillow_rgba(f.read())

    @needs_pillow
    def test_good_and_questionable_files_decode_to_their_references(self):
        references = suite_references()
        for folder in ("g", "q"):
            for name in self.files(folder):
                refs = references.get(folder + "/" + name, [])
                if folder == "q" and not refs:
                    continue
                with self.subTest(folder + "/" + name):
                    data = self.copy_in(folder, name)
                    size, rgba = self.dump(name)
                    if size is None:
                        self.assertEqual(folder, "q", "a good file is refused: " + rgba)
                        self.assertRefused(name, data, re.compile(r"\S"))
                        continue
                    self.assertTrue(self.matches_a_reference(name, size, rgba, refs), "%s matches none of %s" % (name, refs))
                    self.assertDecodes(name, data, size, rgba)

    def test_pictures_inside_bitmaps_decode_as_their_own_decoders_do(self):
        """BI_JPEG: the payload after the headers, as djpeg decodes it (the
        suite holds no reference of its own for it)."""
        if not DJPEG:
            self.skipTest("djpeg (libjpeg-turbo-progs) is not installed")
        data = self.copy_in("q", "rgb24jpeg.bmp")
        offset = struct.unpack("<I", data[10:14])[0]
        self.write("payload.jpg", data[offset:])
        expected = read_pnm(subprocess.run([DJPEG, "-pnm", self.path("payload.jpg")], capture_output=True,
                                           check=True).stdout)
        self.assertDecodes("rgb24jpeg.bmp", data, *expected)

    def test_bad_files_are_refused(self):
        for name in self.files("b"):
            with self.subTest(name):
                data = self.copy_in("b", name)
                self.assertEqual(self.dump(name)[0], None)
                self.assertRefused(name, data, re.compile(r"\S"))

    def test_other_questionable_files_decode_or_say_why_not(self):
        references = suite_references()
        for name in self.files("q"):
            if references.get("q/" + name):
                continue
            with self.subTest(name):
                data = self.copy_in("q", name)
                size, rgba = self.dump(name)
                if size is None:
                    self.assertRefused(name, data, re.compile(r"\S"))
                else:
                    self.assertDecodes(name, data, size, rgba)


# ---- bitmaps of other writers -------------------------------------------------------

def magick_missing():
    """Why ImageMagick cannot write the bitmaps; None where it can."""
    if not MAGICK or not os.path.isfile(MAGICK):
        return "ImageMagick (imagemagick-6.q16: convert-im6.q16) is not installed"
    return None


class OtherWriters(PictureTest):
    def magick(self, *args):
        missing = magick_missing()
        if missing:
            self.skipTest(missing)
        subprocess.run([MAGICK] + list(args), cwd=self.dir, check=True, capture_output=True, timeout=120)

    def test_imagemagick_rle8_decodes_as_its_uncoded_bitmap(self):
        """ImageMagick codes each row of RLE8 up to a multiple of four pixels,
        the last run reaching into the row's padding (it writes RLE8 alone,
        whatever the colours): that run is taken, and what lies past the
        width dropped, so that the picture is that of its uncoded bitmap."""
        for width in (1, 2, 3, 4, 5, 7, 13, 30):
            with self.subTest(width=width):
                height = 3
                pixels = bytes((x * 50 + y * 7 + c * 90) % 256 for y in range(height) for x in range(width)
                               for c in range(3))
                self.write("in.ppm", b"P6 %d %d 255\n" % (width, height) + pixels)
                self.magick("in.ppm", "-colors", "16", "BMP3:plain.bmp")
                self.magick("plain.bmp", "-compress", "RLE", "BMP3:rle.bmp")
                data = self.read("rle.bmp")
                self.assertEqual(struct.unpack("<HI", data[28:34]), (8, 1), "an RLE8 bitmap")
                size, uncoded = self.dump("plain.bmp")
                self.assertEqual(size, (width, height), uncoded)
                self.assertDecodes("rle.bmp", data, size, uncoded)


    @needs_pillow
    def test_libtiffs_fax_codes_decode_as_os2_huffman_1d(self):
        """libtiff's Group 3 one-dimensional codes (through Pillow), the
        modified Huffman codes of OS/2's Huffman 1D bitmaps, of a picture
        whose runs take every terminating and make-up code of both colours:
        as an OS/2 bitmap, its first coded row its bottom one, it decodes to
        the picture that Pillow reads from the TIFF."""
        from PIL import ImageOps, features
        if not features.check("libtiff"):
            self.skipTest("Pillow is built without libtiff")
        width = 6000
        first = list(range(64)) + [64 * k for k in range(1, 41)] + [64 * k + (7 * k) % 64 for k in range(1, 41)]
        second = list(range(63, -1, -1)) + [64 * k + (5 * k) % 64 for k in range(1, 41)] + [64 * k for k in range(40, 0, -1)]
        runs = list(zip(first + [2561, 2700, 5300], second + [2599, 2700, 600]))
        rows, row = [], []
        for zero, one in runs:  # whole pairs of runs to a row, the rest of a row of colour 0
            if len(row) + zero + one > width:
                rows.append(row + [0] * (width - len(row)))
                row = []
            row += [0] * zero + [1] * one
        rows.append(row + [0] * (width - len(row)))
        height = len(rows)
        coded = {0: set(), 1: set()}
        for row in rows:
            colour, x = 0, 0
            while x < width:
                run = 0
                while x < width and row[x] == colour:
                    run, x = run + 1, x + 1
                while run >= 2624:  # as libtiff codes a long run
                    coded[colour].add(2560)
                    run -= 2560
                coded[colour].update([run // 64 * 64, run % 64] if run >= 64 else [run])
                colour ^= 1
        for colour in (0, 1):
            self.assertEqual(coded[colour], set(range(64)) | set(range(64, 2561, 64)), "every code of colour %d" % colour)
        picture = Image.new("1", (width, height))
        picture.putdata([255 if v else 0 for row in rows for v in row])
        picture.save(self.path("fax.tif"), compression="group3")
        with Image.open(self.path("fax.tif")) as tiff:
            self.assertEqual(tiff.info.get("compression"), "group3")
            expected = ImageOps.flip(tiff.convert("RGBA")).tobytes()
        tiff = self.read("fax.tif")
        order = "<" if tiff[:2] == b"II" else ">"
        ifd = struct.unpack(order + "I", tiff[4:8])[0]
        tags = {}
        for i in range(struct.unpack(order + "H", tiff[ifd:ifd + 2])[0]):
            tag, kind, count, value = struct.unpack(order + "HHII", tiff[ifd + 2 + 12 * i:ifd + 14 + 12 * i])
            tags[tag] = (count, value if kind == 4 else value & 0xFFFF if order == "<" else value >> 16)
        self.assertEqual((tags[273][0], tags[262][1]), (1, 1), "one strip, 0 bits black")
        strip = tiff[tags[273][1]:tags[273][1] + tags[279][1]]
        palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
        offset = 14 + 64 + len(palette)
        info = struct.pack("<IiiHHIIiiII", 64, width, height, 1, 1, 3, len(strip), 0, 0, 2, 0) + bytes(24)
        bitmap = b"BM" + struct.pack("<IHHI", offset + len(strip), 0, 0, offset) + info + palette + strip
        self.assertDecodes("fax.bmp", bitmap, (width, height), expected)


# ---- PNG ---------------------------------------------------------------------------

PNG_KINDS = [
    # colour type, bit depth, with tRNS, interlaced
    (0, 1, False, False), (0, 2, False, False), (0, 4, False, True), (0, 8, True, False), (0, 8, False, True),
    (0, 16, False, False), (0, 16, True, True),
    (2, 8, False, False), (2, 8, True, True), (2, 16, False, False), (2, 16, False, True),
    (3, 1, False, False), (3, 2, False, True), (3, 4, True, False), (3, 8, True, True), (3, 8, False, False),
    (4, 8, False, False), (4, 16, False, True),
    (6, 8, False, False), (6, 8, False, True), (6, 16, False, False),
]


def png_of_kind(colour_type, depth, trns, interlaced, width=13, height=11):
    """A PNG of every sample, with a gAMA and an sRGB chunk that are not applied."""
    seed = colour_type * 100 + depth
    palette = None
    top = None
    if colour_type == 3:
        colours = (1 << depth) - (1 if depth > 1 else 0)
        palette = [tuple((37 * i + k * 91) % 256 for k in range(3)) for i in range(colours)]
        top = colours - 1
    rows = sample_rows(width, height, CHANNELS[colour_type], depth, seed, top)
    trns_chunk = None
    if trns and colour_type == 3:
        trns_chunk = bytes((255 - 40 * i) % 256 for i in range(min(len(palette), 5)))
    elif trns:
        value = rows[0][0]
        trns_chunk = b"".join(struct.pack(">H", v) for v in value)
    extra = chunk(b"gAMA", struct.pack(">I", 100000)) + chunk(b"sRGB", b"\0")
    return rows, make_png(rows, colour_type, depth, palette, trns_chunk, interlaced, extra)


@needs_pillow
class Png(PictureTest):
    def test_every_colour_type_and_depth(self):
        for colour_type, depth, trns, interlaced in PNG_KINDS:
            name = "ct%d_%d%s%s.png" % (colour_type, depth, "_trns" if trns else "", "_adam7" if interlaced else "")
            with self.subTest(name):
                rows, data = png_of_kind(colour_type, depth, trns, interlaced)
                if colour_type == 0 and depth == 16:
                    expected = grey16_expected(rows, rows[0][0][0] if trns else None)
                elif colour_type == 2 and depth == 16 and trns:
                    self.fail("no oracle for 16-bit RGB with tRNS")
                else:
                    expected = pillow_rgba(data)[1]
                self.assertDecodes(name, data, (13, 11), expected)

    def test_a_photo_sized_picture_from_pillow(self):
        picture = Image.frombytes("RGB", (301, 203), bytes((i * 7 + i // 301) % 256 for i in range(301 * 203 * 3)))
        out = io.BytesIO()
        picture.save(out, "PNG", optimize=True)
        self.assertDecodes("photo.png", out.getvalue(), (301, 203), picture.convert("RGBA").tobytes())

    def test_a_translucent_png_is_blended_onto_the_background_wherever_it_goes(self):
        """--background blends only a picture held whole: a PNG with alpha,
        which would otherwise be decoded row by row into a file, is decoded
        whole for it, quantised or not, as it is for standard output."""
        size = (13, 7)
        rgba = bytes((i * 37 + i // 5) % 256 for i in range(size[0] * size[1] * 4))
        out = io.BytesIO()
        Image.frombytes("RGBA", size, rgba).save(out, "PNG")
        self.write("translucent.png", out.getvalue())
        background = (0x10, 0x80, 0xF0)
        blended = bytearray()
        for i in range(0, len(rgba), 4):
            alpha = rgba[i + 3]
            blended += bytes((rgba[i + c] * alpha + background[c] * (255 - alpha) + 127) // 255 for c in range(3))
            blended.append(255)
        for options in ((), ("--quantize=round",)):
            with self.subTest(options=options):
                args = ("--format=raw", "--background=1080f0") + options + ("translucent.png",)
                self.assertEqual(self.run_program(EXPORT_PROGRAM, *args, "file.raw"), (0, b""))
                with open(self.path("whole.raw"), "wb") as whole:
                    self.assertEqual(self.run_program(EXPORT_PROGRAM, *args, "-", stdout=whole), (0, b""))
                self.assertEqual(self.read("file.raw"), self.read("whole.raw"))
                if not options:
                    self.assertEqual(self.read("file.raw"), rgb565_raw(bytes(blended)))

    def test_damaged_pngs_are_refused(self):
        """RGBA is decoded whole before anything is written; opaque RGB into
        a file row by row as it is written, and whole for standard output.
        What follows the pixels counts too: the last IDAT's CRC and IEND."""
        for colour_type in (6, 2):
            rows, good = png_of_kind(colour_type, 8, False, False)
            idat = good.index(b"IDAT")
            length = struct.unpack(">I", good[idat - 4:idat])[0]
            stream = bytearray(good[idat + 4:idat + 4 + length])
            stream[-1] ^= 0x55  # within the zlib stream's Adler-32, after the last pixel
            idat_end = idat + 4 + length  # its CRC
            cases = [
                ("cut.png", good[:idat + 20]),
                ("cut_late.png", good[:idat + length]),
                ("crc.png", good[:idat + 10] + bytes((good[idat + 10] ^ 0x55,)) + good[idat + 11:]),
                ("adler.png", good[:idat - 4] + chunk(b"IDAT", bytes(stream)) + chunk(b"IEND", b"")),
                ("signature_only.png", good[:8]),
                ("bad_depth.png", good[:24] + b"\x03" + good[25:]),
                ("idat_crc_1.png", good[:idat_end] + struct.pack(">I", 1) + good[idat_end + 4:]),
                ("iend_crc.png", good[:-1] + bytes((good[-1] ^ 1,))),
                ("cut_in_idat_crc.png", good[:idat_end + 2]),
                ("no_iend.png", good[:-12]),
                ("cut_in_iend.png", good[:-6]),
                ("cut_in_iend_crc.png", good[:-2]),
            ]
            for name, data in cases:
                for output in ("out.h", "-"):
                    with self.subTest(name, colour_type=colour_type, output=output):
                        self.assertRefused(name, data, re.compile(r"^PNG: "), output)

    @posix_only("the FIFO is made with mkfifo")
    def test_a_damaged_opaque_png_writes_nothing_into_a_fifo(self):
        """An output that is not published once complete gets the picture
        decoded whole first: 1000 x 400 RGB pixels (800 KB of values, more
        than one block of output) whose stream ends at its last rows, or
        whose last IDAT's CRC or IEND, after every pixel, is damaged."""
        width, height = 1000, 400
        scanlines = b"".join(b"\0" + bytes((x * 7 + y) % 256 for x in range(3 * width)) for y in range(height))
        head = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
        idat = zlib.compress(scanlines, 1)
        whole = chunk(b"IDAT", idat)
        cases = [
            ("cut.png", head + chunk(b"IDAT", idat[:len(idat) * 9 // 10]) + chunk(b"IEND", b""), b"PNG: "),
            ("idat_crc.png", head + whole[:-4] + struct.pack(">I", 1) + chunk(b"IEND", b""),
             b"PNG: invalid chunk checksum\n"),
            ("cut_in_iend.png", head + whole + chunk(b"IEND", b"")[:-2], b"PNG: end of stream\n"),
        ]
        os.mkfifo(self.path("out.fifo"))
        for name, data, reason in cases:
            with self.subTest(name):
                self.write(name, data)
                received = []
                reader = threading.Thread(target=lambda: received.append(open(self.path("out.fifo"), "rb").read()))
                reader.start()
                status, err = self.run_program(EXPORT_PROGRAM, "--format=raw", name, "out.fifo")
                if reader.is_alive():  # the export failed before it opened the FIFO: end the reader's wait
                    open(self.path("out.fifo"), "wb").close()
                reader.join()
                self.assertEqual(status, 1, err)
                self.assertTrue(err.startswith(b"bmp565-export: %s: %s" % (name.encode(), reason)), err)
                self.assertEqual(received, [b""])

    def test_a_palette_index_beyond_the_palette_is_refused_with_its_place(self):
        """Of 1 to 8 bits, interlaced or not, into a file (row by row) and
        to standard output (decoded whole)."""
        for depth, interlaced in ((8, False), (8, True), (4, False), (2, True), (1, False)):
            colours = max(1, (1 << depth) - 3)
            palette = [(i, 20, 30) for i in range(colours)]
            rows = [[((x + y) % colours,) for x in range(13)] for y in range(11)]
            rows[7][9] = (colours,)
            data = make_png(rows, 3, depth, palette, interlaced=interlaced)
            for output in ("out.h", "-"):
                with self.subTest(depth=depth, interlaced=interlaced, output=output):
                    self.assertRefused("indexed.png", data, "its pixel at column 9, row 7 from the top takes colour "
                                                            "%d of a palette of %d" % (colours, colours), output)

    def test_a_trns_chunk_longer_than_the_palette_gives_its_colours_their_alphas(self):
        """As Pillow reads it: the alphas of the colours there are."""
        for depth, interlaced in ((8, False), (4, True)):
            with self.subTest(depth=depth, interlaced=interlaced):
                palette = [(40 * i, 255 - 30 * i, 7 * i) for i in range(6)]
                rows = [[((x * 3 + y) % 6,) for x in range(13)] for y in range(11)]
                data = make_png(rows, 3, depth, palette, bytes((0, 60, 120, 180, 240, 250, 9, 9, 9)), interlaced)
                expected = pillow_rgba(data)[1]
                self.assertEqual(sorted(set(expected[3::4])), [0, 60, 120, 180, 240, 250])
                self.assertDecodes("alphas.png", data, (13, 11), expected)

    def test_a_palette_chunk_of_a_wrong_length_is_refused_in_words(self):
        rows = [[(i % 16,) for i in range(5)]]
        cases = [
            (make_png(rows, 3, 4, [(i, i, i) for i in range(17)]),
             "its palette (PLTE) holds 17 colours, more than its 4-bit indices reach (16)"),
            (make_png(rows, 3, 8, [(i % 256, 0, 0) for i in range(257)]),
             "its palette (PLTE) holds 257 colours, more than the 256 a palette may hold"),
        ]
        for data, reason in cases:
            for output in ("out.h", "-"):
                with self.subTest(reason, output=output):
                    self.assertRefused("palette.png", data, reason, output)

    def test_pictures_beyond_the_limit_are_refused_before_decoding(self):
        ihdr = struct.pack(">IIBBBBB", 16385, 16385, 1, 0, 0, 0, 0)
        data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IEND", b"")
        self.assertRefused("huge.png", data, "its 16385 x 16385 pixels are more than the 268435456 (2^28) that are "
                                             "held in memory")

    @posix_only("address-space limits are set with setrlimit")
    @unittest.skipIf(SANITIZED, "the sanitizers reserve more address space than the limit leaves")
    def test_memory_that_cannot_be_had(self):
        """Under 256 MiB of address space, a picture of 1 GiB at four bytes a
        pixel (1-bit grey with tRNS): decoded whole for standard output, and
        into a file, where it is interlaced, its even rows (512 MB) held
        before its first row is written."""
        width = height = 16000
        ihdr = lambda interlaced: struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, interlaced)
        passes = ADAM7
        plain = zlib.compress((b"\0" + b"\0" * (width // 8)) * height, 9)
        adam7 = zlib.compressobj(9)
        interlaced = b""
        for x0, y0, dx, dy in passes:
            columns, rows = (width - x0 + dx - 1) // dx, (height - y0 + dy - 1) // dy
            interlaced += adam7.compress((b"\0" + bytes((columns + 7) // 8)) * rows)
        interlaced += adam7.flush()
        for output, flag, idat in (("-", 0, plain), ("out.h", 1, interlaced)):
            with self.subTest(output=output, interlaced=flag):
                data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr(flag)) + chunk(b"tRNS", b"\0\1") +
                        chunk(b"IDAT", idat) + chunk(b"IEND", b""))
                self.write("big.png", data)

                def limit():
                    resource.setrlimit(resource.RLIMIT_AS, (256 << 20, 256 << 20))
                status, err = self.run_program(EXPORT_PROGRAM, "big.png", output, preexec_fn=limit)
                self.assertEqual((status, err), (1, b"bmp565-export: big.png: memory exhausted\n"))
                self.assertEqual(sorted(os.listdir(self.dir)), ["big.png"])

    @posix_only("address-space limits are set with setrlimit")
    @unittest.skipIf(SANITIZED, "the sanitizers reserve more address space than the limit leaves")
    def test_memory_that_libspng_cannot_have(self):
        """Under 48 MiB of address space, a colour profile (iCCP) that
        inflates to 60 MiB, which libspng holds: memory exhausted, in the
        words of every other failed allocation, whichever way the rows come."""
        profile = zlib.compress(bytes(60 << 20), 9)
        self.write("icc.png", make_png([[(1, 2, 3)] * 2], 2, 8, extra=chunk(b"iCCP", b"icc\0\0" + profile)))

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (48 << 20, 48 << 20))
        for output in ("out.raw", "-"):
            with self.subTest(output=output):
                status, err = self.run_program(EXPORT_PROGRAM, "--format=raw", "icc.png", output, preexec_fn=limit)
                self.assertEqual((status, err), (1, b"bmp565-export: icc.png: memory exhausted\n"))
                self.assertEqual(sorted(os.listdir(self.dir)), ["icc.png"])

    @posix_only("address-space limits are set with setrlimit")
    @unittest.skipIf(SANITIZED, "the sanitizers reserve more address space than the limit leaves")
    def test_a_png_is_exported_without_its_whole_picture(self):
        """Under 32 MiB of address space, a 4000 x 3000 picture of black and
        white stripes, 48 MB decoded whole: exported row by row, opaque or
        with its black transparent (tRNS), the note counted as the rows come."""
        width, height = 4000, 3000
        white = [(y // 5) % 2 == 1 for y in range(height)]
        raw = zlib.compress(b"".join(b"\0" + (b"\xff" if w else b"\0") * (width // 8) for w in white), 9)
        ihdr = struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0)
        black = width * white.count(False)
        for trns, note in ((b"", b""), (chunk(b"tRNS", b"\0\0"), b"bmp565-export: stripes.png: %d of %d pixels are not "
                                                                    b"opaque; their stored colour is used; --alpha keeps "
                                                                    b"their alpha, --background=RRGGBB blends them onto a "
                                                                    b"colour\n" % (black, width * height))):
            with self.subTest(trns=bool(trns)):
                self.write("stripes.png", b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + trns + chunk(b"IDAT", raw) +
                           chunk(b"IEND", b""))

                def limit():
                    resource.setrlimit(resource.RLIMIT_AS, (32 << 20, 32 << 20))
                status, err = self.run_program(EXPORT_PROGRAM, "--format=raw", "stripes.png", "stripes.raw",
                                               preexec_fn=limit)
                self.assertEqual((status, err), (0, note))
                self.assertEqual(self.read("stripes.raw"), b"".join((b"\xff" if w else b"\0") * (2 * width) for w in white))

    def test_the_note_on_pixels_that_are_not_opaque(self):
        rows = [[(200, 100, 50, 255), (10, 20, 30, 0)], [(1, 2, 3, 128), (250, 251, 252, 255)]]
        data = make_png(rows, 6, 8)
        self.write("icon.png", data)
        status, err = self.run_program(EXPORT_PROGRAM, "--format=raw", "icon.png", "icon.raw")
        self.assertEqual((status, err), (0, b"bmp565-export: icon.png: 2 of 4 pixels are not opaque; %s\n"
                                            % NOT_OPAQUE_ADVICE))
        self.assertEqual(self.read("icon.raw"), rgb565_raw(bytes(c for row in rows for p in row for c in p)))


# ---- JPEG --------------------------------------------------------------------------

def read_pnm(data):
    """A binary PPM or PGM as RGBA."""
    match = re.match(rb"(P[56])\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    kind, width, height = match.group(1), int(match.group(2)), int(match.group(3))
    pixels = data[match.end():]
    out = bytearray()
    step = 3 if kind == b"P6" else 1
    for i in range(0, width * height * step, step):
        out += (pixels[i:i + 3] if step == 3 else pixels[i:i + 1] * 3) + b"\xff"
    return (width, height), bytes(out)


def jpeg_of(mode, **options):
    size = (61, 37)
    picture = Image.frombytes("RGB", size, bytes((i * 13 + (i // 183) * 5) % 256 for i in range(size[0] * size[1] * 3)))
    out = io.BytesIO()
    picture.convert(mode).save(out, "JPEG", **options)
    return out.getvalue()


JPEG_KINDS = [
    ("baseline_420.jpg", "RGB", dict(quality=85, subsampling=2)),
    ("baseline_422.jpg", "RGB", dict(quality=90, subsampling=1)),
    ("baseline_444.jpg", "RGB", dict(quality=95, subsampling=0)),
    ("progressive.jpg", "RGB", dict(quality=80, progressive=True)),
    ("grey.jpg", "L", dict(quality=90)),
    ("grey_progressive.jpg", "L", dict(quality=70, progressive=True)),
]


# Samplings that only libjpeg-turbo's own encoder writes: each component's
# factors as cjpeg's -sample takes them, the luma's first.
CJPEG_SAMPLINGS = ["3x1", "1x3", "3x2", "2x3", "4x2", "2x4", "2x1,1x2,1x1", "1x1,2x2,1x1", "2x2,1x2,2x1"]


@needs_pillow
class Jpeg(PictureTest):
    def djpeg(self, name):
        if not DJPEG:
            self.skipTest("djpeg (libjpeg-turbo-progs) is not installed")
        return read_pnm(subprocess.run([DJPEG, "-pnm", self.path(name)], capture_output=True, check=True).stdout)

    def cjpeg(self, *options):
        """A JPEG of the sample picture from libjpeg-turbo's cjpeg, beside djpeg."""
        cjpeg = os.path.join(os.path.dirname(DJPEG), "cjpeg") if DJPEG else ""
        if not os.path.isfile(cjpeg):
            self.skipTest("cjpeg (libjpeg-turbo-progs) is not installed")
        picture = Image.open(io.BytesIO(jpeg_of("RGB", quality=100, subsampling=0))).convert("RGB")
        ppm = b"P6 %d %d 255\n" % picture.size + picture.tobytes()
        return subprocess.run([cjpeg] + list(options), input=ppm, capture_output=True, check=True).stdout

    def test_every_sampling_against_libjpeg_turbo_itself(self):
        for sampling in CJPEG_SAMPLINGS:
            with self.subTest(sampling):
                name = "sampled_%s.jpg" % sampling.replace(",", "_")
                data = self.cjpeg("-sample", sampling)
                self.write(name, data)
                size, expected = self.djpeg(name)
                self.assertDecodes(name, data, size, expected)

    def test_cmyk_and_damaged_jpegs_are_refused(self):
        good = jpeg_of("RGB", quality=85)
        scan = good.index(b"\xff\xda")
        cases = [
            ("cmyk.jpg", jpeg_of("CMYK", quality=90),
             re.compile(r"^it is a (CMYK|YCCK \(CMYK\)) JPEG; only greyscale and YCbCr \(or RGB\) JPEGs are taken$")),
            ("cut.jpg", good[:scan + 200], re.compile(r"^JPEG: ")),
            ("damaged.jpg", good[:scan + 100] + b"\xff\xd0" * 8 + good[scan + 116:], re.compile(r"^JPEG: ")),
            ("header_only.jpg", good[:scan], re.compile(r"^JPEG: ")),
            ("start_only.jpg", good[:3], re.compile(r"^JPEG: ")),
        ]
        for name, data, reason in cases:
            for output in ("out.h", "-"):
                with self.subTest(name, output=output):
                    self.assertRefused(name, data, reason, output)

    def test_a_jpeg_damaged_midway_leaves_an_earlier_output_as_it_was(self):
        """Its rows are decoded as they are written into a file published
        once complete: the rows before the damage go nowhere."""
        good = jpeg_of("RGB", quality=85)
        scan = good.index(b"\xff\xda")
        self.write("cut.jpg", good[:(scan + len(good)) // 2])
        self.write("out.raw", b"earlier")
        status, err = self.run_program(EXPORT_PROGRAM, "--format=raw", "cut.jpg", "out.raw")
        self.assertEqual((status, err), (1, b"bmp565-export: cut.jpg: JPEG: Premature end of JPEG file\n"))
        self.assertEqual(self.read("out.raw"), b"earlier")
        self.assertEqual(sorted(os.listdir(self.dir)), ["cut.jpg", "out.raw"])

    @posix_only("the FIFO is made with mkfifo")
    def test_a_damaged_jpeg_writes_nothing_into_a_fifo(self):
        """An output that is not published once complete gets the picture
        decoded whole first, as a PNG's: 1000 x 400 pixels (800 KB of
        values, more than one block of output) whose data ends at its last
        rows."""
        picture = Image.frombytes("RGB", (1000, 400), bytes((i * 7 + i // 3000) % 256 for i in range(1000 * 400 * 3)))
        out = io.BytesIO()
        picture.save(out, "JPEG", quality=90)
        good = out.getvalue()
        self.write("cut.jpg", good[:len(good) * 9 // 10])
        os.mkfifo(self.path("out.fifo"))
        received = []

        def receive():
            with open(self.path("out.fifo"), "rb") as fifo:
                received.append(fifo.read())
        reader = threading.Thread(target=receive)
        reader.start()
        status, err = self.run_program(EXPORT_PROGRAM, "--format=raw", "cut.jpg", "out.fifo")
        if reader.is_alive():  # the export failed before it opened the FIFO: end the reader's wait
            open(self.path("out.fifo"), "wb").close()
        reader.join()
        self.assertEqual((status, err), (1, b"bmp565-export: cut.jpg: JPEG: Premature end of JPEG file\n"))
        self.assertEqual(received, [b""])

    @posix_only("address-space limits are set with setrlimit")
    @unittest.skipIf(SANITIZED, "the sanitizers reserve more address space than the limit leaves")
    def test_a_jpeg_is_exported_without_its_whole_picture(self):
        """Under 32 MiB of address space, a 4000 x 3000 photo of stripes, 48 MB
        decoded whole: exported row by row, as its whole picture is into
        standard output."""
        stripes = b"".join((b"\xf0\x80\x10" if (y // 5) % 2 else b"\x10\x40\xe0") * 4000 for y in range(3000))
        out = io.BytesIO()
        Image.frombytes("RGB", (4000, 3000), stripes).save(out, "JPEG", quality=80)
        self.write("stripes.jpg", out.getvalue())

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (32 << 20, 32 << 20))
        status, err = self.run_program(EXPORT_PROGRAM, "--format=raw", "stripes.jpg", "stripes.raw", preexec_fn=limit)
        self.assertEqual((status, err), (0, b""))
        with open(self.path("whole.raw"), "wb") as whole:
            status, err = self.run_program(EXPORT_PROGRAM, "--format=raw", "stripes.jpg", "-", stdout=whole)
        self.assertEqual((status, err), (0, b""))
        self.assertEqual(self.read("stripes.raw"), self.read("whole.raw"))

    def test_pictures_beyond_the_limit_are_refused_before_decoding(self):
        good = jpeg_of("RGB", quality=85)
        sof = good.index(b"\xff\xc0")
        data = good[:sof + 5] + struct.pack(">HH", 65000, 65000) + good[sof + 9:]
        self.assertRefused("huge.jpg", data, "its 65000 x 65000 pixels are more than the 268435456 (2^28) that are "
                                             "held in memory")

    def test_a_progressive_jpeg_whose_coefficients_pass_the_limit_is_refused_before_decoding(self):
        """16000 x 16000 pixels at 4:4:4 in a file of a few KiB: 1 GiB of
        picture and 1.5 GB of coefficients, more than 2 GiB of address space
        (where it can be limited) holds, so that taking them would fail."""
        good = jpeg_of("RGB", quality=80, progressive=True, subsampling=0)
        sof = good.index(b"\xff\xc2")
        data = good[:sof + 5] + struct.pack(">HH", 16000, 16000) + good[sof + 9:]
        self.write("vast.jpg", data)

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
        limited = dict(preexec_fn=limit) if os.name == "posix" and not on_windows_build() and not SANITIZED else {}
        status, err = self.run_program(EXPORT_PROGRAM, "vast.jpg", "out.h", **limited)
        self.assertEqual((status, err), (1, b"bmp565-export: vast.jpg: its decoding would hold more than 1 GiB beside "
                                            b"the picture: a progressive or multi-scan JPEG keeps the coefficients of "
                                            b"the whole picture\n"))
        self.assertEqual(sorted(os.listdir(self.dir)), ["vast.jpg"])


# ---- Exif orientation ------------------------------------------------------------

ORIENTED_SIZE = (13, 6)


def oriented(kind, orientation):
    """A 13 x 6 picture of pixels each its own, as a JPEG whose APP1 Exif or a
    PNG whose eXIf chunk gives `orientation`, as Pillow writes them."""
    width, height = ORIENTED_SIZE
    picture = Image.frombytes("RGB", ORIENTED_SIZE, bytes(
        (x * 19 + 10, y * 40 + 5, 250 - x * 9 - y * 15)[c] for y in range(height) for x in range(width)
        for c in range(3)))
    exif = Image.Exif()
    exif[0x0112] = orientation
    out = io.BytesIO()
    if kind == "jpg":
        picture.save(out, "JPEG", quality=95, subsampling=0, exif=exif.tobytes())
    else:
        picture.save(out, "PNG", exif=exif.tobytes())
    return out.getvalue()


@needs_pillow
class ExifOrientation(PictureTest):
    """A photo is exported as viewers show it: Pillow's ImageOps.exif_transpose
    is the reference."""

    def shown(self, data, *steps):
        from PIL import ImageOps
        with Image.open(io.BytesIO(data)) as picture:
            shown = ImageOps.exif_transpose(picture)
            for step in steps:
                shown = shown.transpose(step)
            return shown.size, shown.convert("RGBA").tobytes()

    def export(self, *args):
        status, err = self.run_program(EXPORT_PROGRAM, *args)
        self.assertEqual((status, err), (0, b""), args)

    def test_every_orientation_as_a_viewer_shows_it(self):
        for kind in ("jpg", "png"):
            for orientation in range(1, 9):
                with self.subTest(kind, orientation=orientation):
                    name = "o%d.%s" % (orientation, kind)
                    data = oriented(kind, orientation)
                    self.write(name, data)
                    (width, height), rgba = self.shown(data)
                    self.export("--format=raw", name, "shown.raw")
                    self.assertEqual(self.read("shown.raw"), rgb565_raw(rgba))
                    self.assertSameAsNative(name, 0, b"", "shown.raw")
                    # Into standard output the picture is decoded whole.
                    with open(self.path("whole.raw"), "wb") as whole:
                        status, err = self.run_program(EXPORT_PROGRAM, "--format=raw", name, "-", stdout=whole)
                    self.assertEqual((status, err), (0, b""))
                    self.assertEqual(self.read("whole.raw"), rgb565_raw(rgba))
                    self.export(name, "shown.h")
                    header = self.read("shown.h").decode()
                    self.assertIn("#define SHOWN_WIDTH %d\n#define SHOWN_HEIGHT %d\n" % (width, height), header)
                    self.export("--format=raw", "--orientation=stored", name, "stored.raw")
                    self.assertEqual(self.read("stored.raw"), rgb565_raw(pillow_rgba(data)[1]))
                    self.assertEqual(pillow_rgba(data)[0], ORIENTED_SIZE)

    def test_the_other_steps_work_on_the_picture_as_shown(self):
        cases = [
            (6, ["--rotate=90"], [Image.Transpose.ROTATE_270]),
            (5, ["--flip=horizontal"], [Image.Transpose.FLIP_LEFT_RIGHT]),
            (2, ["--rotate=270", "--flip=vertical"], [Image.Transpose.ROTATE_90, Image.Transpose.FLIP_TOP_BOTTOM]),
        ]
        for kind in ("jpg", "png"):
            for orientation, options, steps in cases:
                with self.subTest(kind, orientation=orientation, options=options):
                    name = "o%d.%s" % (orientation, kind)
                    data = oriented(kind, orientation)
                    self.write(name, data)
                    self.export("--format=raw", *options, name, "out.raw")
                    self.assertEqual(self.read("out.raw"), rgb565_raw(self.shown(data, *steps)[1]))


# ---- GIF and WebP ------------------------------------------------------------------

# Frames drawn in letters, a row a string: each letter a colour, "." transparent.
COLOURS = {"R": (255, 0, 0, 255), "G": (0, 255, 0, 255), "B": (0, 0, 255, 255), "W": (255, 255, 255, 255),
           "K": (0, 0, 0, 255), ".": (0, 0, 0, 0)}
# The global palette of the GIFs made here: R, G, B, W at indices 0 to 3.
PALETTE = [COLOURS[c][:3] for c in "RGBW"]


def shown(*rows):
    return b"".join(bytes(COLOURS[c]) for row in rows for c in row)


def indices(*rows):
    return ["RGBW".index(c) for row in rows for c in row]


def letters(rgba, width):
    """A frame in letters, "?" for a colour of none: for messages."""
    names = {value: name for name, value in COLOURS.items()}
    pixels = [names.get(tuple(rgba[i:i + 4]), "?") for i in range(0, len(rgba), 4)]
    return "/".join("".join(pixels[i:i + width]) for i in range(0, len(pixels), width))


def pillow_frames(path):
    """Each frame of an animation as Pillow composes it, with its duration
    (read once the frame is loaded: Pillow 9.4 gives the one before until
    then) and the loop count; (False, 0) where the file stores none."""
    with Image.open(path) as picture:
        frames = []
        for index in range(getattr(picture, "n_frames", 1)):
            picture.seek(index)
            rgba = picture.convert("RGBA").tobytes()
            frames.append((picture.info.get("duration", 0), rgba))
        loop = picture.info.get("loop")
    return frames, (loop is not None, loop or 0)


class FramesTest(PictureTest):
    def dump_frames(self, name):
        """((width, height), [(delay, rgba)...], (stored, loops)) of every
        frame; or None and the reason, with nothing left written."""
        data, reason = self.dumped(name, "--frames")
        if data is None:
            return None, reason
        head, rest = data.split(b"\n", 1)
        width, height = map(int, head.split())
        frames = []
        while not rest.startswith(b"loops "):
            delay, rest = rest.split(b"\n", 1)
            frames.append((int(delay), rest[:4 * width * height]))
            rest = rest[4 * width * height:]
        stored, count = map(int, rest.split()[1:])
        return ((width, height), frames, (stored == 1, count)), None

    def assertFrames(self, name, data, size, frames, loops=None):
        """Every frame of `data` is one of `frames` [(delay, rgba)...], in
        their order; and the loop count (stored, count), where given."""
        self.write(name, data)
        got, reason = self.dump_frames(name)
        self.assertIsNotNone(got, "%s: %s" % (name, reason))
        self.assertEqual(got[0], size, name)
        self.assertEqual([delay for delay, _ in got[1]], [delay for delay, _ in frames], name)
        for number, ((_, ours), (_, theirs)) in enumerate(zip(got[1], frames), 1):
            self.assertEqual(ours, theirs, "%s, frame %d: %s, not %s" % (name, number, letters(ours, size[0]),
                                                                          letters(theirs, size[0])))
        if loops is not None:
            self.assertEqual(got[2], loops, name)
        return got

    def assertFramesRefused(self, name, data, reason):
        """picture_dump --frames refuses `data` with `reason` (text or pattern)."""
        self.write(name, data)
        got, said = self.dump_frames(name)
        self.assertIsNone(got, name)
        if isinstance(reason, re.Pattern):
            self.assertRegex(said, reason, name)
        else:
            self.assertEqual(said, reason, name)

    def assertFramesLikePillow(self, name, data):
        self.write(name, data)
        frames, loops = pillow_frames(self.path(name))
        with Image.open(self.path(name)) as picture:
            size = picture.size
        return self.assertFrames(name, data, size, frames, loops)


def three_frames(second, **second_control):
    """A 3 x 2 screen: all red, then `second` at (1, 0), then blue at (0, 0)."""
    return make_gif(3, 2, [gif_frame((0, 0, 3, 2), indices("RRR", "RRR"), delay=10),
                           gif_frame((1, 0, 2, 2), indices(*second), delay=20, **second_control),
                           gif_frame((0, 0, 1, 1), indices("B"), delay=30)], palette=PALETTE)


class GifComposition(FramesTest):
    """Frames made by hand, each composed as browsers show it."""

    def test_each_disposal_method(self):
        """0 and 1 leave the frame, 2 clears its rectangle to transparent, 3
        puts back what was under it, 4 counts as 3 and 5 to 7 as none."""
        for method, third in ((0, ("BGG", "RGG")), (1, ("BGG", "RGG")), (2, ("B..", "R..")), (3, ("BRR", "RRR")),
                              (4, ("BRR", "RRR")), (5, ("BGG", "RGG")), (7, ("BGG", "RGG"))):
            with self.subTest(disposal=method):
                self.assertFrames("disposal%d.gif" % method, three_frames(("GG", "GG"), disposal=method), (3, 2),
                                  [(100, shown("RRR", "RRR")), (200, shown("RGG", "RGG")), (300, shown(*third))])

    def test_previous_and_background_after_frames_that_leave_the_screen_uncovered(self):
        """The screen is transparent before the first frame: that is what
        "previous" puts back after it. "Previous" frames in a row each put
        back what was under them."""
        cases = {
            "first_previous.gif": ([gif_frame((0, 0, 2, 1), indices("RR"), disposal=3),
                                    gif_frame((2, 1, 1, 1), indices("G"))],
                                   [shown("RR.", "..."), shown("...", "..G")]),
            "first_background.gif": ([gif_frame((0, 0, 2, 1), indices("RR"), disposal=2),
                                      gif_frame((1, 1, 1, 1), indices("G"))],
                                     [shown("RR.", "..."), shown("...", ".G.")]),
            "previous_in_a_row.gif": ([gif_frame((0, 0, 3, 2), indices("RRR", "RRR")),
                                       gif_frame((0, 0, 1, 1), indices("G"), disposal=3),
                                       gif_frame((1, 0, 1, 1), indices("B"), disposal=3),
                                       gif_frame((2, 1, 1, 1), indices("W"))],
                                      [shown("RRR", "RRR"), shown("GRR", "RRR"), shown("RBR", "RRR"),
                                       shown("RRR", "RRW")]),
        }
        for name, (frames, expected) in cases.items():
            with self.subTest(name):
                self.assertFrames(name, make_gif(3, 2, frames, palette=PALETTE), (3, 2),
                                  [(100, rgba) for rgba in expected])

    def test_transparent_index_local_palette_and_indices_past_the_table(self):
        """The second frame's own palette is black and white, its index 1 is
        transparent, and its indices 2 and 3 are past its table: those three
        leave the red below. The third frame takes the global palette again."""
        data = make_gif(3, 2, [gif_frame((0, 0, 3, 2), indices("RRR", "RRR")),
                               gif_frame((0, 0, 3, 2), [0, 1, 2, 3, 1, 0], palette=[(0, 0, 0), (255, 255, 255)],
                                         transparent=1),
                               gif_frame((0, 0, 1, 1), indices("B"), transparent=3)], palette=PALETTE)
        self.assertFrames("local.gif", data, (3, 2),
                          [(100, shown("RRR", "RRR")), (100, shown("KRR", "RRK")), (100, shown("BRR", "RRK"))])

    def test_interlaced_frames_put_each_row_in_its_place(self):
        for height in (1, 2, 3, 4, 5, 7, 8, 9, 10, 17):
            with self.subTest(height=height):
                rows = ["RGBW"[(y * 3) % 4] * 2 for y in range(height)]
                data = make_gif(2, height, [gif_frame((0, 0, 2, height), indices(*rows), interlaced=True)],
                                palette=PALETTE)
                self.assertFrames("interlaced%d.gif" % height, data, (2, height), [(100, shown(*rows))])

    def test_delays_as_browsers_show_them(self):
        """Stored hundredths times 10 ms, but 0 and 1, shown for 100 ms, as a
        frame without a graphic control block is."""
        frames = [gif_frame((0, 0, 1, 1), indices("R"), delay=delay) for delay in (0, 1, 2, 10, 65535)]
        frames.append(gif_frame((0, 0, 1, 1), indices("G"), control=False))
        got = self.assertFrames("delays.gif", make_gif(1, 1, frames, palette=PALETTE), (1, 1),
                                [(delay, shown("R")) for delay in (100, 100, 20, 100, 655350)] + [(100, shown("G"))])
        self.assertEqual(got[2], (False, 0))

    def test_loop_counts_as_stored(self):
        one = gif_frame((0, 0, 1, 1), indices("R"))
        animexts = b"!\xff\x0bANIMEXTS1.0\x03\x01\x02\x00\x00"
        later = make_gif(1, 1, [one], palette=PALETTE, trailer=False) + b"!\xff\x0bNETSCAPE2.0\x03\x01\x07\x00\x00"
        later += frame_bytes(one, PALETTE) + b";"
        cases = [("none.gif", make_gif(1, 1, [one], palette=PALETTE), (False, 0)),
                 ("forever.gif", make_gif(1, 1, [one], palette=PALETTE, loops=0), (True, 0)),
                 ("five.gif", make_gif(1, 1, [one], palette=PALETTE, loops=5), (True, 5)),
                 ("most.gif", make_gif(1, 1, [one], palette=PALETTE, loops=65535), (True, 65535)),
                 ("animexts.gif", make_gif(1, 1, [one], palette=PALETTE, extensions=animexts), (True, 2)),
                 ("later.gif", later, (True, 7))]
        for name, data, loops in cases:
            with self.subTest(name):
                frames = [(100, shown("R"))] * (2 if name == "later.gif" else 1)
                self.assertFrames(name, data, (1, 1), frames, loops)

    def test_a_gif_alone_is_its_first_frame_as_shown(self):
        """Exported without its frames: the first one, over the transparent
        screen; the frames after it are not read, a damaged one neither."""
        first = gif_frame((1, 0, 2, 1), indices("GB"))
        damaged = gif_frame((0, 0, 3, 1), codes=[4, 0, 7, 5], code_size=2)
        for name, frames in (("one.gif", [first]), ("two.gif", [first, gif_frame((0, 0, 1, 1), indices("W"))]),
                             ("damaged_second.gif", [first, damaged])):
            with self.subTest(name):
                self.assertDecodes(name, make_gif(3, 2, frames, palette=PALETTE), (3, 2), shown(".GB", "..."))


@needs_pillow
class GifAgainstPillow(FramesTest):
    """GIFs that Pillow writes, with its LZW coding, against Pillow's own
    decoding. Pillow 9.4 fills a frame disposed of as background with the
    background colour, where browsers clear it: those frames are the hand-made
    cases above."""

    def test_animations_written_by_pillow(self):
        noise = [Image.frombytes("RGB", (100, 80), bytes((i * (17 + k) + i // 300 * 7) % 251 for i in range(24000)))
                 .quantize(256) for k in range(3)]

        def sprite(k):
            picture = Image.new("P", (32, 24), 0)
            picture.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255] + [0] * 756)
            picture.paste(1 + k % 3, (k * 4, k * 2, k * 4 + 9, k * 2 + 7))
            return picture
        cases = [
            # 256 colours: the table of codes fills and starts over; 100 x 80 is stored interlaced.
            ("noise.gif", noise, dict(duration=[30, 40, 50], loop=2)),
            ("gradient.gif", [Image.frombytes("RGB", (40, 30), bytes((x * 9 + y * k * 3) % 256 for y in range(30)
                                                                     for x in range(40) for _ in range(3)))
                              .quantize(64) for k in range(4)], dict(duration=[20, 30, 40, 50], loop=0)),
            ("sprite.gif", [sprite(k) for k in range(5)], dict(duration=40, transparency=0, disposal=1)),
        ]
        for name, frames, options in cases:
            with self.subTest(name):
                out = io.BytesIO()
                frames[0].save(out, "GIF", save_all=True, append_images=frames[1:], **options)
                got = self.assertFramesLikePillow(name, out.getvalue())
                self.assertEqual(len(got[1]), len(frames), name)

    def test_a_still_gif_written_by_pillow(self):
        picture = Image.frombytes("RGB", (61, 17), bytes((i * 5 + i // 61) % 256 for i in range(61 * 17 * 3)))
        picture = picture.quantize(200)
        out = io.BytesIO()
        picture.save(out, "GIF", transparency=7)
        size, rgba = pillow_rgba(out.getvalue())
        # Pillow gives a transparent pixel the colour of its index; here it is transparent black.
        self.assertIn(b"\0", rgba[3::4])
        self.assertDecodes("still.gif", out.getvalue(), size, without_hidden_colours(rgba))


def two_frame_gif():
    """A GIF of two frames, and where its first frame ends."""
    first = make_gif(3, 2, [gif_frame((0, 0, 3, 2), indices("RGB", "WRG"), delay=10)], palette=PALETTE, loops=0,
                     trailer=False)
    second = frame_bytes(gif_frame((1, 1, 2, 1), indices("BB"), delay=20, transparent=0), PALETTE)
    return first + second + b";", len(first)


class GifRefusals(FramesTest):
    def test_damaged_gifs_are_refused_with_their_reason_and_no_output(self):
        """By the export, which reads the first frame, and by its frames."""
        whole = gif_frame((0, 0, 3, 1), indices("RGB"))
        cases = [
            ("huge_screen.gif", make_gif(65535, 65535, [gif_frame((0, 0, 2, 2), indices("RG", "BW"))], palette=PALETTE),
             "its 65535 x 65535 pixels are more than the 268435456 (2^28) that are held in memory"),
            ("zero_screen.gif", make_gif(0, 1, [], palette=PALETTE), "its screen has a width or height of 0"),
            ("no_frame.gif", make_gif(3, 1, [], palette=PALETTE, loops=0), "it holds no frame"),
            ("outside.gif", make_gif(3, 2, [gif_frame((2, 1, 2, 2), indices("RG", "BW"))], palette=PALETTE),
             "frame 1 lies outside the screen: its 2 x 2 pixels at (2, 1) pass the 3 x 2 screen"),
            ("far_outside.gif", make_gif(3, 2, [gif_frame((65535, 0, 1, 1), indices("R"))], palette=PALETTE),
             "frame 1 lies outside the screen: its 1 x 1 pixels at (65535, 0) pass the 3 x 2 screen"),
            ("empty_frame.gif", make_gif(3, 2, [gif_frame((0, 0, 0, 2), [])], palette=PALETTE),
             "frame 1 has no pixels: its width or height is 0"),
            ("no_colours.gif", make_gif(3, 1, [whole]),
             "frame 1 has no colour table, neither its own nor a global one"),
            ("past_table.gif", make_gif(3, 1, [gif_frame((0, 0, 3, 1), codes=[4, 0, 7, 5], code_size=2)],
                                        palette=PALETTE),
             "frame 1 holds an LZW code past the table of codes: its compressed pixels are damaged"),
            ("past_table_first.gif", make_gif(3, 1, [gif_frame((0, 0, 3, 1), codes=[4, 6, 0, 5], code_size=2)],
                                              palette=PALETTE),
             "frame 1 holds an LZW code past the table of codes: its compressed pixels are damaged"),
            ("early_end.gif", make_gif(3, 1, [gif_frame((0, 0, 3, 1), codes=[4, 0, 1, 5], code_size=2)],
                                       palette=PALETTE),
             "frame 1's compressed pixels end before its last pixel"),
            ("code_size.gif", make_gif(3, 1, [gif_frame((0, 0, 3, 1), codes=[512, 0, 1, 2, 513], code_size=9)],
                                       palette=PALETTE),
             "frame 1's LZW code size is more than 8 bits"),
            ("short_control.gif", make_gif(3, 1, [gif_frame((0, 0, 3, 1), indices("RGB"), control=False)],
                                           palette=PALETTE, extensions=b"!\xf9\x02\x00\x00\x00"),
             "the graphic control block before frame 1 holds 2 bytes, not 4"),
            ("stray.gif", make_gif(3, 1, [whole], palette=PALETTE, extensions=b"*"),
             "it holds a block of no known kind before its first frame, where a frame, an extension or its trailer "
             "should be"),
        ]
        for name, data, reason in cases:
            with self.subTest(name):
                self.assertRefused(name, data, reason)
                self.assertFramesRefused(name, data, reason)

    def test_a_gif_cut_short_anywhere(self):
        """Its frames are refused wherever it ends; the export, which reads
        its first frame alone, wherever that frame is cut."""
        good, first_end = two_frame_gif()
        places = {}
        for end in range(6, len(good)):
            with self.subTest(end=end):
                name = "cut%d.gif" % end
                self.assertFramesRefused(name, good[:end], re.compile(
                    r"^it is cut short: it ends (inside its header|before its first frame|inside frame [12]|"
                    r"after frame 1, before its trailer|after frame 2, before its trailer)$"))
                places[end] = self.dump_frames(name)[1]
                if end < first_end and end % 4 == 0:
                    self.assertRefused(name, good[:end], places[end])
        self.assertEqual(places[len(good) - 1], "it is cut short: it ends after frame 2, before its trailer")
        self.assertEqual(places[10], "it is cut short: it ends inside its header")
        self.assertDecodes("cut_after_first.gif", good[:first_end], (3, 2), shown("RGB", "WRG"))

    def test_damaged_frames_after_the_first(self):
        body = two_frame_gif()[0][:-1]
        cases = [
            ("third_past_table.gif", body + frame_bytes(gif_frame((0, 0, 3, 1), codes=[4, 0, 7, 5], code_size=2),
                                                         PALETTE) + b";",
             "frame 3 holds an LZW code past the table of codes: its compressed pixels are damaged"),
            ("third_outside.gif", body + frame_bytes(gif_frame((1, 1, 3, 1), indices("RGB")), PALETTE) + b";",
             "frame 3 lies outside the screen: its 3 x 1 pixels at (1, 1) pass the 3 x 2 screen"),
            ("stray_after.gif", body + b"\x00;",
             "it holds a block of no known kind after frame 2, before its trailer, where a frame, an extension or "
             "its trailer should be"),
        ]
        for name, data, reason in cases:
            with self.subTest(name):
                self.assertFramesRefused(name, data, reason)
                self.assertDecodes(name, data, (3, 2), shown("RGB", "WRG"))

    def test_ten_thousand_empty_frames(self):
        """Over a 200 x 200 screen they would be 4 * 10^8 pixels, more than
        the animation limit; their first frame alone is a picture."""
        empty = gif_frame((0, 0, 1, 1), [0], transparent=0)
        data = make_gif(200, 200, [empty] * 10000, palette=PALETTE)
        self.assertFramesRefused("empty.gif", data, "its frames hold more than the 268435456 (2^28) pixels that an "
                                                    "animation may: frame 6711 of 200 x 200 passes them")
        self.assertDecodes("empty.gif", data, (200, 200), shown("." * 200) * 200)


def webp_still(mode, size, seed=0, **options):
    picture = Image.frombytes(mode, size, bytes((i * 37 + i // 7 + seed) % 256 for i in range(size[0] * size[1] *
                                                                                              len(mode))))
    out = io.BytesIO()
    picture.save(out, "WEBP", **options)
    return out.getvalue()


def solid_still(rows):
    """A lossless WebP of the frame in letters, transparent pixels kept as
    (0, 0, 0, 0) (exact)."""
    picture = Image.frombytes("RGBA", (len(rows[0]), len(rows)), shown(*rows))
    out = io.BytesIO()
    picture.save(out, "WEBP", lossless=True, exact=True)
    return out.getvalue()


def read_pam(data):
    """A PAM of dwebp -pam: its size and RGBA pixels."""
    head, pixels = data.split(b"ENDHDR\n", 1)
    fields = dict(line.split(b" ", 1) for line in head.split(b"\n")[1:] if b" " in line)
    return (int(fields[b"WIDTH"]), int(fields[b"HEIGHT"])), pixels


@needs_pillow
class Webp(FramesTest):
    def test_lossless_stills_against_pillow(self):
        for name, data in (("rgba.webp", webp_still("RGBA", (13, 7), lossless=True)),
                           ("rgb.webp", webp_still("RGB", (64, 33), lossless=True)),
                           ("exact.webp", webp_still("RGBA", (5, 9), lossless=True, exact=True))):
            with self.subTest(name):
                size, rgba = pillow_rgba(data)
                self.assertDecodes(name, data, size, rgba)
                self.assertFrames(name, data, size, [(0, rgba)], (False, 0))

    def test_lossy_stills_against_dwebp(self):
        if not DWEBP:
            self.skipTest("dwebp (webp) is not installed")
        for name, data in (("lossy.webp", webp_still("RGB", (61, 37), quality=80)),
                           ("lossy_alpha.webp", webp_still("RGBA", (30, 20), quality=70)),
                           ("odd.webp", webp_still("RGB", (1, 3), quality=90))):
            with self.subTest(name):
                self.write(name, data)
                completed = subprocess.run([DWEBP, "-pam", self.path(name), "-o", self.path("d.pam")],
                                           capture_output=True)
                self.assertEqual(completed.returncode, 0, completed.stderr)
                size, rgba = read_pam(self.read("d.pam"))
                os.remove(self.path("d.pam"))
                self.assertDecodes(name, data, size, rgba)

    def test_animations_written_by_pillow(self):
        frames = [Image.frombytes("RGBA", (20, 10), bytes((i * (k + 3)) % 256 if i % 4 != 3 else
                                                          (255 if (i // 4 + k) % 3 else 0) for i in range(800)))
                  for k in range(4)]
        for name, options in (("lossless.webp", dict(lossless=True, loop=3)), ("lossy.webp", dict(quality=75)),
                              ("forever.webp", dict(lossless=True, loop=0))):
            with self.subTest(name):
                out = io.BytesIO()
                frames[0].save(out, "WEBP", save_all=True, append_images=frames[1:], duration=[30, 0, 70, 1000],
                               **options)
                got = self.assertFramesLikePillow(name, out.getvalue())
                self.assertEqual([delay for delay, _ in got[1]], [30, 0, 70, 1000])
                self.assertDecodes(name, out.getvalue(), (20, 10), got[1][0][1])

    def test_blending_and_disposal(self):
        """A red 4 x 2 canvas, then a frame at (2, 0) of green, transparent,
        transparent and blue, alpha-blended or not, disposed of (cleared to
        transparent) or not, then white at (0, 0)."""
        red = anmf(solid_still(["RRRR", "RRRR"]), 0, 0, 10)
        white = anmf(solid_still(["W"]), 0, 0, 30)
        for blend, dispose, second, third in (
                (True, False, ("RRGR", "RRRB"), ("WRGR", "RRRB")),
                (False, False, ("RRG.", "RR.B"), ("WRG.", "RR.B")),
                (True, True, ("RRGR", "RRRB"), ("WR..", "RR..")),
                (False, True, ("RRG.", "RR.B"), ("WR..", "RR.."))):
            with self.subTest(blend=blend, dispose=dispose):
                middle = anmf(solid_still(["G.", ".B"]), 2, 0, 20, blend=blend, dispose=dispose)
                data = make_webp_animation(4, 2, [red, middle, white], loops=7)
                self.assertFrames("blend.webp", data, (4, 2), [(10, shown("RRRR", "RRRR")), (20, shown(*second)),
                                                               (30, shown(*third))], (True, 7))
                self.assertDecodes("blend.webp", data, (4, 2), shown("RRRR", "RRRR"))

    def test_gif2webp_shows_the_frames_of_a_gif_as_they_are_composed_here(self):
        """libwebp's gif2webp composes a GIF's frames itself: the WebP that it
        writes gives the GIF's frames (transparent pixels compared by their
        alpha alone) and delays."""
        if not GIF2WEBP:
            self.skipTest("gif2webp (webp) is not installed")
        gifs = {"background.gif": three_frames(("GG", "GG"), disposal=2),
                "previous.gif": three_frames(("GW", "WG"), disposal=3, transparent=3),
                "kept.gif": three_frames(("WG", "GW"), disposal=1)}
        for name, data in gifs.items():
            with self.subTest(name):
                self.write(name, data)
                gif, reason = self.dump_frames(name)
                self.assertIsNotNone(gif, reason)
                completed = subprocess.run([GIF2WEBP, "-quiet", self.path(name), "-o", self.path("out.webp")],
                                           capture_output=True)
                self.assertEqual(completed.returncode, 0, completed.stderr)
                webp, reason = self.dump_frames("out.webp")
                self.assertIsNotNone(webp, reason)
                self.assertEqual([delay for delay, _ in webp[1]], [delay for delay, _ in gif[1]])
                for (_, ours), (_, theirs) in zip(gif[1], webp[1]):
                    self.assertEqual(without_hidden_colours(theirs), without_hidden_colours(ours), name)

    def test_damaged_webps_are_refused_with_their_reason_and_no_output(self):
        still = webp_still("RGBA", (13, 7), lossless=True)
        image = webp_chunks(still)[0][1]
        damaged = riff_webp([riff_chunk(b"VP8L", b"\x00" + image[1:])])
        frame = anmf(solid_still(["RG", "BW"]), 0, 0, 10)
        cases = [
            ("header.webp", still[:12], "it is cut short: its RIFF header gives %d bytes, the file holds 12" %
             len(still)),
            ("half.webp", still[:len(still) // 2], "it is cut short: its RIFF header gives %d bytes, the file holds %d"
             % (len(still), len(still) // 2)),
            ("signature.webp", damaged, "its compressed data is damaged"),
            ("no_frame.webp", make_webp_animation(4, 4, []), "it is an animation without a frame"),
            ("huge.webp", make_webp_animation(65535, 65535, [frame]),
             "its 65535 x 65535 pixels are more than the 268435456 (2^28) that are held in memory"),
            ("no_image.webp", riff_webp([riff_chunk(b"JUNK", b"1234")]), "its compressed data is damaged"),
            # A frame that the demuxer refuses is damaged, not missing.
            ("outside.webp", make_webp_animation(2, 2, [anmf(solid_still(["RG", "BW"]), 2, 0, 10)]),
             "its chunks are damaged"),
            ("padded.webp", make_webp_animation(2, 2, [riff_chunk(b"JUNK", b"odd"),
                                                       anmf(solid_still(["RG", "BW"]), 2, 0, 10)]),
             "its chunks are damaged"),
            ("empty_frame.webp", make_webp_animation(2, 2, [riff_chunk(b"ANMF", b"")]), "its chunks are damaged"),
        ]
        for name, data, reason in cases:
            with self.subTest(name):
                self.assertRefused(name, data, reason)
                self.assertFramesRefused(name, data, reason)

    def test_a_webp_cut_short_anywhere(self):
        data = make_webp_animation(2, 2, [anmf(solid_still(["RG", "BW"]), 0, 0, 10),
                                          anmf(solid_still(["W"]), 0, 0, 20)])
        for end in range(12, len(data), 3):
            with self.subTest(end=end):
                reason = "it is cut short: its RIFF header gives %d bytes, the file holds %d" % (len(data), end)
                self.assertFramesRefused("cut.webp", data[:end], reason)
                self.assertRefused("cut.webp", data[:end], reason)
        # Shorter than the RIFF header, it is no WebP.
        self.assertFramesRefused("cut.webp", data[:11], "it is no GIF or WebP: it starts with neither of their "
                                                         "signatures")

    def test_damaged_frames_after_the_first(self):
        """A frame whose data ends early (which libwebp finds damaged), the
        second of three; and ten thousand
        frames over 200 x 200 pixels. The first frame alone is a picture."""
        image = webp_chunks(solid_still(["RG", "BW"]))[0][1]
        cut = riff_chunk(b"ANMF", anmf(solid_still(["RG", "BW"]), 0, 0, 20)[8:24] + riff_chunk(b"VP8L", image[:8]))
        first = anmf(solid_still(["WW", "WW"]), 0, 0, 10)
        data = make_webp_animation(2, 2, [first, cut, first])
        self.assertFramesRefused("second.webp", data, "frame 2: its compressed data is damaged")
        self.assertDecodes("second.webp", data, (2, 2), shown("WW", "WW"))
        many = make_webp_animation(200, 200, [anmf(solid_still(["."]), 0, 0, 10)] * 10000)
        self.assertFramesRefused("many.webp", many, "its 10000 frames of 200 x 200 hold more than the 268435456 "
                                                    "(2^28) pixels that an animation may")
        self.assertDecodes("many.webp", many, (200, 200), shown("." * 200) * 200)


def without_hidden_colours(rgba):
    """The pixels with the colour of each transparent one left out."""
    return b"".join(rgba[i:i + 4] if rgba[i + 3] else b"\0\0\0\0" for i in range(0, len(rgba), 4))


class FrameMemory(FramesTest):
    """Only the frames' own memory is held, whatever their number: every
    frame of a 256 x 256 animation (256 KiB each) goes through a FIFO read
    here, under 32 MiB of address space, where holding the frames would take
    more than 250 MiB."""

    def frames_through_a_fifo(self, name, data, count):
        self.write(name, data)
        os.mkfifo(self.path("frames.fifo"))
        received = []

        def read():
            with open(self.path("frames.fifo"), "rb") as fifo:
                total = 0
                while True:
                    block = fifo.read(1 << 20)
                    if not block:
                        break
                    total += len(block)
                received.append(total)
        reader = threading.Thread(target=read)
        reader.start()

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (32 << 20, 32 << 20))
        status, err = self.run_program(DUMP_PROGRAM, "--frames", name, "frames.fifo", preexec_fn=limit)
        if reader.is_alive():
            open(self.path("frames.fifo"), "wb").close()
        reader.join()
        self.assertEqual((status, err), (0, b""))
        head = len("256 256\n") + len("loops 1 0\n")
        self.assertEqual(received, [head + count * (len("100\n") + 4 * 256 * 256)])

    @posix_only("address-space limits are set with setrlimit")
    @unittest.skipIf(SANITIZED, "the sanitizers reserve more address space than the limit leaves")
    def test_a_gif_of_a_thousand_frames(self):
        frames = [gif_frame((k % 256, k // 256, 1, 1), [k % 4], delay=10) for k in range(1000)]
        self.frames_through_a_fifo("many.gif", make_gif(256, 256, frames, palette=PALETTE, loops=0), 1000)

    @posix_only("address-space limits are set with setrlimit")
    @unittest.skipIf(SANITIZED, "the sanitizers reserve more address space than the limit leaves")
    @needs_pillow
    def test_a_webp_of_a_thousand_frames(self):
        dot = solid_still(["G"])
        frames = [anmf(dot, (2 * k) % 256, (2 * k) // 256 * 2 % 256, 100) for k in range(1000)]
        self.frames_through_a_fifo("many.webp", make_webp_animation(256, 256, frames, loops=0), 1000)


class RowLimit(PictureTest):
    @posix_only("address-space limits are set with setrlimit")
    @unittest.skipIf(SANITIZED, "the sanitizers reserve more address space than the limit leaves")
    def test_rows_too_long_are_refused_from_the_header_before_the_picture_is_had(self):
        """Under 512 MiB of address space, pictures of 268435456 x 1 pixels
        (1 GiB decoded) in files of a few MiB at most: their rows, 768 MiB
        each, are refused from the header, as they are once turned by
        --rotate; turned the other way, or cropped or resized to what fits,
        they are judged once those steps are done, and only then is the
        memory of the picture asked for. A PNG's eXIf orientation turns it
        first."""
        wide = 1 << 28
        rows = zlib.compressobj(9)
        packed = rows.compress(b"\0" + bytes(wide // 8)) + rows.flush()
        grey = lambda *chunks: (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", wide, 1, 1, 0, 0, 0, 0)) +
                                b"".join(chunks) + chunk(b"IDAT", packed) + chunk(b"IEND", b""))
        # Orientation 6: the stored rows are shown turned a quarter clockwise.
        turned = chunk(b"eXIf", b"MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0")
        # Refused from its header, it holds only its first rows.
        start = zlib.compressobj(9)
        first_rows = start.compress(b"\0\0" * 4096) + start.flush(zlib.Z_SYNC_FLUSH)
        tall = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, wide, 1, 0, 0, 0, 0)) + turned +
                chunk(b"IDAT", first_rows) + chunk(b"IEND", b""))
        two = [0, 0xFFFFFF]
        ends = b"\0\1"
        embedded = make_png([[(1, 2, 3)] * 2], 2, 8)
        too_long = b"its rows are longer than the 64 MiB that a row may take in memory"
        cases = [
            ("grey.png", grey(chunk(b"tRNS", b"\0\1")), (), too_long),
            ("opaque.png", grey(), ("-",), too_long),
            ("tall-shown-wide.png", tall, (), too_long),
            ("wide-shown-tall.png", grey(turned), (), b"memory exhausted"),
            ("wide-as-stored.png", grey(turned), ("--orientation=stored",), too_long),
            ("rle8.bmp", make_bitmap(wide, 1, 8, ends, compression=1, palette=two), (), too_long),
            ("rle4.bmp", make_bitmap(wide, 1, 4, ends, compression=2, palette=two), (), too_long),
            ("rle24.bmp", make_bitmap(wide, 1, 24, ends, info_size=64, compression=4), (), too_long),
            ("huffman.bmp", make_bitmap(wide, 1, 1, b"\0", info_size=64, compression=3, palette=two), (), too_long),
            ("embedded.bmp", make_bitmap(wide, 1, 0, embedded, compression=5), (), too_long),
            ("1bit.bmp", make_bitmap(wide, 1, 1, bytes(wide // 8), palette=two), (), too_long),
            ("tall.bmp", make_bitmap(1, wide, 8, ends, compression=1, palette=two), ("--rotate=90",), too_long),
            ("turned.bmp", make_bitmap(wide, 1, 8, ends, compression=1, palette=two), ("--rotate=270",),
             b"memory exhausted"),
            ("cropped.bmp", make_bitmap(wide, 1, 8, ends, compression=1, palette=two), ("--crop=0,0,2,1",),
             b"memory exhausted"),
            ("resized.bmp", make_bitmap(wide, 1, 8, ends, compression=1, palette=two), ("--resize=2x1",),
             b"memory exhausted"),
        ]

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (512 << 20, 512 << 20))
        for name, data, options, reason in cases:
            with self.subTest(name):
                self.write(name, data)
                output = options[-1] if options[-1:] == ("-",) else "out.raw"
                flags = [o for o in options if o != "-"]
                status, err = self.run_program(EXPORT_PROGRAM, "--format=raw", *flags, name, output, preexec_fn=limit)
                self.assertEqual((status, err), (1, b"bmp565-export: %s: %s\n" % (name.encode(), reason)))
                self.assertFalse(os.path.exists(self.path("out.raw")))
                os.remove(self.path(name))


class NativeComparison(PictureTest):
    """The cases above compare each export of a cross build with the native
    build's; this says whether they do, and checks one such comparison."""

    def test_a_photo_exported_here_and_natively_gives_the_same_bytes(self):
        missing = native_comparison_missing()
        if missing:
            self.skipTest(missing)
        rows = [[((x * 37 + y * 11) % 256, (x * y) % 256, (255 - x * 5) % 256) for x in range(40)] for y in range(30)]
        self.write("photo.png", make_png(rows, 2, 8))
        status, err = self.run_program(EXPORT_PROGRAM, "--format=raw", "photo.png", "photo.raw")
        self.assertEqual((status, err), (0, b""))
        self.assertEqual(self.read("photo.raw"), rgb565_raw(bytes(c for row in rows for p in row for c in p + (255,))))
        self.assertSameAsNative("photo.png", status, err, "photo.raw")
        # The quantising rules work in integers alone: the same codes here as natively.
        for rule in ("round", "ordered", "diffusion"):
            with self.subTest(rule=rule):
                status, err = self.run_program(EXPORT_PROGRAM, "--format=raw", "--quantize=" + rule, "photo.png",
                                               "photo.raw")
                self.assertEqual((status, err), (0, b""))
                self.assertSameAsNative("photo.png", status, err, "photo.raw", ["--quantize=" + rule])
        # Turned and quantised as rows, from a bitmap's rows as stored and
        # from a PNG decoded row by row or whole: the same bytes as natively.
        stored = b"".join(bytes((b, g, r)) for row in reversed(rows) for r, g, b in row)
        self.write("photo.bmp", make_bitmap(40, 30, 24, stored))
        turns = [["--rotate=90"], ["--rotate=180"], ["--rotate=270", "--flip=vertical"], ["--flip=horizontal"],
                 ["--flip=vertical", "--quantize=ordered"], ["--rotate=90", "--quantize=diffusion"],
                 ["--rotate=180", "--quantize=diffusion", "--rows=bottom-up"]]
        for name in ("photo.png", "photo.bmp"):
            for options in turns:
                with self.subTest(source=name, options=options):
                    status, err = self.run_program(EXPORT_PROGRAM, "--format=raw", *options, name, "photo.raw")
                    self.assertEqual((status, err), (0, b""))
                    self.assertSameAsNative(name, status, err, "photo.raw", options)
        # The colour formats, their kernels and their levels: the same bytes here as natively.
        self.write("alpha.png", make_png([[p + ((p[0] * 7) % 256,) for p in row] for row in rows], 6, 8))
        colours = [("photo.png", ["--color-format=mono", "--quantize=diffusion"]),
                   ("photo.png", ["--color-format=mono", "--mono-layout=pages", "--invert"]),
                   ("photo.png", ["--color-format=l8"]), ("photo.png", ["--color-format=rgb332", "--channel-order=bgr"]),
                   ("photo.png", ["--color-format=rgb888", "--byte-order=big"]),
                   ("alpha.png", ["--color-format=a4", "--quantize=ordered", "--bit-order=lsb"]),
                   ("alpha.png", ["--color-format=argb8888"]), ("alpha.png", ["--chroma-key=ff00ff"]),
                   ("photo.bmp", ["--color-format=l8", "--rotate=90", "--quantize=diffusion"]),
                   ("photo.bmp", ["--color-format=mono", "--flip=vertical", "--quantize=ordered"]),
                   ("alpha.png", ["--color-format=a2", "--rotate=270", "--quantize=diffusion"])]
        for source, options in colours:
            with self.subTest(source=source, options=options):
                status, err = self.run_program(EXPORT_PROGRAM, "--format=raw", *options, source, "photo.raw")
                self.assertEqual((status, err), (0, b""))
                self.assertSameAsNative(source, status, err, "photo.raw", options)

    def test_a_resized_picture_exported_here_and_natively_gives_the_same_bytes(self):
        """The resizer works in floats: compiled for Windows it gives the same
        pixels, in linear light and on the stored values, by every filter, in
        bands of rows side by side, and with alpha weighed in."""
        missing = native_comparison_missing()
        if missing:
            self.skipTest(missing)
        rows = [[((x * 37 + y * 11) % 256, (x * y) % 256, (255 - x * 5) % 256, (x * 9 + y * 3) % 256)
                 for x in range(400)] for y in range(330)]
        self.write("icon.png", make_png(rows, 6, 8))
        # 400 x 330 made 97 x 80 takes two bands.
        cases = [["--resize=64x48"], ["--resize=97x", "--resize-space=srgb"], ["--fit=30x30", "--filter=box"],
                 ["--fill=40x20", "--filter=triangle"], ["--resize=x301", "--filter=cubic-bspline"],
                 ["--rotate=90", "--fit=20x64", "--filter=catmull-rom", "--alpha=plane", "--alpha-bleed",
                  "--premultiply"],
                 ["--crop=3,4,320,200", "--tiles=80x50", "--resize=9x11", "--filter=mitchell", "--alpha=plane"],
                 ["--resize=16x16", "--alpha=interleaved"]]
        for options in cases:
            with self.subTest(options=options):
                status, err = self.run_program(EXPORT_PROGRAM, "--format=raw", *options, "icon.png", "icon.raw")
                self.assertEqual(status, 0, err)
                self.assertSameAsNative("icon.png", status, err, "icon.raw", options)


class Kinds(PictureTest):
    def test_sources_are_known_by_their_content_not_their_name(self):
        rows = [[(9, 99, 199)] * 3] * 2
        data = make_png(rows, 2, 8)
        for name in ("picture.bmp", "picture", "picture.JPG"):
            with self.subTest(name):
                self.assertDecodes(name, data, (3, 2), bytes((9, 99, 199, 255)) * 6)

    def test_a_png_on_standard_input(self):
        rows = [[(1, 2, 3), (250, 128, 64)]]
        self.write("in.png", make_png(rows, 2, 8))
        with open(self.path("in.png"), "rb") as source:
            completed = subprocess.run(EMULATOR + [EXPORT_PROGRAM, "--format=raw", "-", "-"], stdin=source,
                                       capture_output=True, timeout=120)
        self.assertEqual((completed.returncode, completed.stderr), (0, b""))
        self.assertEqual(completed.stdout, rgb565_raw(bytes((1, 2, 3, 255, 250, 128, 64, 255))))

    def test_a_file_beyond_what_is_held_is_refused_unread(self):
        """A sparse file: a PNG's signature, then holes up to one byte past 1 GiB."""
        with open(self.path("vast.png"), "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.truncate((1 << 30) + 1)
        status, err = self.run_program(EXPORT_PROGRAM, "vast.png", "out.h")
        self.assertEqual((status, err), (1, b"bmp565-export: vast.png: it is 1073741825 bytes long, more than the "
                                            b"1 GiB of a source that is decoded whole\n"))
        self.assertFalse(os.path.exists(self.path("out.h")))

    def test_what_is_no_picture(self):
        self.assertRefused("notes.txt", b"RIFF and more", "it is no PNG, JPEG, GIF, WebP or bitmap: it starts with "
                                                        "none of their signatures")


if __name__ == "__main__":
    unittest.main()
