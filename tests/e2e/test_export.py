"""bmp565-export as a person runs it: real files in a fresh directory, exit
status and standard error compared exactly, and every output checked against
an oracle worked out here from the pixel values themselves (the C headers are
compiled and run as C99 and as C++11 to print their values).

    test_export.py [unittest options] --export EXPORT --tool EMULATOR... BMP565
"""

import os
import random
import re
import shutil
import struct
import subprocess
import sys
import unittest


HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from bmptool import (TOOL, ToolTest, limit_address_space, on_windows_build, posix_only, run_companion,  # noqa: E402
                     sanitized_build, stop_and_continue, take_program, wait_until_drained, write_sparse_bitmap)
from crosstools import ARM_GCC, AVR_GCC, arm_newlib_missing, avr_libc_missing  # noqa: E402
from faultfs import FaultFs  # noqa: E402

EXPORT_PROGRAM = take_program("--export")

try:
    from PIL import Image
except ImportError:
    Image = None

EMULATOR = TOOL[:-1]
SAMPLE = os.path.join(HERE, "..", "..", "examples", "sample.bmp")
USAGE = b"usage: bmp565-export [OPTION]... SOURCE [OUTPUT]\n  or:  bmp565-export [OPTION]... SOURCE... OUTPUT\n"
WIDTHS = list(range(1, 10)) + [70, 135]
BI_RGB, BI_BITFIELDS = 0, 3
STANDARD_MASKS = (0x00FF0000, 0x0000FF00, 0x000000FF)


def host_compilers():
    """The host's C and C++ compilers, each with the strict flags a firmware build may use."""
    strict = ["-Wall", "-Wextra", "-Werror", "-pedantic"]
    found = []
    for compiler, std in (("cc", "-std=c99"), ("c++", "-std=c++11")):
        path = shutil.which(compiler)
        if path:
            found.append((compiler, [path, std] + strict))
    return found


# ---- the oracle --------------------------------------------------------------

def random_picture(width, height, seed):
    """Rows top-down of (red, green, blue, alpha) tuples."""
    rng = random.Random(seed)
    return [[tuple(rng.randrange(256) for _ in range(4)) for _ in range(width)] for _ in range(height)]


def make_source(picture, bits=24, info_size=40, gap=0, top_down=False, compression=None, masks=STANDARD_MASKS):
    """A bitmap of `picture`, rows padded to four bytes, stored bottom-up
    unless `top_down`, with `gap` bytes of filler before the pixel data. At
    32 bits with BI_BITFIELDS the masks follow a 40-byte header or sit in a
    longer one."""
    height, width = len(picture), len(picture[0])
    if compression is None:
        compression = BI_BITFIELDS if bits == 32 and info_size == 40 else BI_RGB
    row_bytes = (width * bits + 31) // 32 * 4
    rows = []
    for row in picture if top_down else reversed(picture):
        data = b"".join(bytes((b, g, r)) + (bytes((a,)) if bits == 32 else b"") for r, g, b, a in row)
        rows.append(data.ljust(row_bytes, b"\xa5"))
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", info_size, width, -height if top_down else height, 1, bits,
                       compression, len(pixels), 2835, 2835, 0, 0)
    extra = struct.pack("<III", *masks) if compression == BI_BITFIELDS else b""
    if info_size == 40:
        headers = info + extra
    else:
        headers = (info + extra.ljust(16, b"\0"))[:info_size].ljust(info_size, b"\0")
    offset = 14 + len(headers) + gap
    head = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return head + headers + b"\x5a" * gap + pixels


def rgb565(r, g, b):
    return (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3


def values_of(picture, rows="top-down"):
    ordered = picture if rows == "top-down" else list(reversed(picture))
    return [rgb565(r, g, b) for row in ordered for r, g, b, _ in row]


def expected_raw(picture, byte_order="little", rows="top-down"):
    return struct.pack(("<" if byte_order == "little" else ">") + "%dH" % (len(picture) * len(picture[0])),
                       *values_of(picture, rows))


def expected_bitmap(picture, rows="top-down"):
    height, width = len(picture), len(picture[0])
    row_bytes = (2 * width + 3) // 4 * 4
    ordered = picture if rows == "top-down" else list(reversed(picture))
    pixels = b"".join(struct.pack("<%dH" % width, *values_of([row])).ljust(row_bytes, b"\0") for row in ordered)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if rows == "top-down" else height, 1, 16, BI_BITFIELDS,
                       len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 66 + len(pixels), 0, 0, 66) + info + \
        struct.pack("<III", 0xF800, 0x07E0, 0x001F) + pixels


def printed_values(picture, byte_order="little", rows="top-down"):
    """What a C program prints for the array: each uint16_t, its bytes swapped for "big"."""
    values = values_of(picture, rows)
    if byte_order == "big":
        values = [(v & 0xFF) << 8 | v >> 8 for v in values]
    return values


# The array's definition (the last of the lines that the preprocessor chooses
# from), then its values up to the closing brace.
ARRAY = re.compile(rb"const uint16_t (\w+)\[(\w+)_WIDTH \* \2_HEIGHT\][^;{\n]* = \{\n(?:#.*\n)*((?: .*\n)*)\};\n")


def parse_header(text):
    """Identifier, defines and values of a c export, read as a C compiler would see them."""
    match = ARRAY.search(text)
    if not match:
        raise AssertionError("no array in:\n" + text.decode("latin-1"))
    ident, upper = match.group(1).decode(), match.group(2).decode()
    defines = dict(re.findall(rb"#define (\w+) (\d+)\n", text))
    size = (int(defines[upper.encode() + b"_WIDTH"]), int(defines[upper.encode() + b"_HEIGHT"]))
    values = [int(v, 16) for v in re.findall(rb"0x([0-9a-f]{4}),", match.group(3))]
    return ident, upper, size, values


# ---- the runs ----------------------------------------------------------------

MANUAL_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "doc", "bmp565-export.1.in")


class ExportTest(ToolTest):
    def run_program(self, program, *args, **kwargs):
        if "input" not in kwargs:
            kwargs.setdefault("stdin", subprocess.DEVNULL)
        kwargs.setdefault("stdout", subprocess.PIPE)
        completed = run_companion(EMULATOR + [program] + list(args), stderr=subprocess.PIPE, cwd=self.dir,
                                  timeout=120, **kwargs)
        return completed.returncode, completed.stdout, completed.stderr.replace(b"\r\n", b"\n")

    def export(self, *args, **kwargs):
        return self.run_program(EXPORT_PROGRAM, *args, **kwargs)

    def assertExported(self, *args, **kwargs):
        """Runs an export that must succeed silently; gives its standard output."""
        status, out, err = self.export(*args, **kwargs)
        self.assertEqual((status, err), (0, b""), args)
        return out

    def assertRefused(self, args, status, err, stdin=None):
        """A refusal: its status and line, nothing on standard output, and no
        file of the folder made or changed."""
        before = {name: self.read(name) for name in os.listdir(self.dir) if os.path.isfile(self.path(name))}
        kwargs = {"input": stdin} if stdin is not None else {}
        got = self.export(*args, **kwargs)
        if isinstance(err, re.Pattern):
            self.assertEqual(got[:2], (status, b""), args)
            self.assertRegex(got[2], err)
        else:
            self.assertEqual(got, (status, b"", err), args)
        after = {name: self.read(name) for name in os.listdir(self.dir) if os.path.isfile(self.path(name))}
        self.assertEqual(after, before)

    def run_compiled(self, compilers, lines):
        """main.c of `lines`, built by each of `compilers` and run: its
        standard output, after checking that every build printed the same."""
        self.write("main.c", "\n".join(lines).encode() + b"\n")
        results = []
        for name, command in compilers:
            program = self.path("main_" + name.replace("+", "p"))
            source = ["-x", "c++", "main.c"] if name == "c++" else ["main.c"]
            build = subprocess.run(command + source + ["-o", program], cwd=self.dir, capture_output=True, timeout=120)
            self.assertEqual(build.returncode, 0, build.stderr.decode(errors="replace"))
            results.append(subprocess.run([program], capture_output=True, check=True, timeout=60).stdout)
        self.assertEqual(len(set(results)), 1)
        return results[0]

    def compile_and_run(self, headers):
        """Compiles one program that includes every header and prints each
        array, as C99 and as C++11 with warnings as errors; gives the printed
        values of each identifier, after checking that both agree."""
        compilers = host_compilers()
        if not compilers:
            self.skipTest("no host C or C++ compiler")
        lines = ["#include <stdio.h>"] + ['#include "%s"' % h for h, _ in headers] + ["int main(void) {"]
        for _, ident in headers:
            upper = ident.upper()
            lines.append('    { unsigned long i; printf("%s %%d %%d\\n", %s_WIDTH, %s_HEIGHT);' % (ident, upper, upper))
            lines.append('      for (i = 0; i < (unsigned long)(%s_WIDTH * %s_HEIGHT); ++i) printf("%%04x\\n", '
                         '(unsigned)%s[i]); }' % (upper, upper, ident))
        lines += ["    return 0;", "}"]
        printed, current = {}, None
        for line in self.run_compiled(compilers, lines).decode().splitlines():
            if " " in line:
                current, w, h = line.split()
                printed[current] = ((int(w), int(h)), [])
            else:
                printed[current][1].append(int(line, 16))
        return printed


SOURCE_KINDS = [
    ("24-bit, 40-byte header", dict(bits=24, info_size=40)),
    ("24-bit, 124-byte header, gap", dict(bits=24, info_size=124, gap=6)),
    ("32-bit BI_BITFIELDS, 40-byte header, gap", dict(bits=32, info_size=40, gap=3)),
    ("32-bit BI_RGB, 124-byte header", dict(bits=32, info_size=124)),
]


class Pixels(ExportTest):
    """Every pixel of every kind of source packs with the rule, in its place."""

    def test_every_width_kind_and_row_order_of_source(self):
        for width in WIDTHS:
            for top_down in (False, True):
                for kind, shape in SOURCE_KINDS:
                    with self.subTest(width=width, top_down=top_down, kind=kind):
                        picture = random_picture(width, 3, seed=width * 7 + top_down)
                        self.write("s.bmp", make_source(picture, top_down=top_down, **shape))
                        self.assertExported("s.bmp", "s.raw")
                        self.assertEqual(self.read("s.raw"), expected_raw(picture))

    def test_other_header_sizes_and_masks_in_the_header(self):
        for info_size in (52, 56, 108):
            for bits, compression in ((24, BI_RGB), (32, BI_RGB), (32, BI_BITFIELDS)):
                with self.subTest(info_size=info_size, bits=bits, compression=compression):
                    picture = random_picture(5, 2, seed=info_size + bits)
                    self.write("s.bmp", make_source(picture, bits=bits, info_size=info_size, compression=compression))
                    out = self.assertExported("--format", "raw", "s.bmp", "-")
                    self.assertEqual(out, expected_raw(picture))

    def test_equals_bmp565_for_a_width_that_is_a_multiple_of_4(self):
        for width, height in ((4, 3), (8, 5), (16, 1)):
            with self.subTest(width=width, height=height):
                picture = random_picture(width, height, seed=width)
                self.write("a.bmp", make_source(picture))
                self.assertEqual(subprocess.run(TOOL + ["a.bmp"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                                cwd=self.dir, timeout=60).returncode, 0)
                self.assertExported("--format=raw", "--rows=bottom-up", "a.bmp", "a.out")
                self.assertEqual(self.read("a.out"), self.read("a_s.bmp")[54:])

    def test_the_bundled_sample(self):
        shutil.copy(SAMPLE, self.path("sample.bmp"))
        with open(SAMPLE, "rb") as f:
            source = f.read()
        width, height = struct.unpack_from("<ii", source, 18)
        row_bytes = (3 * width + 3) // 4 * 4
        picture = [[tuple(source[54 + y * row_bytes + 3 * x: 54 + y * row_bytes + 3 * x + 3][::-1]) + (0,)
                    for x in range(width)] for y in reversed(range(height))]
        self.assertExported("sample.bmp", "sample.raw")
        self.assertEqual(self.read("sample.raw"), expected_raw(picture))


class Formats(ExportTest):
    """All three formats, both byte orders and both row orders."""

    CASES = [(width, top_down, kind) for width in (1, 3, 70) for top_down in (False, True)
             for kind in (SOURCE_KINDS[0], SOURCE_KINDS[2])]

    def sources(self):
        for width, top_down, (kind, shape) in self.CASES:
            picture = random_picture(width, 4, seed=width + 100 * top_down)
            self.write("s.bmp", make_source(picture, top_down=top_down, **shape))
            yield dict(width=width, top_down=top_down, kind=kind), picture

    def test_raw(self):
        for case, picture in self.sources():
            for order in ("little", "big"):
                for rows in ("top-down", "bottom-up"):
                    with self.subTest(byte_order=order, rows=rows, **case):
                        self.assertExported("s.bmp", "--byte-order=" + order, "--rows", rows, "out.bin")
                        self.assertEqual(self.read("out.bin"), expected_raw(picture, order, rows))

    def test_bmp(self):
        for case, picture in self.sources():
            for rows in ("top-down", "bottom-up"):
                with self.subTest(rows=rows, **case):
                    self.assertExported("--rows=" + rows, "s.bmp", "out.bmp")
                    self.assertEqual(self.read("out.bmp"), expected_bitmap(picture, rows))

    @unittest.skipUnless(Image, "Pillow is not installed")
    def test_bmp_opens_in_pillow(self):
        for width, rows in ((5, "top-down"), (6, "bottom-up")):
            with self.subTest(width=width, rows=rows):
                picture = random_picture(width, 3, seed=width)
                self.write("s.bmp", make_source(picture))
                self.assertExported("--rows=" + rows, "s.bmp", "out.bmp")
                with Image.open(self.path("out.bmp")) as im:
                    self.assertEqual(im.size, (width, 3))
                    got = [(r >> 3, g >> 2, b >> 3) for r, g, b in im.convert("RGB").getdata()]
                self.assertEqual(got, [(r >> 3, g >> 2, b >> 3) for row in picture for r, g, b, _ in row])

    def test_c_values_as_written(self):
        for case, picture in self.sources():
            for order in ("little", "big"):
                for rows in ("top-down", "bottom-up"):
                    with self.subTest(byte_order=order, rows=rows, **case):
                        self.assertExported("s.bmp", "pic.h", "--byte-order", order, "--rows=" + rows)
                        ident, upper, size, values = parse_header(self.read("pic.h"))
                        self.assertEqual((ident, upper, size), ("pic", "PIC", (case["width"], 4)))
                        self.assertEqual(values, printed_values(picture, order, rows))

    def test_c_compiled_and_run(self):
        """One program includes a header of every kind and prints them all."""
        headers, want = [], {}
        for i, (case, picture) in enumerate(self.sources()):
            for order in ("little", "big"):
                for rows in ("top-down", "bottom-up"):
                    ident = "pic%d_%s_%s" % (i, order, rows.replace("-", "_"))
                    self.assertExported("s.bmp", ident + ".h", "--byte-order=" + order, "--rows=" + rows)
                    headers.append((ident + ".h", ident))
                    want[ident] = ((case["width"], 4), printed_values(picture, order, rows))
        self.assertEqual(self.compile_and_run(headers), want)

    def test_c_header_layout(self):
        picture = random_picture(2, 1, seed=5)
        self.write("s.bmp", make_source(picture))
        text = self.assertExported("s.bmp")
        self.assertNotIn(b"\r", text)
        self.assertTrue(text.startswith(b"/* s.bmp: 2 x 1 pixels"), text)
        for line in (b"#ifndef S_H\n#define S_H\n", b"#include <stdint.h>\n", b"#define S_WIDTH 2\n",
                     b"#define S_HEIGHT 1\n", b"static const uint16_t s[S_WIDTH * S_HEIGHT] = {\n",
                     b"rows top-down", b"Byte order little"):
            self.assertIn(line, text)
        self.assertTrue(text.endswith(b"};\n\n#endif /* S_H */\n"), text)
        self.assertIn(b"rows bottom-up", self.assertExported("--rows=bottom-up", "s.bmp"))
        self.assertIn(b"Byte order big", self.assertExported("--byte-order=big", "s.bmp"))

    def test_the_format_follows_the_extension(self):
        picture = random_picture(3, 2, seed=9)
        self.write("s.bmp", make_source(picture))
        raw, bitmap = expected_raw(picture), expected_bitmap(picture)
        # Distinct names: Windows file names do not tell case apart.
        cases = [("out.bmp", bitmap), ("UPPER.BMP", bitmap), ("out.bin", raw), ("mixed.Raw", raw),
                 ("out.bmp.h", None), ("out", None), ("out.bmp.txt", None)]
        for output, want in cases:
            with self.subTest(output=output):
                self.assertExported("s.bmp", output)
                if want is None:
                    self.assertEqual(parse_header(self.read(output))[3], printed_values(picture))
                else:
                    self.assertEqual(self.read(output), want)
        self.assertExported("--format=c", "s.bmp", "forced.bmp")
        self.assertEqual(parse_header(self.read("forced.bmp"))[3], printed_values(picture))
        self.assertExported("--format=bmp", "s.bmp", "forced.h")
        self.assertEqual(self.read("forced.h"), bitmap)


class Names(ExportTest):
    def test_default_identifiers(self):
        picture = random_picture(2, 2, seed=1)
        self.write("s.bmp", make_source(picture))
        # Names that C or C++ reserve, or that <stdio.h> or C++ take, are repaired.
        cases = [("icon-2.h", "icon_2"), ("2x.h", "img_2x"), ("int.h", "int_img"), ("size.h", "size_img"),
                 ("wchar.h", "wchar_img"), ("and.h", "and_img"), ("logo.v2.h", "logo_v2"), (".h", "image"),
                 ("caf\xe9.h", "caf"),  # é is two bytes in UTF-8
                 ("std.h", "std_img"), ("stdout.h", "stdout_img"), ("__LINE__.h", "LINE"), ("_stdint.h", "stdint"),
                 ("a--b_.h", "a_b"), ("_Pragma.h", "Pragma"), ("EOF.h", "EOF_img")]
        headers = []
        for output, ident in cases:
            with self.subTest(output=output):
                if on_windows_build() and not output.isascii():
                    continue
                self.assertExported("s.bmp", output)
                self.assertEqual(parse_header(self.read(output))[0], ident)
                if ident != "image":
                    headers.append((output, ident))
        self.assertEqual(sorted(self.compile_and_run(headers)), sorted(ident for _, ident in headers))

    def test_default_identifier_on_standard_output(self):
        picture = random_picture(2, 2, seed=1)
        self.write("my logo.bmp", make_source(picture))
        self.assertEqual(parse_header(self.assertExported("my logo.bmp"))[0], "my_logo")
        self.assertEqual(parse_header(self.assertExported("my logo.bmp", "-"))[0], "my_logo")
        self.assertEqual(parse_header(self.assertExported("-", input=make_source(picture)))[0], "image")
        self.assertEqual(parse_header(self.assertExported("-", "-", input=make_source(picture)))[0], "image")
        if not on_windows_build():
            for stream in ("/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"):
                with self.subTest(stream):
                    status, out, err = self.export("my logo.bmp", stream)
                    self.assertEqual((status, err), (0, b""))
                    self.assertEqual(parse_header(out)[0], "my_logo")

    def test_given_identifier(self):
        picture = random_picture(2, 2, seed=1)
        self.write("s.bmp", make_source(picture))
        self.assertEqual(parse_header(self.assertExported("--name=Splash_1", "s.bmp"))[:2],
                         ("Splash_1", "SPLASH_1"))
        self.assertEqual(parse_header(self.assertExported("--name", "a", "--name=b", "s.bmp"))[0], "b")

    @posix_only("Windows file names cannot hold control characters")
    def test_the_comment_shows_a_harmless_source_name(self):
        picture = random_picture(2, 2, seed=1)
        name = "a\n*\x1b\xff.bmp"  # ÿ is two bytes in UTF-8
        self.write(name, make_source(picture))
        self.assertExported(name, "pic.h")
        self.assertTrue(self.read("pic.h").startswith(b"/* a?*???.bmp: 2 x 2 pixels"), self.read("pic.h"))
        self.assertIn("pic", self.compile_and_run([("pic.h", "pic")]))


class Streams(ExportTest):
    def test_source_on_standard_input(self):
        picture = random_picture(7, 5, seed=3)
        for kind, shape in SOURCE_KINDS:
            with self.subTest(kind=kind):
                source = make_source(picture, **shape)
                self.assertExported("-", "out.raw", input=source)
                self.assertEqual(self.read("out.raw"), expected_raw(picture))
                out = self.assertExported("--format=raw", "--rows=bottom-up", "-", input=source)
                self.assertEqual(out, expected_raw(picture, rows="bottom-up"))

    def test_output_to_standard_output(self):
        picture = random_picture(6, 3, seed=4)
        self.write("s.bmp", make_source(picture, top_down=True))
        self.assertEqual(self.assertExported("--format=bmp", "s.bmp", "-"), expected_bitmap(picture))
        self.assertEqual(self.assertExported("s.bmp", "--format=raw", "--byte-order=big"),
                         expected_raw(picture, "big"))
        self.assertEqual(parse_header(self.assertExported("s.bmp"))[3], printed_values(picture))
        self.assertEqual(sorted(os.listdir(self.dir)), ["s.bmp"])

    def test_a_large_picture_through_pipes(self):
        picture = random_picture(135, 240, seed=5)
        source = make_source(picture, bits=32, info_size=124, gap=2)
        self.assertEqual(self.assertExported("--format=raw", "--byte-order=big", "-", input=source),
                         expected_raw(picture, "big"))

    def test_standard_input_beyond_its_limit(self):
        source = make_source(random_picture(4, 4, seed=1))
        self.assertRefused(["-", "out.h"], 1, b"bmp565-export: -: it holds more than the 256 MiB that are taken "
                                             b"from a stream; name a file instead\n",
                           stdin=source + bytes(256 * 1024 * 1024))

    @posix_only("Wine has no /dev/zero")
    def test_a_named_file_that_cannot_seek_beyond_the_limit(self):
        """A named file gets no advice to name a file."""
        os.symlink("/dev/zero", self.path("zero.bmp"))
        self.assertRefused(["zero.bmp", "out.h"], 1, b"bmp565-export: zero.bmp: it holds more than the 256 MiB "
                                                      b"that are taken from a file that cannot seek\n")

    @posix_only("Wine has no FIFOs")
    def test_a_named_fifo(self):
        picture = random_picture(5, 3, seed=2)
        os.mkfifo(self.path("pipe.bmp"))
        writer = subprocess.Popen(["sh", "-c", 'cat > "$1"', "sh", self.path("pipe.bmp")], stdin=subprocess.PIPE)
        writer.stdin.write(make_source(picture))
        writer.stdin.close()
        self.assertExported("pipe.bmp", "out.raw")
        writer.wait(timeout=60)
        self.assertEqual(self.read("out.raw"), expected_raw(picture))

    def test_a_closed_standard_output_pipe(self):
        """SIGPIPE is ignored, so the write fails (EPIPE) and says so."""
        self.write("s.bmp", make_source(random_picture(70, 70, seed=6)))
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            status, _, err = self.export("s.bmp", stdout=write_end)
        finally:
            os.close(write_end)
        self.assertEqual(status, 1)
        if on_windows_build():
            self.assertRegex(err, rb"\Abmp565-export: standard output: \S.*\n\Z")
        else:
            self.assertEqual(err, b"bmp565-export: standard output: Broken pipe\n")

    def test_a_closed_standard_output(self):
        self.write("s.bmp", make_source(random_picture(4, 4, seed=6)))
        status, _, err = self.export("s.bmp", stdout=subprocess.DEVNULL, preexec_fn=lambda: os.close(1))
        self.assertEqual(status, 1)
        self.assertRegex(err, rb"\Abmp565-export: standard output: \S.*\n\Z")

    def test_standard_input_is_left_alone(self):
        """A named source never reads standard input: one held open does not stop it."""
        picture = random_picture(3, 3, seed=2)
        self.write("s.bmp", make_source(picture))
        run = subprocess.Popen(EMULATOR + [EXPORT_PROGRAM, "s.bmp", "--format=raw"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.dir)
        try:
            out, err = run.communicate(timeout=60)
        finally:
            run.kill()
            run.wait()
        self.assertEqual((run.returncode, out, err), (0, expected_raw(picture), b""))

    def test_pictures_larger_than_a_read_window(self):
        """Rows are read some 256 KiB at a time: from the end when the row orders differ."""
        picture = random_picture(400, 300, seed=11)
        cases = [(dict(bits=24), "top-down"), (dict(bits=32, info_size=124, top_down=True), "bottom-up"),
                 (dict(bits=24, gap=1), "bottom-up")]
        for shape, rows in cases:
            with self.subTest(rows=rows, **shape):
                self.write("big.bmp", make_source(picture, **shape))
                self.assertExported("--rows=" + rows, "big.bmp", "big.raw")
                self.assertEqual(self.read("big.raw"), expected_raw(picture, rows=rows))

    @posix_only("job control is POSIX, and Wine has no FIFOs")
    def test_a_stream_is_read_on_after_two_stops(self):
        # Ctrl+Z and fg while the export waits for more of its source: it
        # goes on as cat would.
        picture = random_picture(64, 64, seed=8)
        source = make_source(picture)
        os.mkfifo(self.path("pipe.bmp"))
        for label, args in (("standard input", ["-", "out.raw"]), ("FIFO", ["pipe.bmp", "out.raw"])):
            with self.subTest(label):
                stdin = subprocess.PIPE if args[0] == "-" else subprocess.DEVNULL
                proc = subprocess.Popen(EMULATOR + [EXPORT_PROGRAM] + args, cwd=self.dir, stdin=stdin,
                                        stderr=subprocess.PIPE, process_group=0)
                self.addCleanup(proc.kill)
                with (proc.stdin or open(self.path("pipe.bmp"), "wb", buffering=0)) as writer:
                    writer.write(source[:1000])
                    writer.flush()
                    wait_until_drained(self, proc.pid, writer)
                    stop_and_continue(self, proc.pid)
                    writer.write(source[1000:])
                with proc.stderr:
                    err = proc.stderr.read()
                self.assertEqual((proc.wait(timeout=60), err), (0, b""))
                self.assertEqual(self.read("out.raw"), expected_raw(picture))
                os.remove(self.path("out.raw"))

    @posix_only("Wine does not pass the file-size limit on to its writes")
    def test_a_write_that_fails_midway_keeps_the_earlier_output(self):
        def limit_file_size():
            import resource
            import signal
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1000, 1000))

        self.write("s.bmp", make_source(random_picture(40, 30, seed=7)))
        self.write("out.h", b"the earlier header")
        self.assertEqual(self.export("s.bmp", "out.h", preexec_fn=limit_file_size),
                         (1, b"", b"bmp565-export: out.h: File too large\n"))
        self.assertEqual(self.read("out.h"), b"the earlier header")
        self.assertEqual(sorted(os.listdir(self.dir)), ["out.h", "s.bmp"])


# ---- where the array goes: alignment, section, PROGMEM, linkage -------------

STRICT = ["-Wall", "-Wextra", "-Werror", "-pedantic"]
# A language as a firmware build compiles it: the driver and its options.
LANGUAGES = {"C99": ("cc", ["-std=c99"]), "C11": ("cc", ["-std=c11"]), "C++11": ("c++", ["-x", "c++", "-std=c++11"])}
# On a Cortex-M4 at -Os, as the firmware of a display builds.
CORTEX_M4 = ["-mcpu=cortex-m4", "-mthumb", "-Os", "-fno-exceptions"]
ATMEGA328P = ["-mmcu=atmega328p", "-Os"]
# Where the ATmega328P's RAM starts in avr-gcc's addresses; flash lies below 0x800000.
AVR_RAM_START = 0x800100
AVR_FLASH_END = 0x800000

# The options of each header, the alignment its array's address must show,
# and the linker section it must lie in.
PLACEMENTS = [
    ("align4", ["--align=4"], 4, None),
    ("align64", ["--align=64"], 64, None),
    ("align4096", ["--align=4096"], 4096, None),
    ("section", ["--section=.pictures"], 2, ".pictures"),
    ("align256_section", ["--align=256", "--section=.pictures"], 256, ".pictures"),
    ("progmem", ["--progmem"], 2, None),
    ("progmem_align32", ["--progmem", "--align=32"], 32, None),
]


ARM_MISSING = arm_newlib_missing()
AVR_MISSING = avr_libc_missing()


def defining_file(idents, headers):
    """The one file that defines the arrays of extern headers."""
    return "".join("#define %s_IMPLEMENTATION\n#include \"%s\"\n" % (i.upper(), h) for i, h in zip(idents, headers))


def including_file(headers, body):
    return "".join('#include "%s"\n' % h for h in headers) + body


# Declared with C linkage, so that a C file and a C++ one meet.
SEEN_ELSEWHERE = '#ifdef __cplusplus\nextern "C"\n#endif\nconst void *seen_elsewhere(int which);\n'


def address_printer(idents):
    """main(): each array's name, its address modulo 4096, whether another file
    (seen_elsewhere()) has it at the same address, and its values."""
    lines = ["#include <stdio.h>", SEEN_ELSEWHERE + "int main(void) {", "    unsigned long i;"]
    for n, ident in enumerate(idents):
        upper = ident.upper()
        lines.append('    printf("%s %%lu %%d\\n", (unsigned long)((uintptr_t)%s %% 4096), seen_elsewhere(%d) == %s);'
                     % (ident, ident, n, ident))
        lines.append('    for (i = 0; i < (unsigned long)(%s_WIDTH * %s_HEIGHT); ++i)' % (upper, upper))
        lines.append('        printf("%%04x\\n", (unsigned)%s[i]);' % ident)
    return "\n".join(lines + ["    return 0;", "}", ""])


def address_teller(idents):
    """seen_elsewhere(): the address of each array as another file sees it."""
    cases = "".join("    if (which == %d) return %s;\n" % (n, ident) for n, ident in enumerate(idents))
    return SEEN_ELSEWHERE + "const void *seen_elsewhere(int which) {\n%s    return 0;\n}\n" % cases


def symbols(nm_output):
    """nm -S's defined symbols: name to a list of (address, size, type)."""
    found = {}
    for line in nm_output.splitlines():
        fields = line.split()
        if len(fields) == 4:
            found.setdefault(fields[3], []).append((int(fields[0], 16), int(fields[1], 16), fields[2]))
    return found


def sections(objdump_output):
    """objdump -h's sections: name to (address, size)."""
    found = {}
    for match in re.finditer(r"^\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s", objdump_output, re.M):
        found[match.group(1)] = (int(match.group(3), 16), int(match.group(2), 16))
    return found


def symbol_sections(objdump_t_output):
    """objdump -t's symbols: name to the section each lies in."""
    found = {}
    for line in objdump_t_output.splitlines():
        fields = line.split()
        if len(fields) >= 5 and re.fullmatch(r"[0-9a-f]{8,16}", fields[0]):
            found[fields[-1]] = fields[-3]
    return found


class Placement(ExportTest):
    """What --align, --section, --progmem and --linkage write, compiled as a
    firmware build compiles it: on this computer as C99, C11 and C++11, for
    a Cortex-M4 and for an ATmega328P."""

    def setUp(self):
        super().setUp()
        self.picture = random_picture(5, 3, seed=12)
        self.write("s.bmp", make_source(self.picture))

    def export_placements(self, *more, only=None):
        """One header for each placement; their identifiers and file names."""
        idents = []
        for ident, options, _, _ in PLACEMENTS:
            if only is None or ident in only:
                self.assertExported(*options, *more, "s.bmp", ident + ".h")
                idents.append(ident)
        return idents, [i + ".h" for i in idents]

    def run_tool(self, command, ok=True):
        done = subprocess.run(command, cwd=self.dir, capture_output=True, text=True, timeout=120)
        if ok:
            self.assertEqual(done.returncode, 0, " ".join(command) + "\n" + done.stderr)
        return done

    def host_compile(self, language, source, output):
        driver, options = LANGUAGES[language]
        found = shutil.which(driver)
        if not found:
            self.skipTest("no host %s compiler" % driver)
        self.run_tool([found] + options + STRICT + ["-c", source, "-o", output])
        return output

    def check_printed(self, printed, idents, same_address):
        want_values = ["%04x" % v for v in printed_values(self.picture)]
        lines, alignments = printed.splitlines(), {p[0]: p[2] for p in PLACEMENTS}
        for ident in idents:
            at = lines.index(next(line for line in lines if line.startswith(ident + " ")))
            _, offset, same = lines[at].split()
            self.assertEqual(int(offset) % alignments[ident], 0, "%s at %s modulo 4096" % (ident, offset))
            self.assertEqual(same, "1" if same_address else "0", ident)
            self.assertEqual(lines[at + 1: at + 1 + len(want_values)], want_values, ident)

    def test_extern_on_this_computer_in_every_language_mix(self):
        """The defining file, the printing file and another one, each in its
        own language: one array, aligned, with the picture's values."""
        idents, headers = self.export_placements("--linkage=extern")
        self.write("defs.c", defining_file(idents, headers).encode())
        self.write("main.c", including_file(headers, address_printer(idents)).encode())
        self.write("other.c", including_file(headers, address_teller(idents)).encode())
        mixes = [("C99", "C99", "C99"), ("C11", "C11", "C11"), ("C++11", "C++11", "C++11"),
                 ("C++11", "C99", "C11"), ("C99", "C++11", "C++11"), ("C11", "C99", "C++11")]
        for mix in mixes:
            with self.subTest(defining=mix[0], printing=mix[1], other=mix[2]):
                objects = [self.host_compile(language, name, "%s_%d.o" % (name, n))
                           for n, (language, name) in enumerate(zip(mix, ("defs.c", "main.c", "other.c")))]
                self.run_tool([shutil.which("c++"), "-o", "program"] + objects)
                self.check_printed(self.run_tool([self.path("program")]).stdout, idents, same_address=True)

    def test_static_on_this_computer(self):
        """Without --linkage the header defines the array in the file that includes it."""
        idents, headers = self.export_placements()
        self.write("main.c", including_file(headers, address_printer(idents)).encode())
        self.write("other.c", including_file(headers, address_teller(idents)).encode())
        for language in LANGUAGES:
            with self.subTest(language):
                objects = [self.host_compile(language, name, name + ".o") for name in ("main.c", "other.c")]
                self.run_tool([shutil.which("c++"), "-o", "program"] + objects)
                # Each including file holds a copy of its own.
                self.check_printed(self.run_tool([self.path("program")]).stdout, idents, same_address=False)

    def test_each_language_takes_its_own_way_to_align(self):
        self.assertExported("--align=64", "s.bmp", "a.h")
        ways = {"C99": b"__attribute__((aligned(64)))", "C11": b"_Alignas(64)", "C++11": b"alignas(64)"}
        for language, way in ways.items():
            with self.subTest(language):
                driver, options = LANGUAGES[language]
                chosen = self.run_tool([driver] + options + ["-E", "-P", "a.h"]).stdout.encode()
                self.assertEqual([w for w in ways.values() if re.search(rb"(?<![\w])" + re.escape(w), chosen)], [way])

    def test_other_compilers_are_told_in_words(self):
        """A compiler without GCC's attributes (GCC made to look like one) stops
        at #error with a sentence; in C11 alignment needs no attribute."""
        self.assertExported("--align=32", "s.bmp", "aligned.h")
        self.assertExported("--section=.pictures", "--linkage=extern", "s.bmp", "placed.h")
        self.write("placed.c", b"#define PLACED_IMPLEMENTATION\n#include \"placed.h\"\n")
        plain = ["cc", "-U__GNUC__", "-U__clang__", "-E"]
        cases = [("aligned.h", "-std=c99", "aligned is to be aligned to 32 bytes, which takes C11, C++11, GCC, Clang "
                                           "or Arm's compiler"),
                 ("placed.c", "-std=c11", "placed is to go into the linker section .pictures, which takes GCC, "
                                          "Clang or Arm's compiler"),
                 ("aligned.h", "-std=c11", None)]
        for source, std, sentence in cases:
            with self.subTest(source=source, std=std):
                done = self.run_tool(plain + [std, source], ok=sentence is None)
                if sentence:
                    self.assertNotEqual(done.returncode, 0)
                    self.assertIn('#error "%s"' % sentence, done.stderr)

    def test_what_changes_nothing_writes_nothing(self):
        """An alignment of 1 or 2 writes the header as without it; --progmem
        is seen by AVR compilers alone."""
        self.assertExported("s.bmp", "plain.h")
        for align in ("1", "2"):
            with self.subTest(align=align):
                self.assertExported("--align=" + align, "s.bmp", "plain.h", "--name=plain", stdout=None)
                self.assertExported("s.bmp", "low.h", "--align=" + align, "--name=plain")
                self.assertEqual(self.read("low.h"), self.read("plain.h"))
        self.assertExported("--progmem", "--name=plain", "s.bmp", "progmem.h")
        for language in LANGUAGES:
            with self.subTest(progmem=language):
                driver, options = LANGUAGES[language]
                seen = [[line for line in self.run_tool([driver] + options + ["-E", "-P", h]).stdout.splitlines()
                         if line.strip()] for h in ("plain.h", "progmem.h")]
                self.assertEqual(seen[0], seen[1])

    @unittest.skipIf(ARM_MISSING, ARM_MISSING)
    def test_cortex_m4(self):
        """Three files include every header (C11 defines, C99 and C++11 use):
        the linked program holds each array once, at its alignment, in its section."""
        idents, headers = self.export_placements("--linkage=extern")
        # Odd-sized data before the arrays, so that only the alignment asked for puts them on it.
        self.write("defs.c", b"const unsigned char before[3] = {1, 2, 3};\n" + defining_file(idents, headers).encode())
        self.write("main.c", including_file(headers, SEEN_ELSEWHERE + "int main(void) {\n"
                                            "    return seen_elsewhere(0) == %s;\n}\n" % idents[0]).encode())
        self.write("other.cpp", including_file(headers, address_teller(idents)).encode())
        compiler = ARM_GCC
        for name, std in (("defs.c", "-std=c11"), ("main.c", "-std=c99"), ("other.cpp", "-std=c++11")):
            self.run_tool([compiler] + CORTEX_M4 + STRICT + [std, "-c", name, "-o", name + ".o"])
        self.run_tool([compiler] + CORTEX_M4 + ["--specs=nosys.specs", "-o", "program.elf", "defs.c.o", "main.c.o",
                                                "other.cpp.o"])
        found = symbols(self.run_tool([compiler.replace("gcc", "nm"), "-S", "program.elf"]).stdout)
        placed = sections(self.run_tool([compiler.replace("gcc", "objdump"), "-h", "program.elf"]).stdout)
        for ident, _, align, section in PLACEMENTS:
            with self.subTest(ident):
                self.assertEqual(len(found[ident]), 1, found[ident])
                address, size, _ = found[ident][0]
                self.assertEqual((address % align, size), (0, 2 * 5 * 3), hex(address))
                start, length = placed[".pictures"]
                self.assertEqual(start <= address < start + length, section == ".pictures", hex(address))

    @unittest.skipIf(ARM_MISSING, ARM_MISSING)
    def test_cortex_m4_cxx11_definition(self):
        """The array defined by a C++11 file, with alignas, lies at its
        alignment in its section, as a C11 definition does."""
        self.assertExported("--linkage=extern", "--align=64", "--section=.pics", "--name=placed", "s.bmp", "placed.h")
        # Odd-sized data before the array, so that only the alignment asked for puts it on it.
        self.write("defs.cpp", b"extern const unsigned char before[3];\nconst unsigned char before[3] = {1, 2, 3};\n" +
                   defining_file(["placed"], ["placed.h"]).encode())
        self.write("main.c", including_file(["placed.h"], "int main(void) {\n    return placed[1];\n}\n").encode())
        compiler = ARM_GCC
        for name, std in (("defs.cpp", "-std=c++11"), ("main.c", "-std=c99")):
            self.run_tool([compiler] + CORTEX_M4 + STRICT + [std, "-c", name, "-o", name + ".o"])
        self.run_tool([compiler] + CORTEX_M4 + ["--specs=nosys.specs", "-o", "program.elf", "defs.cpp.o", "main.c.o"])
        found = symbols(self.run_tool([compiler.replace("gcc", "nm"), "-S", "program.elf"]).stdout)
        placed = sections(self.run_tool([compiler.replace("gcc", "objdump"), "-h", "program.elf"]).stdout)
        self.assertEqual(len(found["placed"]), 1, found["placed"])
        address, size, _ = found["placed"][0]
        self.assertEqual((address % 64, size), (0, 2 * 5 * 3), hex(address))
        start, length = placed[".pics"]
        self.assertTrue(start <= address < start + length, hex(address))

    @unittest.skipIf(AVR_MISSING, AVR_MISSING)
    def test_avr_progmem_aligned(self):
        """--progmem with --align puts the array in flash at its alignment, in C and in C++11."""
        self.assertExported("--progmem", "--align=256", "--name=flash", "s.bmp", "flash.h")
        self.write("main.c", including_file(["flash.h"], "volatile uint16_t at = 4, sink;\n"
                   "const unsigned char before[3] = {1, 2, 3};\n"
                   "int main(void) {\n    sink = pgm_read_word(&flash[at]) + before[at % 3];\n    return 0;\n}\n"
                   ).encode())
        compiler = AVR_GCC
        for language, std in (("C", ["-std=c99"]), ("C++11", ["-x", "c++", "-std=c++11"])):
            with self.subTest(language):
                self.run_tool([compiler] + ATMEGA328P + STRICT + std + ["-c", "main.c", "-o", "main.o"])
                self.run_tool([compiler] + ATMEGA328P + ["-o", "program.elf", "main.o"])
                found = symbols(self.run_tool([compiler.replace("gcc", "nm"), "-S", "-C", "program.elf"]).stdout)
                address = found["flash"][0][0]
                self.assertEqual(address % 256, 0, hex(address))
                self.assertLess(address, AVR_FLASH_END, hex(address))

    @unittest.skipIf(AVR_MISSING, AVR_MISSING)
    def test_avr_progmem(self):
        """--progmem puts the array in .progmem.data, in flash; without it the
        array goes to RAM, which a 48 x 48 icon overflows on an ATmega328P."""
        # Three pictures: GCC would fold arrays of equal values into one.
        for n, (options, header) in enumerate(((["--progmem"], "flash.h"), (["--progmem", "--linkage=extern",
                                                "--align=4"], "shared.h"), ([], "ram.h"))):
            self.write("%d.bmp" % n, make_source(random_picture(48, 2, seed=n)))
            self.assertExported(*options, "%d.bmp" % n, header)
        self.write("main.c", including_file(["flash.h", "shared.h", "ram.h"], "volatile uint16_t at = 4, sink;\n"
                   "int main(void) {\n    sink = pgm_read_word(&flash[at]) + pgm_read_word(&shared[at]) + ram[at];\n"
                   "    return 0;\n}\n").encode())
        self.write("defs.c", defining_file(["shared"], ["shared.h"]).encode())
        compiler = AVR_GCC
        objdump, nm = compiler.replace("gcc", "objdump"), compiler.replace("gcc", "nm")
        for language, std in (("C", ["-std=c99"]), ("C++11", ["-x", "c++", "-std=c++11"])):
            with self.subTest(language):
                for name in ("main.c", "defs.c"):
                    self.run_tool([compiler] + ATMEGA328P + STRICT + std + ["-c", name, "-o", name + ".o"])
                # A static array's name in C++ is mangled: -C shows it as written.
                in_object = symbol_sections(self.run_tool([objdump, "-t", "-C", "main.c.o", "defs.c.o"]).stdout)
                self.assertEqual((in_object["flash"], in_object["shared"]), (".progmem.data", ".progmem.data"))
                self.run_tool([compiler] + ATMEGA328P + ["-o", "program.elf", "main.c.o", "defs.c.o"])
                found = symbols(self.run_tool([nm, "-S", "-C", "program.elf"]).stdout)
                self.assertLess(found["flash"][0][0], AVR_FLASH_END, hex(found["flash"][0][0]))
                self.assertLess(found["shared"][0][0], AVR_FLASH_END, hex(found["shared"][0][0]))
                self.assertGreaterEqual(found["ram"][0][0], AVR_RAM_START, hex(found["ram"][0][0]))


def with_field(data, offset, fmt, value):
    return data[:offset] + struct.pack(fmt, value) + data[offset + struct.calcsize(fmt):]


class Refusals(ExportTest):
    def setUp(self):
        super().setUp()
        self.write("out.h", b"an earlier output")

    def test_sources_that_are_refused(self):
        good = make_source(random_picture(4, 4, seed=1))
        good32 = make_source(random_picture(4, 4, seed=1), bits=32)
        palette = with_field(good, 28, "<H", 8)
        cases = [
            ("empty", b"", b"it is empty"),
            ("short", good[:30], b"it is 30 bytes long, too short for its headers"),
            ("one", b"B", b"it is 1 byte long, too short for its headers"),
            ("long_header", with_field(good, 14, "<I", 124)[:100], b"it is 100 bytes long, too short for its headers"),
            ("text", b"not a bitmap at all, but long enough to hold one's headers. " * 2,
             b"it is no PNG, JPEG, GIF, WebP or bitmap: it starts with none of their signatures"),
            ("header_66", with_field(good, 14, "<I", 66), b"its info header is 66 bytes long; only 12, 16, 40, 52, 56, "
                                                          b"64, 108 and 124 are taken"),
            ("palette", palette, b"its pixels are 8-bit palette indices, but it has no palette"),
            ("mono", with_field(good, 28, "<H", 1), b"its pixels are 1-bit palette indices, but it has no palette"),
            ("sixty_four", with_field(good, 28, "<H", 64), b"64 bits per pixel; only 1, 2, 4, 8, 16, 24 and 32 are taken"),
            ("rle8", with_field(palette, 30, "<I", 1), b"its pixels are 8-bit palette indices, but it has no palette"),
            ("rle_24", with_field(good, 30, "<I", 1),
             b"it is run-length encoded (BI_RLE8) at 24 bits per pixel; BI_RLE8 is 8"),
            ("jpeg", with_field(with_field(good, 28, "<H", 0), 30, "<I", 4),
             b"JPEG: Not a JPEG file: starts with 0x11 0xc9"),
            ("png", with_field(good, 30, "<I", 5), b"PNG: invalid signature"),
            ("masks_24", with_field(good, 30, "<I", 3),
             b"it has colour masks (BI_BITFIELDS) at 24 bits per pixel; masks are taken at 16 and 32 bits"),
            ("masks_apart", with_field(with_field(with_field(good32, 54, "<I", 0xF00F), 58, "<I", 0x07E0), 62, "<I", 0x1F),
             b"its red mask 0000F00F is not one run of bits"),
            ("masks_cut", with_field(good32[:60], 2, "<I", 60), b"it ends within its colour masks"),
            ("zero_width", with_field(good, 18, "<i", 0), b"its width is 0"),
            ("negative_width", with_field(good, 18, "<i", -4), b"its width is -4; only a positive width is taken"),
            ("zero_height", with_field(good, 22, "<i", 0), b"its height is 0"),
            ("offset_inside", with_field(good, 10, "<I", 20), b"its pixel data is said to start at byte 20, within "
                                                              b"its headers"),
            ("cut", good[:-1], b"its pixel data holds 47 bytes, fewer than 4 rows of 12 bytes"),
            ("offset_beyond", with_field(good, 10, "<I", 5000), b"its pixel data holds 0 bytes, fewer than 4 rows of "
                                                                b"12 bytes"),
        ]
        for name, data, reason in cases:
            with self.subTest(name):
                self.write(name, data)
                self.assertRefused([name, "out.h"], 1, b"bmp565-export: " + name.encode() + b": " + reason + b"\n")
                self.assertRefused([name], 1, b"bmp565-export: " + name.encode() + b": " + reason + b"\n")
                self.assertRefused(["-", "out.h"], 1, b"bmp565-export: -: " + reason + b"\n", stdin=data)
                os.remove(self.path(name))

    def test_sources_that_cannot_be_read(self):
        os.mkdir(self.path("folder"))
        for name in ("missing.bmp", "folder"):
            with self.subTest(name):
                self.assertRefused([name, "out.h"], 1, re.compile(rb"\Abmp565-export: " + name.encode() + rb": \S.*\n\Z"))

    @posix_only("a folder as standard input is POSIX's")
    def test_a_read_error_of_standard_input_is_told(self):
        os.mkdir(self.path("folder"))
        folder = os.open(self.path("folder"), os.O_RDONLY)
        self.addCleanup(os.close, folder)
        self.assertEqual(self.export("-", "out.h", stdin=folder), (1, b"", b"bmp565-export: -: Is a directory\n"))
        self.assertEqual(sorted(os.listdir(self.dir)), ["folder", "out.h"])
        self.assertEqual(self.read("out.h"), b"an earlier output")

    def test_the_source_itself_is_never_overwritten(self):
        source = make_source(random_picture(4, 4, seed=1))
        self.write("a.bmp", source)
        os.link(self.path("a.bmp"), self.path("twin.bmp"))
        for output in ("a.bmp", os.path.join(".", "a.bmp"), self.path("a.bmp"), "twin.bmp"):
            with self.subTest(output=output):
                self.assertRefused(["a.bmp", output], 1, b"bmp565-export: " + output.encode() +
                                   b": it is the source itself; name another output\n")
                self.assertEqual(self.read("a.bmp"), source)

    def test_outputs_that_cannot_be_written(self):
        self.write("s.bmp", make_source(random_picture(4, 4, seed=1)))
        os.mkdir(self.path("folder"))
        for output in ("folder", os.path.join("nowhere", "p.h")):
            with self.subTest(output=output):
                self.assertRefused(["s.bmp", output], 1,
                                   re.compile(rb"\Abmp565-export: " + re.escape(output.encode()) + rb": \S.*\n\Z"))


@posix_only("address-space limits are POSIX")
class MemoryLimits(ExportTest):
    """A row takes at most 64 MiB: a wider source is refused before anything
    is allocated or opened for it, and memory that runs out even so ends the
    export with "memory exhausted", the earlier output kept and no temporary
    file left, also where the temporary file has a name (FUSE)."""

    TOO_WIDE = b": its rows are longer than the 64 MiB that a row may take in memory\n"

    def setUp(self):
        super().setUp()
        if sanitized_build():
            self.skipTest("AddressSanitizer reserves more address space than the limit")

    def test_rows_over_the_limit_are_refused(self):
        # 200,000,000 pixels of 3 bytes, under `ulimit -v 800000`; and the
        # first 32-bit width past the limit.
        for width, bits in ((200000000, 24), (16 * 1024 * 1024 + 1, 32)):
            with self.subTest(width=width, bits=bits):
                write_sparse_bitmap(self.path("wide.bmp"), width, bits)
                self.write("out.h", b"the earlier header")
                got = self.export("wide.bmp", "out.h", preexec_fn=limit_address_space(800000))
                self.assertEqual(got, (1, b"", b"bmp565-export: wide.bmp" + self.TOO_WIDE))
                self.assertEqual(self.read("out.h"), b"the earlier header")
                self.assertEqual(sorted(os.listdir(self.dir)), ["out.h", "wide.bmp"])

    def test_memory_that_runs_out_is_memory_exhausted(self):
        # Rows of exactly 64 MiB need some 150 MiB in all: 100 MiB of
        # address space is too little.
        write_sparse_bitmap(self.path("wide.bmp"), 16 * 1024 * 1024, 32)
        for place in ("here", "FUSE"):
            with self.subTest(place):
                if place == "FUSE":
                    os.mkdir(self.path("fuse"))
                folder = FaultFs.mount_for(self, self.path("fuse")).backing if place == "FUSE" else self.dir
                output = os.path.join("fuse", "mnt", "out.raw") if place == "FUSE" else "out.raw"
                with open(os.path.join(folder, "out.raw"), "wb") as f:
                    f.write(b"the earlier output")
                before = sorted(os.listdir(folder))
                got = self.export("wide.bmp", output, preexec_fn=limit_address_space(100 * 1024))
                self.assertEqual(got, (1, b"", b"bmp565-export: wide.bmp: memory exhausted\n"))
                self.assertEqual(sorted(os.listdir(folder)), before)
                self.assertEqual(self.read(os.path.join(folder, "out.raw")), b"the earlier output")


class Arguments(ExportTest):
    def setUp(self):
        super().setUp()
        self.picture = random_picture(3, 2, seed=8)
        self.write("s.bmp", make_source(self.picture))
        self.write("out.h", b"an earlier output")

    def test_usage_errors(self):
        taken = (b"is taken: it, %s_WIDTH, %s_HEIGHT, %s_H or %s_IMPLEMENTATION is a name that <stdio.h>, "
                 b"<stdint.h>, <limits.h>, C++'s std or the compiler defines")
        reserved = (b"is reserved: it, %s_WIDTH, %s_HEIGHT, %s_H or %s_IMPLEMENTATION starts with an underscore and a "
                    b"capital or another underscore, or holds two underscores in a row, which C and C++ keep for the "
                    b"compiler")
        power = b"--align takes a power of two from 1 to 4096, not '%s'"
        section = (b"--section takes a name of letters, digits, dots, underscores, dollar signs, dashes and commas, "
                   b"not '%s'")
        cases = [
            ([], b"missing SOURCE"),
            (["--rows=top-down"], b"missing SOURCE"),
            (["s.bmp", "s.bmp", "more.bmp"], b"a bmp output holds one picture: write many to a c, raw or lvgl output"),
            (["--format=png", "s.bmp", "out.h"], b"--format takes c, raw, bmp or lvgl, not 'png'"),
            (["--byte-order=middle", "s.bmp", "out.h"], b"--byte-order takes little or big, not 'middle'"),
            (["--rows", "sideways", "s.bmp", "out.h"], b"--rows takes top-down or bottom-up, not 'sideways'"),
            (["--bogus", "s.bmp", "out.h"], b"unknown option '--bogus'"),
            (["-x", "s.bmp", "out.h"], b"unknown option '-x'"),
            (["s.bmp", "out.h", "--format"], b"option '--format' needs a value"),
            (["--help=yes", "s.bmp"], b"option '--help' takes no value"),
            (["--name=logo", "--format=raw", "s.bmp", "out.h"], b"--name is only for the c and lvgl formats"),
            (["--name=logo", "s.bmp", "out.bin"], b"--name is only for the c and lvgl formats"),
            (["--byte-order=big", "--format=bmp", "s.bmp", "out.h"],
             b"--byte-order=big does not go with the bmp format: a bitmap is always little-endian"),
            (["--byte-order=big", "s.bmp", "out.bmp"],
             b"--byte-order=big does not go with the bmp format: a bitmap is always little-endian"),
            (["--name=int", "s.bmp", "out.h"], b"--name: 'int' is a C or C++ keyword"),
            (["--name=bitor", "s.bmp", "out.h"], b"--name: 'bitor' is a C or C++ keyword"),
            (["--name=1abc", "s.bmp", "out.h"], b"--name: '1abc' is no C identifier"),
            (["--name=a-b", "s.bmp", "out.h"], b"--name: 'a-b' is no C identifier"),
            (["--name=", "s.bmp", "out.h"], b"--name: '' is no C identifier"),
            (["--name=size", "s.bmp", "out.h"], b"--name: 'size' " + taken % ((b"SIZE",) * 4)),
            (["--name=uint16_t", "s.bmp", "out.h"],
             b"--name: 'uint16_t' " + taken % ((b"UINT16_T",) * 4)),
            (["--name=std", "s.bmp", "out.h"], b"--name: 'std' " + taken % ((b"STD",) * 4)),
            (["--name=stdout", "s.bmp", "out.h"], b"--name: 'stdout' " + taken % ((b"STDOUT",) * 4)),
            (["--name=__LINE__", "s.bmp", "out.h"], b"--name: '__LINE__' " + reserved % ((b"__LINE__",) * 4)),
            (["--name=_GNU_SOURCE", "s.bmp", "out.h"], b"--name: '_GNU_SOURCE' " + reserved % ((b"_GNU_SOURCE",) * 4)),
            (["--name=_stdint", "s.bmp", "out.h"], b"--name: '_stdint' " + reserved % ((b"_STDINT",) * 4)),
            (["--name=logo_", "s.bmp", "out.h"], b"--name: 'logo_' " + reserved % ((b"LOGO_",) * 4)),
            (["--align=3", "s.bmp", "out.h"], power % b"3"),
            (["--align", "0", "s.bmp", "out.h"], power % b"0"),
            (["--align=8192", "s.bmp", "out.h"], power % b"8192"),
            (["--align=0x10", "s.bmp", "out.h"], power % b"0x10"),
            (["--align=", "s.bmp", "out.h"], power % b""),
            (["--section=.ext flash", "s.bmp", "out.h"], section % b".ext flash"),
            (["--section=", "s.bmp", "out.h"], section % b""),
            (["--section=a\"b", "s.bmp", "out.h"], section % b"a\"b"),
            (["--linkage=weak", "s.bmp", "out.h"], b"--linkage takes static or extern, not 'weak'"),
            (["--progmem=yes", "s.bmp", "out.h"], b"option '--progmem' takes no value"),
            (["--progmem", "--section=.pictures", "s.bmp", "out.h"],
             b"--progmem does not go with --section: on AVR, PROGMEM data goes to .progmem.data whatever section "
             b"is named"),
            (["--align=4", "s.bmp", "out.bin"], b"--align is only for the c and lvgl formats and raw tables"),
            (["--section=.pictures", "--format=raw", "s.bmp", "out.h"], b"--section is only for the c and lvgl formats"),
            (["--progmem", "s.bmp", "out.bmp"], b"--progmem is only for the c format"),
            (["--linkage=extern", "--name=logo", "s.bmp", "out.raw"], b"--linkage is only for the c format"),
        ]
        for args, error in cases:
            with self.subTest(args=args):
                self.assertRefused(args, 2, b"bmp565-export: " + error + b"\n" + USAGE)

    def test_help_and_version(self):
        for option in ("--help", "-h", "--he"):
            with self.subTest(option):
                status, out, err = self.export("s.bmp", option, "--bogus")
                self.assertEqual((status, err), (0, b""))
                self.assertTrue(out.replace(b"\r\n", b"\n").startswith(USAGE), out)
                self.assertIn(b"Exit status", out)
        status, out, err = self.export("--version")
        self.assertEqual((status, err), (0, b""))
        self.assertRegex(out, rb"\Abmp565-export \d+\.\d+\.\d+\n\Z")
        self.assertEqual(self.read("out.h"), b"an earlier output")

    def test_the_manual_page_has_an_entry_for_every_option(self):
        """Every option that --help shows (the table's) is an entry of the
        manual page's OPTIONS: a tagged paragraph that starts with its name."""
        status, out, _ = self.export("--help")
        self.assertEqual(status, 0)
        options = re.findall(rb"^ +(?:-h, )?--([a-z-]+)", out.replace(b"\r\n", b"\n"), re.M)
        self.assertIn(b"byte-order", options)
        with open(MANUAL_PAGE, "rb") as f:
            page = f.read()
        tagged = re.findall(rb"^\.TP\n\.B[IR]? (?:\\-h \", \" )?\\-\\-((?:[a-z]|\\-)+)", page, re.M)
        entries = [name.replace(b"\\-", b"-") for name in tagged]
        for option in options:
            self.assertIn(option, entries, "doc/bmp565-export.1.in has no entry for --%s" % option.decode())

    def test_options_as_getopt_long_takes_them(self):
        raw_big = expected_raw(self.picture, "big", "bottom-up")
        cases = [["--format=raw", "--byte-order=big", "--rows=bottom-up", "s.bmp", "o"],
                 ["s.bmp", "o", "--format", "raw", "--byte-order", "big", "--rows", "bottom-up"],
                 ["--rows=top-down", "s.bmp", "--format=c", "--rows=bottom-up", "o", "--byte-order=big",
                  "--format=raw"],
                 ["--form=raw", "--byte=big", "--rows", "bottom-up", "s.bmp", "o"]]
        for args in cases:
            with self.subTest(args=args):
                self.assertExported(*args)
                self.assertEqual(self.read("o"), raw_big)

    def test_double_dash_ends_the_options(self):
        self.write("-dash.bmp", make_source(self.picture))
        self.assertExported("--format=raw", "--", "-dash.bmp", "--out")
        self.assertEqual(self.read("--out"), expected_raw(self.picture))


if __name__ == "__main__":
    unittest.main()
