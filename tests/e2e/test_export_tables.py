"""bmp565-export with many pictures in one output and with run-length coded
rows: the operands, the raw table read field by field, the C table compiled
and run as C99 and C++11, the LVGL table compiled against a stand-in for
LVGL's header, identifiers made unique, one bad picture failing the whole
run, the usage errors, and examples/unpack565.c (built for this computer as C
and as C++) reading every table and decoding every coded export back to the
uncoded values.

    test_export_tables.py [unittest options] --export EXPORT --unpack UNPACK [--unpack-cxx UNPACK]
                          --tool EMULATOR... BMP565
"""

import os
import random
import re
import struct
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from bmptool import take_program  # noqa: E402

UNPACKERS = [p for p in (take_program("--unpack"), take_program("--unpack-cxx", required=False)) if p]

from picturefiles import make_png  # noqa: E402
from test_export import (USAGE, ExportTest, expected_raw, host_compilers, make_source,  # noqa: E402
                         random_picture)

MAGIC = b"B565"
HEAD, ENTRY = 8, 20
RGB565, BIG, BOTTOM_UP, CODED = 1, 1 << 8, 1 << 9, 1 << 10


# ---- the pictures --------------------------------------------------------------

def flat_screen(width, height):
    """A screen of flat areas: a background, a bar and a button."""
    def colour(x, y):
        if y < height // 5:
            return (20, 40, 200, 255)
        if width // 4 <= x < 3 * width // 4 and height // 2 <= y < 3 * height // 4:
            return (250, 250, 250, 255)
        return (30, 30, 30, 255)
    return [[colour(x, y) for x in range(width)] for y in range(height)]


def icon(size, seed):
    """A disc with a ring on a plain background, as icons are drawn."""
    rng = random.Random(seed)
    fill, ring, ground = [tuple(rng.randrange(256) for _ in range(3)) + (255,) for _ in range(3)]
    half = size / 2

    def colour(x, y):
        d = ((x + 0.5 - half) ** 2 + (y + 0.5 - half) ** 2) ** 0.5
        return fill if d < half * 0.6 else ring if d < half * 0.8 else ground
    return [[colour(x, y) for x in range(size)] for y in range(size)]


def photo(width, height, seed):
    """Smooth gradients with sensor noise: few equal neighbours."""
    rng = random.Random(seed)
    return [[(min(255, x * 255 // width + rng.randrange(8)), min(255, y * 255 // height + rng.randrange(8)),
              (x + y) * 2 % 256, 255) for x in range(width)] for y in range(height)]


def png_of(picture):
    return make_png([[p[:3] for p in row] for row in picture], 2, 8)


# Every kind the README measures, odd sizes, and rows longer than a packet holds.
PICTURES = [
    ("flat.bmp", flat_screen(160, 48)),
    ("icon.png", icon(24, 1)),
    ("photo.bmp", photo(37, 21, 2)),
    ("noise.png", random_picture(33, 5, 3)),
    ("one.bmp", [[(1, 2, 3, 255)]]),
    ("wide.bmp", [[(0, 0, 0, 255)] * 131 + [(x, x, x, 255) for x in range(140)]] * 2),
]


def picture_file(name, picture):
    return png_of(picture) if name.endswith(".png") else make_source(picture)


# ---- the oracle ----------------------------------------------------------------

def rle_decode(coded, width, height, size=2):
    """The packets as the manual page gives them, decoded row by row; a packet
    that crosses the end of its row is an error."""
    out, at = b"", 0
    for _ in range(height):
        row = b""
        while len(row) < width * size:
            control = coded[at]
            at += 1
            if control < 128:
                row += coded[at: at + (control + 1) * size]
                at += (control + 1) * size
            else:
                row += coded[at: at + size] * (control - 126)
                at += size
            if len(row) > width * size:
                raise AssertionError("a packet crosses the end of a row")
        out += row
    if at != len(coded):
        raise AssertionError("%d bytes after the last row" % (len(coded) - at))
    return out


def worst_case(width, height):
    """A control byte for every 128 values of a row, at most."""
    return height * (2 * width + (width + 127) // 128)


def parse_blob(blob):
    """The table's entries, each (offset, size, width, height, format)."""
    if blob[:4] != MAGIC:
        raise AssertionError("no magic: %r" % blob[:8])
    count = struct.unpack_from("<I", blob, 4)[0]
    return [struct.unpack_from("<5I", blob, HEAD + ENTRY * i) for i in range(count)]


def format_bits(byte_order="little", rows="top-down", coded=False):
    return RGB565 | (BIG if byte_order == "big" else 0) | (BOTTOM_UP if rows == "bottom-up" else 0) | \
        (CODED if coded else 0)


class TableTest(ExportTest):
    def setUp(self):
        super().setUp()
        for name, picture in PICTURES:
            self.write(name, picture_file(name, picture))

    def unpack(self, *args):
        """Every build of the decoder gives the same values; they are returned."""
        results = []
        for unpacker in UNPACKERS:
            status, out, err = self.run_program(unpacker, *args[:-1], args[-1])
            self.assertEqual((status, err), (0, b""), (unpacker, args))
            # Its lines go through a Windows build's text-mode standard output.
            results.append(out.replace(b"\r\n", b"\n") if args[0] == "list" else self.read(args[-1]))
        self.assertEqual(len(set(results)), 1)
        return results[0]

    def compile_program(self, lines):
        """main.c, built as C99 and as C++11 with warnings as errors, run: its
        standard output, the same for both."""
        compilers = host_compilers()
        if not compilers:
            self.skipTest("no host C or C++ compiler")
        self.write("main.c", ("#include <stdio.h>\n" + "\n".join(lines) + "\n").encode())
        results = []
        for name, command in compilers:
            program = self.path("main_" + name.replace("+", "p"))
            source = ["-x", "c++", "main.c"] if name == "c++" else ["main.c"]
            build = subprocess.run(command + source + ["-o", program], cwd=self.dir, capture_output=True, timeout=120)
            self.assertEqual(build.returncode, 0, build.stderr.decode(errors="replace"))
            results.append(subprocess.run([program], capture_output=True, check=True, timeout=60).stdout.decode())
        self.assertEqual(len(set(results)), 1)
        return results[0]

    def assertBlob(self, blob, pictures, align=4, **options):
        """A table of `pictures` (picture lists) in order, each aligned, its
        values those of the raw export, decoded by the oracle and by the
        example where coded."""
        entries = parse_blob(blob)
        self.assertEqual(len(entries), len(pictures))
        end = HEAD + ENTRY * len(entries)
        coded = options.pop("coded", False)
        for i, ((offset, size, width, height, fmt), picture) in enumerate(zip(entries, pictures)):
            self.assertEqual((width, height, fmt), (len(picture[0]), len(picture), format_bits(coded=coded, **options)))
            self.assertEqual(offset, (end + align - 1) // align * align, "picture %d" % i)
            self.assertEqual(blob[end:offset], bytes(offset - end))
            data, want = blob[offset: offset + size], expected_raw(picture, **options)
            if coded:
                self.assertLessEqual(size, worst_case(width, height))
                self.assertEqual(rle_decode(data, width, height), want)
            else:
                self.assertEqual(data, want)
            self.assertEqual(self.unpack("picture", "blob.bin", str(i), "values.raw"), want)
            end = offset + size
        self.assertEqual(len(blob), end)
        listed = "".join("%d: offset %d, %d bytes, %d x %d, format 0x%x\n" % ((i,) + e) for i, e in enumerate(entries))
        self.assertEqual(self.unpack("list", "blob.bin"), ("%d pictures\n" % len(entries) + listed).encode())


class Operands(TableTest):
    def test_the_last_of_many_operands_is_the_output(self):
        names = [name for name, _ in PICTURES]
        self.assertExported(*names, "blob.bin")
        self.assertBlob(self.read("blob.bin"), [p for _, p in PICTURES])

    def test_two_operands_keep_their_meaning_and_table_makes_a_table_of_one(self):
        self.assertExported("icon.png", "blob.bin")
        self.assertEqual(self.read("blob.bin"), expected_raw(PICTURES[1][1]))
        self.assertExported("--table", "icon.png", "blob.bin")
        self.assertBlob(self.read("blob.bin"), [PICTURES[1][1]])
        self.write("blob.bin", self.assertExported("--format=raw", "--table", "icon.png"))
        self.assertBlob(self.read("blob.bin"), [PICTURES[1][1]])

    def test_options_apply_to_every_picture(self):
        pictures = [p for _, p in PICTURES[:3]]
        for byte_order in ("little", "big"):
            for rows in ("top-down", "bottom-up"):
                for align in (1, 2, 16, 4096):
                    with self.subTest(byte_order=byte_order, rows=rows, align=align):
                        self.assertExported("--byte-order=" + byte_order, "--rows=" + rows, "--align=%d" % align,
                                            "flat.bmp", "icon.png", "photo.bmp", "blob.bin")
                        self.assertBlob(self.read("blob.bin"), pictures, align, byte_order=byte_order, rows=rows)

    def test_alpha_goes_with_each_picture(self):
        """Each picture's data are what its own export with --alpha writes, of
        the kind that says so; the C table takes them too."""
        names = ["icon.png", "noise.png", "one.bmp"]
        for layout, kind in (("plane", 2), ("interleaved", 3)):
            with self.subTest(alpha=layout):
                self.assertExported("--alpha=" + layout, *names, "blob.bin")
                blob = self.read("blob.bin")
                for i, (entry, name) in enumerate(zip(parse_blob(blob), names)):
                    self.assertExported("--alpha=" + layout, "--format=raw", name, "one.raw")
                    offset, size, _, _, fmt = entry
                    self.assertEqual((blob[offset: offset + size], fmt), (self.read("one.raw"), kind))
                    self.assertEqual(self.unpack("picture", "blob.bin", str(i), "values.raw"), self.read("one.raw"))
                self.assertExported("--alpha=" + layout, *names, "icons.h")
                got = self.compile_program(['#include "icons.h"', "int main(void) {",
                                            'printf("%lu %lu\\n", (unsigned long)icons_images[2].size,'
                                            " (unsigned long)icons_images[2].data[0]);", "return 0; }"])
                one = expected_raw(PICTURES[4][1])
                self.assertEqual(got, "%d %d\n" % ((2, one[1] << 8 | one[0]) if layout == "plane" else (3, one[0])))

    def test_the_picture_steps_go_with_each_picture(self):
        """A turned picture's entry has its turned size and its own export's values, coded or not."""
        names = ["photo.bmp", "icon.png"]
        for coded in ([], ["--compress=rle"]):
            with self.subTest(coded=coded):
                self.assertExported("--rotate=90", "--flip=horizontal", *coded, *names, "blob.bin")
                for i, (entry, name) in enumerate(zip(parse_blob(self.read("blob.bin")), names)):
                    self.assertExported("--rotate=90", "--flip=horizontal", "--format=raw", name, "one.raw")
                    picture = dict(PICTURES)[name]
                    self.assertEqual(entry[2:4], (len(picture), len(picture[0])))
                    self.assertEqual(self.unpack("picture", "blob.bin", str(i), "values.raw"), self.read("one.raw"))

    def test_standard_input_among_the_sources_and_standard_output(self):
        with open(self.path("photo.bmp"), "rb") as f:
            out = self.assertExported("--format=raw", "icon.png", "-", "-", stdin=f)
        self.write("blob.bin", out)
        self.assertBlob(out, [PICTURES[1][1], PICTURES[2][1]])


class RunLength(TableTest):
    """Every picture of the suite coded, in both byte orders and row orders,
    decodes back to the uncoded values."""

    ORDERS = [(b, r) for b in ("little", "big") for r in ("top-down", "bottom-up")]

    def test_one_picture_to_raw(self):
        for name, picture in PICTURES:
            for byte_order, rows in self.ORDERS:
                with self.subTest(name=name, byte_order=byte_order, rows=rows):
                    self.assertExported("--compress=rle", "--byte-order", byte_order, "--rows", rows, name, "p.bin")
                    width, height = len(picture[0]), len(picture)
                    coded, want = self.read("p.bin"), expected_raw(picture, byte_order, rows)
                    self.assertEqual(rle_decode(coded, width, height), want)
                    self.assertEqual(self.unpack("rows", "p.bin", str(width), str(height), "values.raw"), want)

    def test_a_table_of_every_picture(self):
        names, pictures = [n for n, _ in PICTURES], [p for _, p in PICTURES]
        for byte_order, rows in self.ORDERS:
            with self.subTest(byte_order=byte_order, rows=rows):
                self.assertExported("--compress=rle", "--byte-order=" + byte_order, "--rows=" + rows, *names,
                                    "blob.bin")
                self.assertBlob(self.read("blob.bin"), pictures, coded=True, byte_order=byte_order, rows=rows)

    def test_flat_pictures_shrink_and_noise_grows_within_the_bound(self):
        sizes = {}
        for name, picture in PICTURES:
            self.assertExported("--compress=rle", name, "p.bin")
            sizes[name] = len(self.read("p.bin")) / len(expected_raw(picture))
        self.assertLess(sizes["flat.bmp"], 0.05)
        self.assertLess(sizes["icon.png"], 0.5)
        self.assertGreater(sizes["noise.png"], 1)

    def test_c_arrays_of_coded_rows_compiled_and_decoded(self):
        for byte_order in ("little", "big"):
            with self.subTest(byte_order=byte_order):
                self.assertExported("--compress=rle", "--byte-order=" + byte_order, "photo.bmp", "photo.h")
                self.assertExported("--compress=rle", "--byte-order=" + byte_order, "--table", "flat.bmp",
                                    "icon.png", "noise.png", "icons.h")
                program = ['#include "photo.h"', '#include "icons.h"', "static void dump(const uint8_t *p, unsigned long n)",
                           '{ unsigned long i; for (i = 0; i < n; ++i) printf("%02x", (unsigned)p[i]); printf("\\n"); }',
                           "int main(void) {", '    int i; printf("photo %d %d\\n", PHOTO_WIDTH, PHOTO_HEIGHT);',
                           "    dump(photo, PHOTO_BYTES);",
                           "    for (i = 0; i < ICONS_COUNT; ++i) {",
                           '        printf("%s %lu %lu\\n", icons_images[i].name, (unsigned long)icons_images[i].width,'
                           " (unsigned long)icons_images[i].height);",
                           "        dump(icons_images[i].data, icons_images[i].size);", "    }", "    return 0;", "}"]
                lines = self.compile_program(program).splitlines()
                shown = dict(zip(lines[0::2], lines[1::2]))
                for label, (_, picture) in zip(("photo", "flat", "icon", "noise"), [PICTURES[i] for i in (2, 0, 1, 3)]):
                    width, height = len(picture[0]), len(picture)
                    coded = bytes.fromhex(shown["%s %d %d" % (label, width, height)])
                    self.write("coded.bin", coded)
                    want = expected_raw(picture, byte_order)
                    self.assertEqual(self.unpack("rows", "coded.bin", str(width), str(height), "values.raw"), want)

class CTable(TableTest):
    """The C table: one header, every picture's array, an enum of their
    places and IDENT_images[], as C99 and C++11."""

    PRINT = ["int main(void) {", "    int i, n;", "    for (i = 0; i < %(U)s_COUNT; ++i) {",
             "        const struct %(t)s_image *p = &%(t)s_images[i];",
             '        printf("%%s %%lu %%lu %%lu\\n", p->name, (unsigned long)p->width, (unsigned long)p->height,'
             " (unsigned long)p->size);",
             '        for (n = 0; n < (int)(p->width * p->height); ++n) printf("%%04x ", (unsigned)p->data[n]);',
             '        printf("\\n");', "    }", "    return 0;", "}"]

    def printed(self, names_pictures, byte_order="little", rows="top-down"):
        out = ""
        for name, picture in names_pictures:
            raw = expected_raw(picture, byte_order, rows)
            values = struct.unpack("<%dH" % (len(raw) // 2), raw)
            out += "%s %d %d %d\n" % (name, len(picture[0]), len(picture), len(raw))
            out += "".join("%04x " % v for v in values) + "\n"
        return out

    def test_static_and_extern_tables(self):
        pictures = [("flat", PICTURES[0][1]), ("icon", PICTURES[1][1]), ("photo", PICTURES[2][1])]
        for linkage in ("static", "extern"):
            for byte_order in ("little", "big"):
                with self.subTest(linkage=linkage, byte_order=byte_order):
                    self.assertExported("--linkage=" + linkage, "--byte-order=" + byte_order, "flat.bmp", "icon.png",
                                        "photo.bmp", "screens.h")
                    prefix = ["#define SCREENS_IMPLEMENTATION"] if linkage == "extern" else []
                    body = [line % {"U": "SCREENS", "t": "screens"} for line in self.PRINT]
                    got = self.compile_program(prefix + ['#include "screens.h"'] + body)
                    self.assertEqual(got, self.printed(pictures, byte_order))

    def test_extern_table_declared_in_one_file_and_defined_in_another(self):
        self.assertExported("--linkage=extern", "--name=ui", "icon.png", "one.bmp", "ui.h")
        self.write("defined.c", b'#define UI_IMPLEMENTATION\n#include "ui.h"\n')
        body = [line % {"U": "UI", "t": "ui"} for line in self.PRINT]
        self.write("main.c", ("#include <stdio.h>\n#include \"ui.h\"\n" + "\n".join(body) + "\n").encode())
        for name, command in host_compilers():
            with self.subTest(compiler=name):
                language = ["-x", "c++"] if name == "c++" else []
                build = subprocess.run(command + language + ["main.c", "defined.c", "-o", "both"], cwd=self.dir,
                                       capture_output=True, timeout=120)
                self.assertEqual(build.returncode, 0, build.stderr.decode(errors="replace"))
                shown = subprocess.run([self.path("both")], capture_output=True, check=True, timeout=60).stdout
                self.assertEqual(shown.decode(), self.printed([("icon", PICTURES[1][1]), ("one", PICTURES[4][1])]))

    def test_the_table_in_its_words(self):
        text = self.assertExported("icon.png", "one.bmp", "-")
        self.assertTrue(text.startswith(b"/* pictures: 2 pictures as RGB565 arrays"), text[:80])
        for line in (b"#ifndef PICTURES_H\n", b"enum pictures_index {\n    PICTURES_ICON,\n    PICTURES_ONE,\n"
                     b"    PICTURES_COUNT\n};\n", b"static const struct pictures_image pictures_images[PICTURES_COUNT] = {\n"
                     b'    {"icon", ICON_WIDTH, ICON_HEIGHT, sizeof icon, icon},\n',
                     b"static const uint16_t one[ONE_WIDTH * ONE_HEIGHT] = {\n"):
            self.assertIn(line, text)
        self.assertTrue(text.endswith(b"};\n\n#endif /* PICTURES_H */\n"), text[-80:])


class Identifiers(TableTest):
    def test_clashes_are_numbered_and_told(self):
        os.mkdir(self.path("a"))
        os.mkdir(self.path("b"))
        for name in ("a/icon.png", "b/icon.png", "b/icon-2.png", "b/ui.png", "b/ui_images.png", "b/ICON.png"):
            self.write(name, png_of(PICTURES[1][1]))
        cases = [
            (["a/icon.png", "b/icon.png", "b/icon-2.png"], ["icon", "icon_2", "icon_2_2"],
             [b"b/icon.png: its identifier icon is taken; named icon_2",
              b"b/icon-2.png: its identifier icon_2 is taken; named icon_2_2"]),
            # Names that differ in case only share their macros.
            (["a/icon.png", "b/ICON.png"], ["icon", "ICON_2"], [b"b/ICON.png: its identifier ICON is taken; named ICON_2"]),
            # The table's own names are taken from the start.
            (["b/ui.png", "b/ui_images.png"], ["ui_2", "ui_images_2"],
             [b"b/ui.png: its identifier ui is taken; named ui_2",
              b"b/ui_images.png: its identifier ui_images is taken; named ui_images_2"]),
        ]
        for sources, idents, lines in cases:
            with self.subTest(sources=sources):
                status, out, err = self.export(*sources, "ui.h")
                self.assertEqual((status, out), (0, b""))
                self.assertEqual(err, b"".join(b"bmp565-export: " + line + b"\n" for line in lines))
                text = self.read("ui.h")
                entries = re.findall(rb'    \{"(\w+)", (\w+)_WIDTH, \2_HEIGHT, sizeof \1, \1\},\n', text)
                self.assertEqual([e[0].decode() for e in entries], idents)
                body = ['printf("%d\\n", UI_COUNT);', "printf(\"%s\\n\", ui_images[UI_COUNT - 1].name);"]
                got = self.compile_program(['#include "ui.h"', "int main(void) {"] + body + ["return 0; }"])
                self.assertEqual(got, "%d\n%s\n" % (len(idents), idents[-1]))


# What an lvgl export takes of LVGL 9's header, guarded as the header is.
LVGL_STAND_IN = b"""#ifndef LVGL_H
#define LVGL_H
#include <stdint.h>
#define LVGL_VERSION_MAJOR 9
#define LV_IMAGE_HEADER_MAGIC 0x19
#define LV_COLOR_FORMAT_RGB565 0x12
#define LV_COLOR_FORMAT_RGB565_SWAPPED 0x1b
typedef struct { uint32_t magic, cf, flags, w, h, stride; } lv_image_header_t;
typedef struct { lv_image_header_t header; uint32_t data_size; const uint8_t *data; } lv_image_dsc_t;
#endif
"""


class LvglTable(TableTest):
    def test_every_descriptor_and_the_table(self):
        if not any(name == "cc" for name, _ in host_compilers()):
            self.skipTest("no host C compiler")
        command = dict(host_compilers())["cc"]
        os.mkdir(self.path("lvgl"))
        self.write("lvgl/lvgl.h", LVGL_STAND_IN)
        self.assertEqual(self.export("--format=lvgl", "icon.png", "one.bmp", "icon.png", "ui.c"),
                         (0, b"", b"bmp565-export: icon.png: its identifier icon is taken; named icon_2\n"))
        main = (b'#include <stdio.h>\n#include "ui.c"\nint main(void) {\n    int i;\n    for (i = 0; i < UI_COUNT; ++i)'
                b' printf("%s %lu %lu %lu %lu %02x\\n", ui_images[i].name, (unsigned long)ui_images[i].width,'
                b" (unsigned long)ui_images[i].height, (unsigned long)ui_images[i].size,"
                b" (unsigned long)ui_images[i].image->data_size, ui_images[i].image->data[0]);\n    return 0;\n}\n")
        self.write("main.c", main)
        build = subprocess.run(command + ["-I", ".", "main.c", "-o", "lv"], cwd=self.dir, capture_output=True,
                               timeout=120)
        self.assertEqual(build.returncode, 0, build.stderr.decode(errors="replace"))
        shown = subprocess.run([self.path("lv")], capture_output=True, check=True, timeout=60).stdout.decode()
        icon_bytes = len(expected_raw(PICTURES[1][1]))
        first = expected_raw(PICTURES[1][1])[0]
        self.assertEqual(shown, "icon 24 24 %d %d %02x\none 1 1 2 2 %02x\nicon_2 24 24 %d %d %02x\n" % (
            icon_bytes, icon_bytes, first, expected_raw(PICTURES[4][1])[0], icon_bytes, icon_bytes, first))


class Failures(TableTest):
    def test_one_bad_picture_fails_the_whole_run_and_writes_nothing(self):
        self.write("bad.bmp", b"BM" + bytes(10))
        self.write("short.bmp", make_source(PICTURES[2][1])[:-40])
        self.write("earlier.bin", b"an earlier output")
        self.write("earlier.h", b"an earlier output")
        for bad in ("bad.bmp", "short.bmp", "missing.png"):
            for output in ("new.bin", "earlier.bin", "earlier.h", "-"):
                for last in (False, True):
                    sources = ["icon.png", bad] if last else [bad, "icon.png", "flat.bmp"]
                    with self.subTest(bad=bad, output=output, last=last):
                        self.assertRefused(sources + [output], 1, re.compile(
                            rb"\Abmp565-export: " + re.escape(bad.encode()) + rb": [^\n]+\n\Z"))
                        self.assertFalse(os.path.exists(self.path("new.bin")))

    def test_the_output_is_never_one_of_the_sources(self):
        self.assertExported("--format=bmp", "icon.png", "earlier.bmp")
        self.assertRefused(["--format=raw", "flat.bmp", "earlier.bmp", "earlier.bmp"], 1,
                           b"bmp565-export: earlier.bmp: it is one of the sources; name another output\n")

    def test_usage_errors(self):
        cases = [
            (["--compress=rle", "--format=lvgl", "icon.png", "ui.c"],
             b"--compress does not go with the lvgl format: LVGL takes its own compressed images, not these rows"),
            (["--compress=zip", "icon.png", "p.bin"], b"--compress takes rle, not 'zip'"),
            (["--compress=rle", "--alpha=plane", "icon.png", "p.bin"],
             b"--compress does not go with --alpha: coded rows hold the values alone"),
            (["--compress", "icon.png"], b"--compress takes rle, not 'icon.png'"),
            (["--compress=rle", "icon.png", "p.bmp"], b"--compress is only for the c and raw formats"),
            (["icon.png", "flat.bmp", "p.bmp"], b"a bmp output holds one picture: write many to a c, raw or lvgl output"),
            (["--table", "--format=bmp", "icon.png"],
             b"a bmp output holds one picture: write many to a c, raw or lvgl output"),
            (["--table=yes", "icon.png", "p.bin"], b"option '--table' takes no value"),
            (["--align=4", "icon.png", "p.bin"], b"--align is only for the c and lvgl formats"),
            (["--align=3", "icon.png", "flat.bmp", "p.bin"], b"--align takes a power of two from 1 to 4096, not '3'"),
            (["--name=ui", "icon.png", "flat.bmp", "p.bin"], b"--name is only for the c and lvgl formats"),
            (["--name=int", "icon.png", "flat.bmp", "p.h"], b"--name: 'int' is a C or C++ keyword"),
        ]
        for args, error in cases:
            with self.subTest(args=args):
                self.assertRefused(args, 2, b"bmp565-export: " + error + b"\n" + USAGE)


if __name__ == "__main__":
    unittest.main()
