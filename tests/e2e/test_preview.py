"""bmp565-preview as a person runs it, and the device-side reader of the
examples against it: real files in a fresh directory, standard output and
standard error compared byte for byte, pictures checked against the layout
worked out here (and, where Pillow is installed, decoded by Pillow).

    test_preview.py [unittest options] --preview PREVIEW --reader READER [--reader-cxx READER]
                    --tool EMULATOR... BMP565

READER is examples/read565.c built as C, the second one the same built as C++.
"""

import os
import re
import random
import shutil
import struct
import subprocess
import sys
import unittest


HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from bmptool import TOOL, ToolTest, expected_output, make_bmp, posix_only, run_companion, take_program  # noqa: E402

PREVIEW_PROGRAM = take_program("--preview")
READERS = [reader for reader in (take_program("--reader"), take_program("--reader-cxx", required=False)) if reader]

try:
    from PIL import Image
except ImportError:
    Image = None

EMULATOR = TOOL[:-1]
SAMPLE = os.path.join(HERE, "..", "..", "examples", "sample.bmp")
USAGE = b"usage: bmp565-preview CONVERTED PICTURE\n"


def picture_of(converted):
    """The 16-bit picture of a converted file, from the layout rule: `width`
    values a row from byte 54, rows in the header's order, padded to four
    bytes, black where the file has no more values."""
    width, height = struct.unpack_from("<ii", converted, 18)
    xppm, yppm = struct.unpack_from("<ii", converted, 38)
    rows = abs(height)
    row_bytes = (2 * width + 3) // 4 * 4
    values = converted[54: 54 + (len(converted) - 54) // 2 * 2]
    values = values[: 2 * width * rows].ljust(2 * width * rows, b"\0")
    pixels = b"".join(values[2 * width * y: 2 * width * (y + 1)].ljust(row_bytes, b"\0") for y in range(rows))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 16, 3, len(pixels), xppm, yppm, 0, 0)
    head = b"BM" + struct.pack("<IHHI", 66 + len(pixels), 0, 0, 66)
    return head + info + struct.pack("<III", 0xF800, 0x07E0, 0x001F) + pixels


def rows_top_down(picture):
    """The values of a picture as a display is sent them: top row first, no padding."""
    width, height = struct.unpack_from("<ii", picture, 18)
    row_bytes = (2 * width + 3) // 4 * 4
    rows = [picture[66 + y * row_bytes: 66 + y * row_bytes + 2 * width] for y in range(abs(height))]
    return b"".join(rows if height < 0 else reversed(rows))


def note(text, name=b"a_s.bmp"):
    """One line of the preview on standard error, about the converted file `name`."""
    return b"bmp565-preview: %s: %s\n" % (name, text)


def shift_line(offset, shift):
    return note(b"the source's pixel data started at byte %d, not 54: the display will show this image %s; "
                b"write the source with a 40-byte header" % (offset, shift))


def missing_line(missing, pixels, name):
    return note(b"%d of %d pixels are missing: they are shown black" % (missing, pixels), name)


def skew_line(width, name=b"a_s.bmp"):
    return note(b"rows of %d bytes do not start on a pixel: the display will show this image skewed; "
                b"use a width that is a multiple of 4" % ((3 * width + 3) // 4 * 4), name)


class PreviewTest(ToolTest):
    def run_program(self, program, *args, **kwargs):
        if "input" not in kwargs:
            kwargs["stdin"] = subprocess.DEVNULL
        completed = run_companion(EMULATOR + [program] + list(args), stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, cwd=self.dir, timeout=60, **kwargs)
        return (completed.returncode, completed.stdout.replace(b"\r\n", b"\n"),
                completed.stderr.replace(b"\r\n", b"\n"))

    def preview(self, *args, **kwargs):
        return self.run_program(PREVIEW_PROGRAM, *args, **kwargs)

    def assertPreviewed(self, converted, picture, notes=b""):
        self.assertEqual(self.preview(converted, picture), (0, b"", notes))
        self.assertEqual(self.read(picture), picture_of(self.read(converted)))


class Layout(PreviewTest):
    def test_width_values_a_row_in_the_header_row_order(self):
        for width in range(1, 9):
            for height in (1, 3, -3):
                with self.subTest(width=width, height=height):
                    self.write("a_s.bmp", expected_output(make_bmp(width, height, seed=width)))
                    self.assertPreviewed("a_s.bmp", "a_p.bmp", b"" if width % 4 == 0 else skew_line(width))

    def test_missing_values_are_black_and_counted(self):
        whole = expected_output(make_bmp(4, 3))
        for cut in (0, 1, 7, 8, 23):
            with self.subTest(cut=cut):
                self.write("a_s.bmp", whole[: 54 + cut])
                self.assertPreviewed("a_s.bmp", "a_p.bmp", missing_line(12 - cut // 2, 12, b"a_s.bmp"))

    def test_a_longer_source_header_shows_as_a_shift(self):
        cases = [(124, b"shifted by 28 pixels"), (108, b"shifted and in wrong colours")]
        for info_size, shift in cases:
            with self.subTest(info_size=info_size):
                offset = 14 + info_size
                self.write("a_s.bmp", expected_output(make_bmp(8, 2, offset=offset, info_size=info_size)))
                self.assertPreviewed("a_s.bmp", "a_p.bmp", shift_line(offset, shift))

    def test_an_offset_below_54_is_no_shift(self):
        """Only pixel data that starts after byte 54 shifts the picture."""
        for offset in (0, 53, 54):
            with self.subTest(offset=offset):
                converted = bytearray(expected_output(make_bmp(8, 2)))
                struct.pack_into("<I", converted, 10, offset)
                self.write("a_s.bmp", bytes(converted))
                self.assertPreviewed("a_s.bmp", "a_p.bmp")

    def test_every_note_of_one_picture(self):
        self.write("a_s.bmp", expected_output(make_bmp(3, 4, offset=138, info_size=124))[:60])
        self.assertPreviewed("a_s.bmp", "a_p.bmp", skew_line(3) + shift_line(138, b"shifted by 28 pixels")
                             + missing_line(9, 12, b"a_s.bmp"))

    def test_an_existing_picture_is_replaced(self):
        self.write("a_s.bmp", expected_output(make_bmp(4, 2)))
        self.write("a_p.bmp", b"\xee" * 5000)
        self.assertPreviewed("a_s.bmp", "a_p.bmp")


@unittest.skipUnless(Image, "Pillow is not installed")
class Decoded(PreviewTest):
    """Pillow reads both the source and the picture: each pixel of the picture
    is the source's with the low bits of red, green and blue cleared."""

    def assertShowsSource(self, source):
        with Image.open(self.path(source)) as im:
            size = im.size
            want = [(r & 0xF8, g & 0xFC, b & 0xF8) for r, g, b in im.convert("RGB").getdata()]
        self.assertEqual(self.run_tool(source).returncode, 0)
        converted = source[:-4] + "_s.bmp"
        self.assertEqual(self.preview(converted, "picture.bmp"), (0, b"", b""))
        with Image.open(self.path("picture.bmp")) as im:
            self.assertEqual((im.format, im.size), ("BMP", size))
            got = [(r & 0xF8, g & 0xFC, b & 0xF8) for r, g, b in im.convert("RGB").getdata()]
        self.assertEqual(got, want)

    def test_images_saved_by_pillow(self):
        rng = random.Random(565)
        for width, height in [(4, 1), (8, 5), (16, 16), (32, 3)]:
            with self.subTest(width=width, height=height):
                im = Image.new("RGB", (width, height))
                im.putdata([tuple(rng.randrange(256) for _ in range(3)) for _ in range(width * height)])
                im.save(self.path("photo.bmp"))
                self.assertShowsSource("photo.bmp")

    def test_top_down_rows(self):
        self.write("top.bmp", make_bmp(8, -4, seed=3))
        self.assertShowsSource("top.bmp")

    def test_the_bundled_sample(self):
        shutil.copy(SAMPLE, self.path("sample.bmp"))
        self.assertShowsSource("sample.bmp")


class Refusals(PreviewTest):
    def test_files_that_are_no_converted_files(self):
        good = expected_output(make_bmp(4, 4))

        def with_field(offset, fmt, value):
            return good[:offset] + struct.pack(fmt, value) + good[offset + struct.calcsize(fmt):]

        cases = [
            ("empty", b"", b"it is shorter than 54 bytes"),
            ("short", good[:53], b"it is shorter than 54 bytes"),
            ("text", b"not a bitmap, but long enough to have a header; " * 2, b"it does not start with BM"),
            ("sixteen", with_field(28, "<H", 16), b"its bit count is 16, not 24"),
            ("zero_width", with_field(18, "<i", 0), b"its width 0 is not between 1 and 65535"),
            ("negative_width", with_field(18, "<i", -4), b"its width -4 is not between 1 and 65535"),
            ("wide", with_field(18, "<i", 65536), b"its width 65536 is not between 1 and 65535"),
            ("zero_height", with_field(22, "<i", 0),
             b"its height 0 is not between 1 and 65535 (-1 and -65535 top-down)"),
            ("deep", with_field(22, "<i", -65536),
             b"its height -65536 is not between 1 and 65535 (-1 and -65535 top-down)"),
        ]
        for name, data, reason in cases:
            with self.subTest(name):
                self.write(name, data)
                self.assertEqual(self.preview(name, "p.bmp"),
                                 (1, b"", note(b"is not a converted file: " + reason, name.encode())))
                self.assertFalse(os.path.exists(self.path("p.bmp")))

    def test_a_picture_larger_than_a_bitmap_holds(self):
        self.write("huge", expected_output(make_bmp(1, 1))[:18] + struct.pack("<ii", 65535, 65535)
                   + expected_output(make_bmp(1, 1))[26:])
        self.assertEqual(self.preview("huge", "p.bmp"),
                         (1, b"", b"bmp565-preview: huge: 65535 x 65535 pixels are more than a bitmap holds\n"))
        self.assertFalse(os.path.exists(self.path("p.bmp")))

    def test_converted_files_that_cannot_be_read(self):
        os.mkdir(self.path("folder"))
        cases = [("missing_s.bmp", rb"cannot open: \S.*"), ("folder", rb"is a directory, not a converted file")]
        for name, message in cases:
            with self.subTest(name):
                status, out, err = self.preview(name, "p.bmp")
                self.assertEqual((status, out), (1, b""))
                self.assertRegex(err, rb"\Abmp565-preview: " + re.escape(name.encode()) + rb": " + message + rb"\n\Z")
                self.assertFalse(os.path.exists(self.path("p.bmp")))

    def test_the_converted_file_itself_is_never_overwritten(self):
        converted = expected_output(make_bmp(4, 4))
        self.write("a_s.bmp", converted)
        os.link(self.path("a_s.bmp"), self.path("twin.bmp"))
        for picture in ["a_s.bmp", os.path.join(".", "a_s.bmp"), self.path("a_s.bmp"), "twin.bmp"]:
            with self.subTest(picture=picture):
                self.assertEqual(self.preview("a_s.bmp", picture),
                                 (1, b"", note(b"it is the converted file itself; name another picture",
                                               picture.encode())))
                self.assertEqual(self.read("a_s.bmp"), converted)

    def test_pictures_that_cannot_be_written(self):
        self.write("a_s.bmp", expected_output(make_bmp(4, 4)))
        os.mkdir(self.path("folder"))
        for picture in ["folder", os.path.join("nowhere", "p.bmp")]:
            with self.subTest(picture=picture):
                status, out, err = self.preview("a_s.bmp", picture)
                self.assertEqual((status, out), (1, b""))
                self.assertRegex(err, rb"\Abmp565-preview: " + re.escape(picture.encode()) + rb": \S.*\n\Z")
        self.assertEqual(sorted(os.listdir(self.dir)), ["a_s.bmp", "folder"])

    @posix_only("Wine does not pass the file-size limit on to its writes")
    def test_a_write_that_fails_midway(self):
        def limit_file_size():
            import resource
            import signal
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))

        self.write("a_s.bmp", expected_output(make_bmp(40, 30)))
        for earlier in [None, b"an earlier picture"]:
            with self.subTest(earlier=earlier):
                if earlier:
                    self.write("p.bmp", earlier)
                self.assertEqual(self.preview("a_s.bmp", "p.bmp", preexec_fn=limit_file_size),
                                 (1, b"", b"bmp565-preview: p.bmp: File too large\n"))
                self.assertEqual(sorted(os.listdir(self.dir)), ["a_s.bmp"] + (["p.bmp"] if earlier else []))
                if earlier:
                    self.assertEqual(self.read("p.bmp"), earlier)
        # A picture small enough to wait whole in the buffer of standard
        # output fails when it is flushed there, at the end.
        with self.subTest(picture="-"), open(self.path("out.bmp"), "wb") as out:
            completed = run_companion(EMULATOR + [PREVIEW_PROGRAM, "a_s.bmp", "-"], stdin=subprocess.DEVNULL,
                                      stdout=out, stderr=subprocess.PIPE, cwd=self.dir, timeout=60,
                                      preexec_fn=limit_file_size)
            self.assertEqual((completed.returncode, completed.stderr),
                             (1, b"bmp565-preview: standard output: File too large\n"))


class Arguments(PreviewTest):
    def test_wrong_arguments_give_the_usage_and_status_2(self):
        self.write("a_s.bmp", expected_output(make_bmp(4, 4)))
        cases = [([], USAGE), (["a_s.bmp"], USAGE),
                 (["a_s.bmp", "p.bmp", "q.bmp"], b"bmp565-preview: extra operand 'q.bmp'\n" + USAGE),
                 (["-x", "a_s.bmp", "p.bmp"], b"bmp565-preview: unknown option '-x'\n" + USAGE),
                 (["--", "a_s.bmp"], USAGE)]
        for args, err in cases:
            with self.subTest(args=args):
                self.assertEqual(self.preview(*args), (2, b"", err))
        self.assertEqual(os.listdir(self.dir), ["a_s.bmp"])

    def test_help(self):
        for option in ["--help", "-h"]:
            with self.subTest(option):
                status, out, err = self.preview(option, "a_s.bmp", "p.bmp")
                self.assertEqual((status, err), (0, b""))
                self.assertTrue(out.startswith(USAGE), out)
                self.assertIn(b"Exit status", out)
        self.assertEqual(os.listdir(self.dir), [])

    def test_double_dash_ends_the_options(self):
        self.write("-a_s.bmp", expected_output(make_bmp(4, 4)))
        self.assertEqual(self.preview("--", "-a_s.bmp", "-p.bmp"), (0, b"", b""))
        self.assertEqual(self.read("-p.bmp"), picture_of(self.read("-a_s.bmp")))

    def test_dash_is_standard_input_and_standard_output(self):
        """As in bmp565-export: a file named - is reached as ./-."""
        converted = expected_output(make_bmp(5, 4))
        self.write("-", b"not this file")
        self.assertEqual(self.preview("-", "p.bmp", input=converted), (0, b"", skew_line(5, b"standard input")))
        self.assertEqual(self.read("p.bmp"), picture_of(converted))
        self.write("a_s.bmp", converted)
        for args, given in ((["a_s.bmp", "-"], None), (["-", "-"], converted)):
            with self.subTest(args=args):
                run = subprocess.run(EMULATOR + [PREVIEW_PROGRAM] + args, input=given or b"", capture_output=True,
                                     cwd=self.dir, timeout=60)
                self.assertEqual((run.returncode, run.stdout), (0, picture_of(converted)))
                self.assertEqual(run.stderr.replace(b"\r\n", b"\n"),
                                 skew_line(5, b"standard input" if given else b"a_s.bmp"))
        self.write("-", converted)
        self.assertEqual(self.preview(os.path.join(".", "-"), "q.bmp")[0], 0)
        self.assertEqual(self.read("q.bmp"), picture_of(converted))


class Reader(PreviewTest):
    """examples/read565.c, built for this computer as C and as C++: what it
    would send a display is the picture's rows, top-down, byte-swapped on
    request."""

    def assertReads(self, args, result, rows=None):
        """Every build of the reader gives `result`, and writes `rows` (no file when None)."""
        for reader in READERS:
            with self.subTest(reader=os.path.basename(reader)):
                if os.path.exists(self.path(args[1])):
                    os.remove(self.path(args[1]))
                self.assertEqual(self.run_program(reader, *args), result)
                if rows is None:
                    self.assertFalse(os.path.exists(self.path(args[1])))
                else:
                    self.assertEqual(self.read(args[1]), rows)

    def test_rows_as_the_preview_shows_them(self):
        for width, height in [(4, 1), (8, 5), (16, -3), (12, 7)]:
            with self.subTest(width=width, height=height):
                self.write("a.bmp", make_bmp(width, height, seed=width + height))
                self.assertEqual(self.run_tool("a.bmp").returncode, 0)
                self.assertEqual(self.preview("a_s.bmp", "a_p.bmp")[0], 0)
                rows = rows_top_down(self.read("a_p.bmp"))
                self.assertReads(["a_s.bmp", "rows.raw"], (0, b"", b""), rows)
                swapped = b"".join(rows[i + 1: i + 2] + rows[i: i + 1] for i in range(0, len(rows), 2))
                self.assertReads(["a_s.bmp", "swapped.raw", "swap"], (0, b"", b""), swapped)

    def test_the_bundled_sample(self):
        shutil.copy(SAMPLE, self.path("sample.bmp"))
        self.assertEqual(self.run_tool("sample.bmp").returncode, 0)
        self.assertEqual(self.preview("sample_s.bmp", "sample_p.bmp")[0], 0)
        self.assertReads(["sample_s.bmp", "rows.raw"], (0, b"", b""), rows_top_down(self.read("sample_p.bmp")))

    def test_a_row_buffer_as_wide_as_the_picture_or_wider(self):
        converted = expected_output(make_bmp(12, 3, seed=5))
        self.write("a_s.bmp", converted)
        rows = rows_top_down(picture_of(converted))
        swapped = b"".join(rows[i + 1: i + 2] + rows[i: i + 1] for i in range(0, len(rows), 2))
        for args, want in ((["12"], rows), (["13"], rows), (["65535"], rows), (["swap", "12"], swapped)):
            with self.subTest(args):
                self.assertReads(["a_s.bmp", "rows.raw"] + args, (0, b"", b""), want)

    def test_refusals(self):
        whole = expected_output(make_bmp(4, 4))
        cases = [("skewed", expected_output(make_bmp(5, 4)), [],
                  b"rows do not start on a pixel: convert a source whose width is a multiple of 4"),
                 ("short", whole[:-2], [], b"fewer values than width x height"),
                 ("header", whole[:53], [], b"not a converted file: shorter than 54 bytes, not BM, or not 24 bits"),
                 ("flat", whole[:22] + struct.pack("<i", 0) + whole[26:], [],
                  b"a width or height of 0, or beyond 65535")]
        # ImageMagick's 124-byte header, and a gap after the 40-byte one: the
        # converted values start with header or gap bytes.
        shifted = b"the source's pixel data did not start at byte 54: convert a source with a 40-byte header"
        cases += [("v5", expected_output(make_bmp(128, 2, offset=138, info_size=124)), [], shifted),
                  ("gap", expected_output(make_bmp(8, 2, offset=58)), [], shifted)]
        # The README's row[320] with a 400-wide file, and a buffer one value short.
        too_wide = b"a row does not fit in the row buffer"
        cases += [("wide", expected_output(make_bmp(400, 1)), ["swap", "320"], too_wide),
                  ("narrow", expected_output(make_bmp(12, 2)), ["11"], too_wide)]
        for name, data, args, reason in cases:
            with self.subTest(name):
                self.write(name, data)
                self.assertReads([name, "rows.raw"] + args,
                                 (1, b"", b"read565: " + name.encode() + b": " + reason + b"\n"))

    def test_a_refused_file_leaves_an_earlier_output_alone(self):
        self.write("wide", expected_output(make_bmp(8, 2)))
        for reader in READERS:
            with self.subTest(reader=os.path.basename(reader)):
                self.write("rows.raw", b"earlier rows")
                self.assertEqual(self.run_program(reader, "wide", "rows.raw", "4")[0], 1)
                self.assertEqual(self.read("rows.raw"), b"earlier rows")

    def test_wrong_operands_give_the_usage_and_status_2(self):
        self.write("a_s.bmp", expected_output(make_bmp(4, 2)))
        usage = b"usage: read565 CONVERTED ROWS [swap] [ROW_VALUES]\n"
        operands = [["swapped"], ["0"], ["65536"], ["-4"], ["+4"], ["4x"], [""], ["4", "swap"], ["swap", "swap"],
                    ["swap", "4", "4"]]
        for args in [[], ["a_s.bmp"]] + [["a_s.bmp", "r"] + more for more in operands]:
            with self.subTest(args):
                for reader in READERS:
                    self.assertEqual(self.run_program(reader, *args), (2, b"", usage))
                self.assertFalse(os.path.exists(self.path("r")))


if __name__ == "__main__":
    unittest.main()
