"""Every kind of picture that bmp565-export reads, decoded exactly: bitmaps
against the bitmap test suite's reference pictures, PNG against Pillow's
decoding of the same file, JPEG against libjpeg-turbo's own djpeg. The
decoded pixels are seen at 8 bits a channel through picture_dump, and the
program's raw output is checked to be those pixels packed.

    test_pictures.py [unittest options] --export EXPORT --dump PICTURE_DUMP
        --suite BMPSUITE --djpeg DJPEG --sanitized 0|1 [--native-export NATIVE]
        --tool EMULATOR... BMP565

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
from bmptool import TOOL, ToolTest, on_windows_build, posix_only, take_option, take_program  # noqa: E402
from picturefiles import CHANNELS, chunk, make_png, sample_rows  # noqa: E402
from sharedfiles import needs_shared  # noqa: E402

EXPORT_PROGRAM = take_program("--export")
DUMP_PROGRAM = take_program("--dump")
SUITE = take_option("--suite")
DJPEG = take_option("--djpeg", default="", required=False)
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
        for attempt in range(3):
            completed = subprocess.run(EMULATOR + [program] + list(args), stdin=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, cwd=self.dir, timeout=120, **kwargs)
            # About one Wine start in 400 ends at once with status 1 and no output.
            silent = completed.returncode == 1 and not completed.stdout and not completed.stderr
            if not (on_windows_build() and silent):
                break
        return completed.returncode, completed.stderr.replace(b"\r\n", b"\n")

    def dump(self, name):
        """(width, height), RGBA bytes of the decoded source; or None and the reason."""
        status, err = self.run_program(DUMP_PROGRAM, name, "dump.out")
        if status == 1:
            return None, err.decode().strip()
        self.assertEqual((status, err), (0, b""), name)
        data = self.read("dump.out")
        os.remove(self.path("dump.out"))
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

    def test_damaged_pngs_are_refused(self):
        """RGBA is decoded whole before anything is written; opaque RGB into
        a file row by row as it is written, and whole for standard output."""
        for colour_type in (6, 2):
            rows, good = png_of_kind(colour_type, 8, False, False)
            idat = good.index(b"IDAT")
            length = struct.unpack(">I", good[idat - 4:idat])[0]
            stream = bytearray(good[idat + 4:idat + 4 + length])
            stream[-1] ^= 0x55  # within the zlib stream's Adler-32, after the last pixel
            cases = [
                ("cut.png", good[:idat + 20]),
                ("cut_late.png", good[:idat + length]),
                ("crc.png", good[:idat + 10] + bytes((good[idat + 10] ^ 0x55,)) + good[idat + 11:]),
                ("adler.png", good[:idat - 4] + chunk(b"IDAT", bytes(stream)) + chunk(b"IEND", b"")),
                ("signature_only.png", good[:8]),
                ("bad_depth.png", good[:24] + b"\x03" + good[25:]),
            ]
            for name, data in cases:
                for output in ("out.h", "-"):
                    with self.subTest(name, colour_type=colour_type, output=output):
                        self.assertRefused(name, data, re.compile(r"^PNG: "), output)

    @posix_only("the FIFO is made with mkfifo")
    def test_a_damaged_opaque_png_writes_nothing_into_a_fifo(self):
        """An output that is not published once complete gets the picture
        decoded whole first: 1000 x 400 RGB pixels (800 KB of values, more
        than one block of output) whose stream ends at its last rows."""
        width, height = 1000, 400
        scanlines = b"".join(b"\0" + bytes((x * 7 + y) % 256 for x in range(3 * width)) for y in range(height))
        ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
        idat = zlib.compress(scanlines, 1)
        self.write("cut.png", b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat[:len(idat) * 9 // 10]) +
                   chunk(b"IEND", b""))
        os.mkfifo(self.path("out.fifo"))
        received = []
        reader = threading.Thread(target=lambda: received.append(open(self.path("out.fifo"), "rb").read()))
        reader.start()
        status, err = self.run_program(EXPORT_PROGRAM, "--format=raw", "cut.png", "out.fifo")
        if reader.is_alive():  # the export failed before it opened the FIFO: end the reader's wait
            open(self.path("out.fifo"), "wb").close()
        reader.join()
        self.assertEqual((status, err.startswith(b"bmp565-export: cut.png: PNG: ")), (1, True), err)
        self.assertEqual(received, [b""])

    def test_pictures_beyond_the_limit_are_refused_before_decoding(self):
        ihdr = struct.pack(">IIBBBBB", 16385, 16385, 1, 0, 0, 0, 0)
        data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IEND", b"")
        self.assertRefused("huge.png", data, "its 16385 x 16385 pixels are more than the 268435456 (2^28) that are "
                                             "held in memory")

    @posix_only("address-space limits are set with setrlimit")
    @unittest.skipIf(SANITIZED, "the sanitizers reserve more address space than the limit leaves")
    def test_memory_that_cannot_be_had(self):
        """Under 512 MiB of address space: a picture of 1 GiB, whose tRNS
        chunk has it decoded whole."""
        for width, height in ((16000, 16000),):
            with self.subTest(width=width, height=height):
                raw = zlib.compress((b"\0" + b"\0" * (width // 8)) * height, 9)
                ihdr = struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0)
                data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"tRNS", b"\0\1") + chunk(b"IDAT", raw) +
                        chunk(b"IEND", b""))
                self.write("big.png", data)

                def limit():
                    resource.setrlimit(resource.RLIMIT_AS, (512 << 20, 512 << 20))
                status, err = self.run_program(EXPORT_PROGRAM, "big.png", "out.h", preexec_fn=limit)
                self.assertEqual((status, err), (1, b"bmp565-export: big.png: memory exhausted\n"))
                self.assertEqual(sorted(os.listdir(self.dir)), ["big.png"])

    @posix_only("address-space limits are set with setrlimit")
    @unittest.skipIf(SANITIZED, "the sanitizers reserve more address space than the limit leaves")
    def test_an_opaque_png_is_exported_without_its_whole_picture(self):
        """Under 32 MiB of address space, a 4000 x 3000 picture of black and
        white stripes, 48 MB decoded whole: exported row by row."""
        width, height = 4000, 3000
        white = [(y // 5) % 2 == 1 for y in range(height)]
        raw = zlib.compress(b"".join(b"\0" + (b"\xff" if w else b"\0") * (width // 8) for w in white), 9)
        ihdr = struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0)
        self.write("stripes.png", b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", raw) + chunk(b"IEND", b""))

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (32 << 20, 32 << 20))
        status, err = self.run_program(EXPORT_PROGRAM, "--format=raw", "stripes.png", "stripes.raw", preexec_fn=limit)
        self.assertEqual((status, err), (0, b""))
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


@needs_pillow
class Jpeg(PictureTest):
    def djpeg(self, name):
        if not DJPEG:
            self.skipTest("djpeg (libjpeg-turbo-progs) is not installed")
        return read_pnm(subprocess.run([DJPEG, "-pnm", self.path(name)], capture_output=True, check=True).stdout)

    def test_every_kind_against_libjpeg_turbo_itself(self):
        for name, mode, options in JPEG_KINDS:
            with self.subTest(name):
                data = jpeg_of(mode, **options)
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
            with self.subTest(name):
                self.assertRefused(name, data, reason)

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
        # The colour formats, their kernels and their levels: the same bytes here as natively.
        self.write("alpha.png", make_png([[p + ((p[0] * 7) % 256,) for p in row] for row in rows], 6, 8))
        colours = [("photo.png", ["--color-format=mono", "--quantize=diffusion"]),
                   ("photo.png", ["--color-format=mono", "--mono-layout=pages", "--invert"]),
                   ("photo.png", ["--color-format=l8"]), ("photo.png", ["--color-format=rgb332", "--channel-order=bgr"]),
                   ("photo.png", ["--color-format=rgb888", "--byte-order=big"]),
                   ("alpha.png", ["--color-format=a4", "--quantize=ordered", "--bit-order=lsb"]),
                   ("alpha.png", ["--color-format=argb8888"]), ("alpha.png", ["--chroma-key=ff00ff"])]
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
        self.assertRefused("notes.txt", b"GIF89a and more", "it is no PNG, JPEG or bitmap: it starts with none of "
                                                          "their signatures")


if __name__ == "__main__":
    unittest.main()
