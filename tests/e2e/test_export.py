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
from bmptool import TOOL, ToolTest, on_windows_build, posix_only, take_program  # noqa: E402

EXPORT_PROGRAM = take_program("--export")

try:
    from PIL import Image
except ImportError:
    Image = None

EMULATOR = TOOL[:-1]
SAMPLE = os.path.join(HERE, "..", "..", "examples", "sample.bmp")
USAGE = b"usage: bmp565-export [OPTION]... SOURCE [OUTPUT]\n"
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


ARRAY = re.compile(rb"static const uint16_t (\w+)\[(\w+)_WIDTH \* \2_HEIGHT\] = \{\n(.*?)\};\n", re.S)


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

class ExportTest(ToolTest):
    def run_program(self, program, *args, **kwargs):
        if "input" not in kwargs:
            kwargs.setdefault("stdin", subprocess.DEVNULL)
        kwargs.setdefault("stdout", subprocess.PIPE)
        for attempt in range(3):
            completed = subprocess.run(EMULATOR + [program] + list(args), stderr=subprocess.PIPE, cwd=self.dir,
                                       timeout=120, **kwargs)
            # About one Wine start in 400 ends at once with status 1 and no
            # output, before the program runs; the program itself never fails
            # without a line on standard error.
            silent = completed.returncode == 1 and not completed.stdout and not completed.stderr
            if not (on_windows_build() and silent):
                break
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
        self.write("main.c", "\n".join(lines).encode() + b"\n")
        results = []
        for name, command in compilers:
            program = self.path("main_" + name.replace("+", "p"))
            source = ["-x", "c++", "main.c"] if name == "c++" else ["main.c"]
            build = subprocess.run(command + source + ["-o", program], cwd=self.dir, capture_output=True, timeout=120)
            self.assertEqual(build.returncode, 0, build.stderr.decode(errors="replace"))
            results.append(subprocess.run([program], capture_output=True, check=True, timeout=60).stdout)
        self.assertEqual(len(set(results)), 1)
        printed, current = {}, None
        for line in results[0].decode().splitlines():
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
             b"it is no PNG, JPEG or bitmap: it starts with none of their signatures"),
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


class Arguments(ExportTest):
    def setUp(self):
        super().setUp()
        self.picture = random_picture(3, 2, seed=8)
        self.write("s.bmp", make_source(self.picture))
        self.write("out.h", b"an earlier output")

    def test_usage_errors(self):
        taken = (b"is taken: it, %s_WIDTH, %s_HEIGHT or %s_H is a name that <stdio.h>, <stdint.h>, <limits.h>, "
                 b"C++'s std or the compiler defines")
        reserved = (b"is reserved: it, %s_WIDTH, %s_HEIGHT or %s_H starts with an underscore and a capital or "
                    b"another underscore, or holds two underscores in a row, which C and C++ keep for the compiler")
        cases = [
            ([], b"missing SOURCE"),
            (["--rows=top-down"], b"missing SOURCE"),
            (["s.bmp", "out.h", "more.h"], b"extra operand 'more.h'"),
            (["--format=png", "s.bmp", "out.h"], b"--format takes c, raw or bmp, not 'png'"),
            (["--byte-order=middle", "s.bmp", "out.h"], b"--byte-order takes little or big, not 'middle'"),
            (["--rows", "sideways", "s.bmp", "out.h"], b"--rows takes top-down or bottom-up, not 'sideways'"),
            (["--bogus", "s.bmp", "out.h"], b"unknown option '--bogus'"),
            (["-x", "s.bmp", "out.h"], b"unknown option '-x'"),
            (["s.bmp", "out.h", "--format"], b"option '--format' needs a value"),
            (["--help=yes", "s.bmp"], b"option '--help' takes no value"),
            (["--name=logo", "--format=raw", "s.bmp", "out.h"], b"--name is only for the c format"),
            (["--name=logo", "s.bmp", "out.bin"], b"--name is only for the c format"),
            (["--byte-order=big", "--format=bmp", "s.bmp", "out.h"],
             b"--byte-order=big does not go with the bmp format: a bitmap is always little-endian"),
            (["--byte-order=big", "s.bmp", "out.bmp"],
             b"--byte-order=big does not go with the bmp format: a bitmap is always little-endian"),
            (["--name=int", "s.bmp", "out.h"], b"--name: 'int' is a C or C++ keyword"),
            (["--name=bitor", "s.bmp", "out.h"], b"--name: 'bitor' is a C or C++ keyword"),
            (["--name=1abc", "s.bmp", "out.h"], b"--name: '1abc' is no C identifier"),
            (["--name=a-b", "s.bmp", "out.h"], b"--name: 'a-b' is no C identifier"),
            (["--name=", "s.bmp", "out.h"], b"--name: '' is no C identifier"),
            (["--name=size", "s.bmp", "out.h"], b"--name: 'size' " + taken % (b"SIZE", b"SIZE", b"SIZE")),
            (["--name=uint16_t", "s.bmp", "out.h"],
             b"--name: 'uint16_t' " + taken % (b"UINT16_T", b"UINT16_T", b"UINT16_T")),
            (["--name=std", "s.bmp", "out.h"], b"--name: 'std' " + taken % (b"STD", b"STD", b"STD")),
            (["--name=stdout", "s.bmp", "out.h"], b"--name: 'stdout' " + taken % ((b"STDOUT",) * 3)),
            (["--name=__LINE__", "s.bmp", "out.h"], b"--name: '__LINE__' " + reserved % ((b"__LINE__",) * 3)),
            (["--name=_GNU_SOURCE", "s.bmp", "out.h"], b"--name: '_GNU_SOURCE' " + reserved % ((b"_GNU_SOURCE",) * 3)),
            (["--name=_stdint", "s.bmp", "out.h"], b"--name: '_stdint' " + reserved % ((b"_STDINT",) * 3)),
            (["--name=logo_", "s.bmp", "out.h"], b"--name: 'logo_' " + reserved % ((b"LOGO_",) * 3)),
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

    def test_options_as_getopt_long_takes_them(self):
        raw_big = expected_raw(self.picture, "big", "bottom-up")
        cases = [["--format=raw", "--byte-order=big", "--rows=bottom-up", "s.bmp", "o"],
                 ["s.bmp", "o", "--format", "raw", "--byte-order", "big", "--rows", "bottom-up"],
                 ["--rows=top-down", "s.bmp", "--format=c", "--rows=bottom-up", "o", "--byte-order=big",
                  "--format=raw"],
                 ["--form=raw", "--byte=big", "--ro", "bottom-up", "s.bmp", "o"]]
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
