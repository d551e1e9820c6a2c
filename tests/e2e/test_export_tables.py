"""bmp565-export with many pictures in one output and with run-length coded
rows: the operands, the raw table read field by field, the C table compiled
and run as C99 and C++11, the LVGL table compiled against a stand-in for
LVGL's header, identifiers made unique, one bad picture failing the whole
run, the usage errors, and the device library's unpack565 (its demonstration
built for this computer as C and as C++) reading every table, in both of its
layouts, decoding every coded export back to the uncoded values, and
refusing damaged tables and rows.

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
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import blobfiles  # noqa: E402
from blobfiles import Picture  # noqa: E402
from bmptool import take_program  # noqa: E402
from mps2 import DEVICE  # noqa: E402

UNPACKERS = [p for p in (take_program("--unpack"), take_program("--unpack-cxx", required=False)) if p]

from bmptool import limit_address_space, posix_only, sanitized_build  # noqa: E402
from picturefiles import chunk, flat_screen, make_png  # noqa: E402
from test_export import (EXPORT_PROGRAM, USAGE, ExportTest, expected_raw, host_compilers, make_source,  # noqa: E402
                         random_picture)

MAGIC = blobfiles.B5T2
HEAD, ENTRY = blobfiles.B5T2_HEAD, blobfiles.B5T2_ENTRY
B565_HEAD, B565_ENTRY = blobfiles.B565_HEAD, blobfiles.B565_ENTRY
RGB565, BIG, BOTTOM_UP, CODED = 1, 1 << 8, 1 << 9, 1 << 10
# The kind of value that each --alpha gives, and the planes of rows it
# codes: the bytes of each plane's values.
KINDS = {None: RGB565, "plane": 2, "interleaved": 3}
KEPT = b"is a picture, not an export of this tool; not overwritten: name another output"
VALUE_SIZES = {None: (2,), "plane": (2, 1), "interleaved": (3,)}


# ---- the pictures --------------------------------------------------------------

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


def glyph(size):
    """An icon drawn with alpha: an opaque disc, a half-clear ring and a soft
    edge on a clear ground."""
    half = size / 2

    def pixel(x, y):
        d = ((x + 0.5 - half) ** 2 + (y + 0.5 - half) ** 2) ** 0.5
        if d < half * 0.5:
            return (240, 200, 20, 255)
        if d < half * 0.7:
            return (240, 200, 20, 128)
        return (10, 10, 10, max(0, int(255 * (half * 0.9 - d) / (half * 0.2))))
    return [[pixel(x, y) for x in range(size)] for y in range(size)]


def fade(width, height, seed):
    """A photo that fades out to the right, its alpha noisy too."""
    rng = random.Random(seed)
    return [[(x * 255 // width, rng.randrange(256), y * 40 % 256, max(0, 255 - x * 2 - rng.randrange(3)))
             for x in range(width)] for y in range(height)]


def png_of(picture):
    return make_png([[p[:3] for p in row] for row in picture], 2, 8)


# Every kind the README measures, odd sizes, and rows longer than a packet
# holds; opaque, as their files are.
PICTURES = [
    ("flat.bmp", flat_screen(160, 48)),
    ("icon.png", icon(24, 1)),
    ("photo.bmp", photo(37, 21, 2)),
    ("noise.png", [[p[:3] + (255,) for p in row] for row in random_picture(33, 5, 3)]),
    ("one.bmp", [[(1, 2, 3, 255)]]),
    ("wide.bmp", [[(0, 0, 0, 255)] * 131 + [(x, x, x, 255) for x in range(140)]] * 2),
]


# Pictures whose alpha is not all 255, as PNG with alpha, for --alpha.
ALPHA_PICTURES = [("glyph.png", glyph(30)), ("fade.png", fade(140, 6, 4))]


def picture_file(name, picture):
    return png_of(picture) if name.endswith(".png") else make_source(picture)


def expected_values(picture, alpha=None, byte_order="little", rows="top-down"):
    """The uncoded export: the values, then the alpha plane, or each value
    followed by its alpha."""
    values = expected_raw(picture, byte_order, rows)
    ordered = picture if rows == "top-down" else list(reversed(picture))
    alphas = bytes(p[3] for row in ordered for p in row)
    if alpha == "plane":
        return values + alphas
    if alpha == "interleaved":
        return b"".join(values[2 * i: 2 * i + 2] + alphas[i: i + 1] for i in range(len(alphas)))
    return values


# ---- the oracle ----------------------------------------------------------------

def rle_decode(coded, width, height, sizes=(2,)):
    """The packets as the manual page gives them, decoded row by row, `height`
    rows for each plane of values of `sizes` bytes; a packet that crosses the
    end of its row is an error."""
    out, at = b"", 0
    for size in (size for size in sizes for _ in range(height)):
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


def worst_case(width, height, sizes=(2,)):
    """A control byte for every 128 values of a row, at most."""
    return sum(height * (size * width + (width + 127) // 128) for size in sizes)


def parse_blob(blob):
    """The table's entries, each (offset, size, width, height, format, row
    index offset, rows between two rows of the index), its header checked:
    B5T2 of version 1, whose header and entries have the sizes of version 1."""
    if blob[:4] != MAGIC:
        raise AssertionError("no magic: %r" % blob[:8])
    version, head, entry, count = struct.unpack_from("<4I", blob, 4)
    if (version, head, entry) != (1, HEAD, ENTRY):
        raise AssertionError("a header of version %d, %d bytes, entries of %d" % (version, head, entry))
    return [struct.unpack_from("<7I", blob, HEAD + ENTRY * i) for i in range(count)]


def format_bits(byte_order="little", rows="top-down", coded=False, alpha=None):
    return KINDS[alpha] | (BIG if byte_order == "big" else 0) | (BOTTOM_UP if rows == "bottom-up" else 0) | \
        (CODED if coded else 0)


class TableTest(ExportTest):
    def setUp(self):
        super().setUp()
        for name, picture in PICTURES:
            self.write(name, picture_file(name, picture))
        for name, picture in ALPHA_PICTURES:
            self.write(name, make_png(picture, 6, 8))

    def unpack_both(self, *args):
        """Every build of the decoder gives the same lines and values; they are returned."""
        results = []
        for unpacker in UNPACKERS:
            status, out, err = self.run_program(unpacker, *args)
            self.assertEqual((status, err), (0, b""), (unpacker, args))
            # Its lines go through a Windows build's text-mode standard output.
            results.append((out.replace(b"\r\n", b"\n"), None if args[0] == "list" else self.read(args[-1])))
        self.assertEqual(len(set(results)), 1)
        return results[0]

    def unpack(self, *args):
        """The lines of list, the values of the others."""
        lines, values = self.unpack_both(*args)
        return lines if args[0] == "list" else values

    def run_with_device(self, compilers, lines):
        """main.c of `lines` built with the device library's unpack565.c by
        each of `compilers` and run: its standard output, the same for each."""
        self.write("main.c", "\n".join(lines).encode() + b"\n")
        results = []
        for name, command in compilers:
            program = self.path("main_" + name.replace("+", "p"))
            sources = ["main.c", os.path.join(DEVICE, "unpack565.c")]
            language = ["-x", "c++"] if name == "c++" else []
            build = subprocess.run(command + ["-I", DEVICE] + language + sources + ["-o", program], cwd=self.dir,
                                   capture_output=True, timeout=120)
            self.assertEqual(build.returncode, 0, build.stderr.decode(errors="replace"))
            run = subprocess.run([program], capture_output=True, timeout=60)
            self.assertEqual(run.returncode, 0, name)
            results.append(run.stdout)
        self.assertEqual(len(set(results)), 1)
        return results[0]

    def compile_program(self, lines):
        """main.c, built as C99 and as C++11 with warnings as errors, run: its
        standard output, the same for both."""
        compilers = host_compilers()
        if not compilers:
            self.skipTest("no host C or C++ compiler")
        return self.run_compiled(compilers, ["#include <stdio.h>"] + list(lines)).decode()

    def assertBlob(self, blob, pictures, align=4, coded=False, alpha=None, every=0, **orders):
        """A table of `pictures` (picture lists) in order, each aligned, its
        values those of the raw export, decoded by the oracle where coded, and
        with `every`, each coded picture's row index after its data, at the
        next multiple of 4, giving where each of its rows 0, every, 2 x every
        ... starts; the whole table listed and decoded by the example."""
        self.write("blob.bin", blob)
        entries = parse_blob(blob)
        self.assertEqual(len(entries), len(pictures))
        end, wanted = HEAD + ENTRY * len(entries), b""
        for i, ((offset, size, width, height, fmt, index_at, interval), picture) in enumerate(zip(entries, pictures)):
            bits = format_bits(coded=coded, alpha=alpha, **orders)
            self.assertEqual((width, height, fmt), (len(picture[0]), len(picture), bits))
            self.assertEqual(offset, (end + align - 1) // align * align, "picture %d" % i)
            self.assertEqual(blob[end:offset], bytes(offset - end))
            data, want = blob[offset: offset + size], expected_values(picture, alpha, **orders)
            if coded:
                self.assertLessEqual(size, worst_case(width, height, VALUE_SIZES[alpha]))
                self.assertEqual(rle_decode(data, width, height, VALUE_SIZES[alpha]), want)
            else:
                self.assertEqual(data, want)
            end, wanted = offset + size, wanted + want
            if not every:
                self.assertEqual((index_at, interval), (0, 0))
                continue
            self.assertEqual((index_at, interval), ((end + 3) // 4 * 4, every))
            self.assertEqual(blob[end:index_at], bytes(index_at - end))
            index = blobfiles.row_index(Picture(width, height, fmt, data), every)
            self.assertEqual(blob[index_at: index_at + len(index)], index)
            end = index_at + len(index)
        self.assertEqual(len(blob), end)
        listed = "".join("%d: offset %d, %d bytes, %d x %d, format 0x%x%s\n" % (
            (i,) + e[:5] + ((", a row index of every %d rows" % e[6]) if e[6] else "",)) for i, e in enumerate(entries))
        shown = ("%d pictures\n" % len(entries) + listed).encode()
        self.assertEqual(self.unpack_both("all", "blob.bin", "values.raw"), (shown, wanted))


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
        self.assertEqual(self.unpack("picture", "blob.bin", "0", "values.raw"), expected_raw(PICTURES[1][1]))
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
        """Each picture's data are its values and alphas as --alpha lays them
        out, of the kind that says so; the C table takes them too."""
        names = ["icon.png", "noise.png", "one.bmp", "glyph.png"]
        pictures = [dict(PICTURES + ALPHA_PICTURES)[name] for name in names]
        for layout in ("plane", "interleaved"):
            with self.subTest(alpha=layout):
                self.assertExported("--alpha=" + layout, *names, "blob.bin")
                self.assertBlob(self.read("blob.bin"), pictures, alpha=layout)
                self.assertExported("--alpha=" + layout, *names, "icons.h")
                got = self.compile_program(['#include "icons.h"', "int main(void) {",
                                            'printf("%lu %lu\\n", (unsigned long)icons_images[2].size,'
                                            " (unsigned long)icons_images[2].data[0]);", "return 0; }"])
                one = expected_raw(PICTURES[4][1])
                self.assertEqual(got, "%d %d\n" % ((2, one[1] << 8 | one[0]) if layout == "plane" else (3, one[0])))

    def test_the_picture_steps_go_with_each_picture(self):
        """A turned picture's entry has its turned size and its own export's values, coded or not."""
        names = ["photo.bmp", "icon.png"]
        own = b"".join(self.assertExported("--rotate=90", "--flip=horizontal", "--format=raw", name) for name in names)
        for coded in ([], ["--compress=rle"]):
            with self.subTest(coded=coded):
                self.assertExported("--rotate=90", "--flip=horizontal", *coded, *names, "blob.bin")
                for entry, name in zip(parse_blob(self.read("blob.bin")), names):
                    picture = dict(PICTURES)[name]
                    self.assertEqual(entry[2:4], (len(picture), len(picture[0])))
                self.assertEqual(self.unpack_both("all", "blob.bin", "values.raw")[1], own)

    def test_standard_input_among_the_sources_and_standard_output(self):
        with open(self.path("photo.bmp"), "rb") as f:
            out = self.assertExported("--format=raw", "icon.png", "-", "-", stdin=f)
        self.write("blob.bin", out)
        self.assertBlob(out, [PICTURES[1][1], PICTURES[2][1]])


class RunLength(TableTest):
    """Every picture of the suite coded, in both byte orders and row orders,
    with and without its alpha, decodes back to the uncoded values."""

    ORDERS = [(b, r) for b in ("little", "big") for r in ("top-down", "bottom-up")]
    # Each alpha layout in two orders that between them change both.
    ALPHA_CASES = [(a, b, r) for a in ("plane", "interleaved") for b, r in (("little", "top-down"), ("big", "bottom-up"))]

    def test_a_table_of_every_picture_and_each_picture_alone(self):
        """A picture alone holds what its entry of the table holds."""
        for byte_order, rows in self.ORDERS:
            with self.subTest(byte_order=byte_order, rows=rows):
                options = ["--compress=rle", "--byte-order=" + byte_order, "--rows=" + rows]
                self.assertExported(*options, *[n for n, _ in PICTURES], "table.bin")
                blob = self.read("table.bin")
                self.assertBlob(blob, [p for _, p in PICTURES], coded=True, byte_order=byte_order, rows=rows)
                for (name, _), (offset, size, _, _, _, _, _) in zip(PICTURES, parse_blob(blob)):
                    self.assertExported(*options, name, "p.bin")
                    self.assertEqual(self.read("p.bin"), blob[offset: offset + size], name)

    def test_alpha_coded_with_the_values(self):
        """Plain pictures and pictures with alpha, coded with their alpha plane
        after the values or with each value's alpha after it."""
        names, pictures = zip(*(PICTURES + ALPHA_PICTURES))
        for alpha, byte_order, rows in self.ALPHA_CASES:
            with self.subTest(alpha=alpha, byte_order=byte_order, rows=rows):
                options = ["--compress=rle", "--alpha=" + alpha, "--byte-order=" + byte_order, "--rows=" + rows]
                self.assertExported(*options, *names, "table.bin")
                self.assertBlob(self.read("table.bin"), pictures, coded=True, alpha=alpha, byte_order=byte_order,
                                rows=rows)
                name, picture = ALPHA_PICTURES[0]
                self.assertExported(*options, name, "p.bin")
                width, height = len(picture[0]), len(picture)
                self.assertEqual(self.unpack("rows", "p.bin", str(width), str(height), str(KINDS[alpha]), "values.raw"),
                                 expected_values(picture, alpha, byte_order, rows))

    def test_rows_without_a_kind_are_of_values_alone(self):
        name, picture = PICTURES[2]
        self.assertExported("--compress=rle", name, "p.bin")
        self.assertEqual(self.unpack("rows", "p.bin", str(len(picture[0])), str(len(picture)), "values.raw"),
                         expected_raw(picture))

    def test_flat_pictures_shrink_and_noise_grows_within_the_bound(self):
        self.assertExported("--compress=rle", *[n for n, _ in PICTURES], "table.bin")
        sizes = {name: entry[1] / len(expected_raw(picture))
                 for (name, picture), entry in zip(PICTURES, parse_blob(self.read("table.bin")))}
        self.assertLess(sizes["flat.bmp"], 0.05)
        self.assertLess(sizes["icon.png"], 0.5)
        self.assertGreater(sizes["noise.png"], 1)

    # The c exports of coded rows: a header of one picture and a table, each
    # with or without alpha. Each case's sources are copies under its own
    # names, so that one program holds every case.
    C_CASES = [("little", None), ("big", None), ("little", "plane"), ("big", "interleaved")]
    @staticmethod
    def c_table(alpha):
        """Pictures with alpha go where it is written; a lost alpha is said."""
        return [PICTURES[0], PICTURES[1], ALPHA_PICTURES[0] if alpha else PICTURES[3]]

    def export_c_case(self, case, byte_order, alpha):
        options = ["--compress=rle", "--byte-order=" + byte_order] + (["--alpha=" + alpha] if alpha else [])
        for name, _ in self.c_table(alpha):
            self.write("c%d%s" % (case, name), self.read(name))
        self.assertExported(*options, "--name=photo%d" % case, "photo.bmp", "photo%d.h" % case)
        self.assertExported(*options, *["c%d%s" % (case, name) for name, _ in self.c_table(alpha)],
                            "icons%d.h" % case)
        return ['#include "photo%d.h"' % case, '#include "icons%d.h"' % case]

    def c_case_program(self, case):
        return ['    printf("photo%d %%d %%d\\n", PHOTO%d_WIDTH, PHOTO%d_HEIGHT);' % (case, case, case),
                "    dump(photo%d, PHOTO%d_BYTES);" % (case, case),
                "    for (i = 0; i < ICONS%d_COUNT; ++i) {" % case,
                '        printf("%%s %%lu %%lu\\n", icons%d_images[i].name, (unsigned long)icons%d_images[i].width,'
                " (unsigned long)icons%d_images[i].height);" % (case, case, case),
                "        dump(icons%d_images[i].data, icons%d_images[i].size);" % (case, case), "    }"]

    def test_c_arrays_of_coded_rows_compiled_and_decoded(self):
        """Every case compiled in one program, which prints each array's bytes;
        the oracle decodes them, and so does the example, from one table of them all."""
        includes, body = [], []
        for case, (byte_order, alpha) in enumerate(self.C_CASES):
            includes += self.export_c_case(case, byte_order, alpha)
            body += self.c_case_program(case)
        program = includes + ["static void dump(const uint8_t *p, unsigned long n)",
                              '{ unsigned long i; for (i = 0; i < n; ++i) printf("%02x", (unsigned)p[i]);'
                              ' printf("\\n"); }', "int main(void) {", "    int i;"] + body + ["    return 0;", "}"]
        lines = self.compile_program(program).splitlines()
        shown = dict(zip(lines[0::2], lines[1::2]))
        self.assertEqual(len(shown), 4 * len(self.C_CASES))
        for case, (byte_order, alpha) in enumerate(self.C_CASES):
            labelled = [("photo%d" % case, PICTURES[2][1])] + [("c%d%s" % (case, n[:-4]), p) for n, p in self.c_table(alpha)]
            coded, wanted = [], b""
            for label, picture in labelled:
                width, height = len(picture[0]), len(picture)
                data = bytes.fromhex(shown["%s %d %d" % (label, width, height)])
                want = expected_values(picture, alpha, byte_order)
                self.assertEqual(rle_decode(data, width, height, VALUE_SIZES[alpha]), want, (case, label))
                coded.append((width, height, data))
                wanted += want
            fmt = format_bits(byte_order, coded=True, alpha=alpha)
            self.write("c.bin", blobfiles.b565([Picture(w, h, fmt, data) for w, h, data in coded]))
            self.assertEqual(self.unpack_both("all", "c.bin", "values.raw")[1], wanted, case)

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
                     b"static const uint16_t one[ONE_WIDTH * ONE_HEIGHT] = {\n",
                     # A blank line between two pictures, and between the last one and the enum.
                     b"#endif /* ICON_H */\n\n/* one.bmp: 1 x 1 pixels", b"#endif /* ONE_H */\n\nenum pictures_index"):
            self.assertIn(line, text)
        self.assertTrue(text.endswith(b"};\n\n#endif /* PICTURES_H */\n"), text[-80:])

    def test_every_plane_reached_from_the_table(self):
        """What each picture holds, reached from its entry, in C99 and C++11:
        the values and an alpha plane apart (alpha), each value with its
        alpha (data, size bytes), and coded rows with their alpha, decoded by
        the device library from data and size; size the bytes of data, as
        the raw table's entry gives them but for an alpha plane apart."""
        names = ["icon.png", "one.bmp", "glyph.png", "fade.png"]
        pictures = [dict(PICTURES + ALPHA_PICTURES)[name] for name in names]
        compilers = host_compilers()
        if not compilers:
            self.skipTest("no host C or C++ compiler")
        for alpha in ("plane", "interleaved"):
            for coded in (False, True):
                with self.subTest(alpha=alpha, coded=coded):
                    more = ["--compress=rle"] if coded else []
                    self.assertExported("--alpha=" + alpha, "--linkage=extern", "--name=t", *more, *names, "t.h")
                    self.assertExported("--alpha=" + alpha, *more, *names, "t.bin")
                    sizes = [entry[1] for entry in parse_blob(self.read("t.bin"))]
                    apart = alpha == "plane" and not coded
                    kind = KINDS[alpha] | (CODED if coded else 0)
                    reach = ["        if (unpack565_describe(&p, t->data, t->size, t->width, t->height, %du) != 0)"
                             % kind, "            return 1;", "        dump_rows(&p);"] if coded else \
                        ["        dump((const uint8_t *)t->data, t->size);"]
                    if apart:
                        reach.append("        dump(t->alpha, t->width * t->height);")
                    shown = self.run_with_device(compilers, self.TABLE_DUMP + reach + ['        printf("\\n");', "    }",
                                                                                    "    return 0;", "}"])
                    want = "".join("%d %s\n" % (size * 2 // 3 if apart else size, expected_values(p, alpha).hex())
                                   for size, p in zip(sizes, pictures))
                    self.assertEqual(shown.decode(), want)
                    # An alpha array declared only where it is defined: an uncoded plane's.
                    text = self.read("t.h")
                    self.assertEqual(text.count(b"extern const uint8_t icon_alpha[ICON_WIDTH * ICON_HEIGHT];"),
                                     1 if apart else 0)
                    self.assertEqual(text.count(b"_alpha["), 2 * len(names) if apart else 0)

    # Each picture of the table t, a line each: its size, then the bytes it
    # holds in hex, as the lines that follow reach them.
    TABLE_DUMP = ["#include <stdio.h>", '#include "unpack565.h"', "#define T_IMPLEMENTATION", '#include "t.h"',
                  "static uint8_t row[1024];",
                  "static void dump(const uint8_t *p, unsigned long n)",
                  "{",
                  "    unsigned long i;",
                  '    for (i = 0; i < n; ++i) printf("%02x", (unsigned)p[i]);',
                  "}",
                  "static void dump_rows(const struct unpack565_picture *p)",
                  "{",
                  "    struct unpack565_rows rows;",
                  "    if (unpack565_start(&rows, p, 0, 0) != UNPACK565_OK) return;",
                  "    while (rows.plane < rows.planes) {",
                  "        size_t n = rows.row_bytes;",
                  "        if (unpack565_next(&rows, row, sizeof row) != UNPACK565_OK) return;",
                  "        dump(row, n);",
                  "    }",
                  "}",
                  "int main(void) {",
                  "    int i;",
                  "    for (i = 0; i < T_COUNT; ++i) {",
                  "        const struct t_image *t = &t_images[i];",
                  "        struct unpack565_picture p;",
                  '        printf("%lu ", (unsigned long)t->size);',
                  "        (void)p;",
                  "        (void)dump_rows;"]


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


class Layouts(TableTest):
    """The export's tables are B5T2, the layout whose header and entries carry
    their sizes; the same pictures laid out as B565, the table of earlier
    versions, read alike; fields of a later version passed over, a later
    version refused; the export's row index followed and checked."""

    NAMES = ["flat.bmp", "icon.png", "photo.bmp", "wide.bmp", "glyph.png"]

    def exported(self, *options):
        """The pictures of the export's table of NAMES, and its listing and values."""
        # Without --alpha, glyph.png's alpha is noted as dropped.
        self.assertEqual(self.export(*options, *self.NAMES, "b5t2.bin")[0], 0)
        parse_blob(self.read("b5t2.bin"))
        lines, values = self.unpack_both("all", "b5t2.bin", "values.raw")
        return blobfiles.entries(self.read("b5t2.bin")), lines, values

    def test_b565_and_later_fields_read_as_the_export(self):
        for options in ([], ["--compress=rle"], ["--compress=rle", "--alpha=plane", "--byte-order=big"],
                        ["--alpha=interleaved", "--rows=bottom-up"], ["--compress=rle", "--alpha=interleaved"]):
            pictures, lines, values = self.exported(*options)
            coded = "--compress=rle" in options
            layouts = [("B565", blobfiles.b565(pictures), 0)]
            for every, extras in ((0, dict(header_extra=b"\xee" * 8, entry_extra=b"\xee" * 12)),
                                  (3, dict(entry_extra=bytes(4))), (100, {})):
                layouts.append(("B5T2, every %d" % every, blobfiles.b5t2(pictures, every, **extras), every))
            for layout, blob, every in layouts:
                with self.subTest(options=options, layout=layout):
                    self.write("other.bin", blob)
                    listed, decoded = self.unpack_both("all", "other.bin", "values.raw")
                    self.assertEqual(decoded, values)
                    # The same sizes and formats, at other offsets, each coded picture with its index.
                    fields = [line.split(b", ") for line in listed.splitlines()[1:]]
                    self.assertEqual([f[1:4] for f in fields], [line.split(b", ")[1:4] for line in lines.splitlines()[1:]])
                    indexed = [b"a row index of every %d rows" % every] if every and coded else []
                    self.assertEqual([f[4:] for f in fields], [indexed] * len(pictures))

    def refused(self, blob, reason, *args):
        self.write("b5t2.bin", blob)
        for unpacker in UNPACKERS:
            status, _, err = self.run_program(unpacker, *(args or ("all", "b5t2.bin", "values.raw")))
            self.assertEqual((status, err.replace(b"\r\n", b"\n")), (1, b"unpack565: b5t2.bin: " + reason + b"\n"))

    def test_a_later_version_and_broken_headers_are_refused(self):
        self.exported("--compress=rle", "--row-index=2")
        blob = self.read("b5t2.bin")
        not_table = b"not a table: shorter than its header and entries, or no B565 or B5T2"
        cases = [(4, 2, b"a table of a later version than this reader knows"), (4, 0, not_table),
                 (8, 18, not_table), (8, len(blob) + 4, not_table), (12, 26, not_table), (12, 0x40000000, not_table),
                 (16, 0x7FFFFFFF, not_table)]
        for at, value, reason in cases:
            with self.subTest(at=at, value=value):
                self.refused(blob[:at] + struct.pack("<I", value) + blob[at + 4:], reason, "list", "b5t2.bin")

    def test_a_row_index_that_does_not_hold_is_refused(self):
        pictures = self.exported("--compress=rle", "--alpha=plane", "--row-index=2")[0]
        blob = bytearray(self.read("b5t2.bin"))
        entry = HEAD + ENTRY * 2
        index_at = struct.unpack_from("<I", blob, entry + 20)[0]
        does_not_hold = b"the row index does not hold: a row past the data, or one the rows before it do not end at"
        # The third picture's row 2 one byte off, then past its data.
        struct.pack_into("<I", blob, index_at + 4, struct.unpack_from("<I", blob, index_at + 4)[0] + 1)
        self.refused(bytes(blob), does_not_hold)
        struct.pack_into("<I", blob, index_at + 4, len(pictures[2].data))
        self.refused(bytes(blob), does_not_hold)
        # Its index past the end of the blob.
        struct.pack_into("<I", blob, entry + 20, len(blob) - 4)
        self.refused(bytes(blob), b"a picture's data or its row index lie beyond the end of the blob")


# The colour formats but RGB565: each one's bits a pixel and its kind in a
# table's entries; the byte orders of those that take --byte-order; those
# that hold alpha, exported from pictures with it.
COLOUR_BITS = {"rgb332": 8, "rgb666": 24, "rgb888": 24, "xrgb8888": 32, "argb8888": 32, "l8": 8, "al88": 16,
               "a8": 8, "a4": 4, "a2": 2, "a1": 1, "mono": 1}
COLOUR_KINDS = {"rgb332": 4, "rgb666": 5, "rgb888": 6, "xrgb8888": 7, "argb8888": 8, "l8": 9, "al88": 10, "a8": 11,
                "a4": 12, "a2": 13, "a1": 14, "mono": 15}
BYTE_ORDERED = {"rgb888", "xrgb8888", "argb8888"}
HOLDING_ALPHA = {"argb8888", "al88", "a8", "a4", "a2", "a1"}


class ColourTables(TableTest):
    """Tables of every colour format: each picture's data as its own raw
    export of the format writes them, in a raw table (its kind in the
    entry, its size stride x height) read back by the device library, and
    in a C table whose entries give each picture's width, height, stride and
    format field, compiled and read back as firmware walks it."""

    OPAQUE = ["icon.png", "photo.bmp", "noise.png", "one.bmp"]
    WITH_ALPHA = ["glyph.png", "fade.png", "dots.png"]

    def setUp(self):
        super().setUp()
        self.write("dots.png", make_png(random_picture(13, 3, 9), 6, 8))

    def variants(self):
        for fmt in COLOUR_BITS:
            for order in ("little", "big") if fmt in BYTE_ORDERED else (None,):
                yield fmt, ["--color-format=" + fmt] + (["--byte-order=" + order] if order else [])

    def single(self, options, source, crop=None):
        """The single raw export of `source` (cut to `crop`) in `options`."""
        cut = ["--crop=%d,%d,%d,%d" % crop] if crop else []
        self.assertExported(*options, *cut, "--format=raw", source, "single.raw")
        return self.read("single.raw")

    # Walks the C table t and the blob, printing for each picture of the one
    # and of the other its fields and its rows' bytes in hex, as the device
    # library finds them.
    WALK = ["static void dump(const uint8_t *p, size_t n)", "{", "    size_t i;",
            '    for (i = 0; i < n; ++i) printf("%02x", (unsigned)p[i]);', "}",
            "int main(void) {", "    struct unpack565_table table;", "    struct unpack565_picture p;",
            "    const uint8_t *row;", "    uint32_t i, y;",
            "    for (i = 0; i < T_COUNT; ++i) {", "        const struct t_image *t = &t_images[i];",
            '        printf("%s %lu %lu %lu %lu ", t->name, (unsigned long)t->width, (unsigned long)t->height,'
            " (unsigned long)t->stride, (unsigned long)t->format);",
            "        dump((const uint8_t *)t->data, t->size);",
            "        if (unpack565_describe(&p, (const uint8_t *)t->data, t->size, t->width, t->height, t->format)"
            " != UNPACK565_OK || p.stride != t->stride || p.size != t->size)",
            "            return 1;", '        printf("\\n");', "    }",
            "    if (unpack565_open(&table, blob, sizeof blob) != UNPACK565_OK) return 1;",
            "    for (i = 0; i < table.count; ++i) {",
            "        if (unpack565_get(&table, i, &p) != UNPACK565_OK) return 1;",
            '        printf("%lu %lu %lu %lu %lu ", (unsigned long)i, (unsigned long)p.width,'
            " (unsigned long)p.height, (unsigned long)p.stride, (unsigned long)p.format);",
            "        for (y = 0; y < p.height; ++y) {",
            "            if (unpack565_row_at(&p, 0, y, &row) != UNPACK565_OK) return 1;",
            "            dump(row, p.stride);", "        }", '        printf("\\n");', "    }",
            "    return 0;", "}"]

    def assertTables(self, fmt, options, sources, pictures):
        """The c and raw tables of `sources` in `options` (a table of them, of
        their tiles with --tiles) hold `pictures`, each (name, width,
        height, raw bytes): every entry's fields and data, in Python and as
        the compiled walk of both finds them."""
        compilers = host_compilers()
        if not compilers:
            self.skipTest("no host C or C++ compiler")
        fmt_field = COLOUR_KINDS[fmt] | (BIG if "--byte-order=big" in options else 0)
        self.assertExported(*options, "--table", *sources, "t.bin")
        blob = self.read("t.bin")
        entries = parse_blob(blob)
        self.assertEqual(len(entries), len(pictures))
        end = HEAD + ENTRY * len(entries)
        for (offset, size, width, height, field, index_at, interval), (name, w, h, raw) in zip(entries, pictures):
            stride = (w * COLOUR_BITS[fmt] + 7) // 8
            self.assertEqual((width, height, field, size, index_at, interval), (w, h, fmt_field, stride * h, 0, 0),
                             name)
            self.assertEqual(offset, (end + 3) // 4 * 4, name)
            self.assertEqual(blob[offset: offset + size], raw, name)
            end = offset + size
        self.assertEqual(len(blob), end)
        self.assertExported(*options, "--table", "--name=t", *sources, "t.h")
        text = self.read("t.h")
        item = "uint32_t" if COLOUR_BITS[fmt] == 32 else "uint8_t"
        self.assertIn(("    const %s *data;\n    uint32_t stride; /* the bytes of a row */\n" % item).encode(), text)
        array = "static const uint8_t blob[%d] = {%s};" % (len(blob), ", ".join(str(b) for b in blob))
        shown = self.run_with_device(compilers, ["#include <stdio.h>", '#include "unpack565.h"', '#include "t.h"',
                                                 array] + self.WALK).decode()
        want = "".join("%s %d %d %d %d %s\n" % (name, w, h, (w * COLOUR_BITS[fmt] + 7) // 8, fmt_field, raw.hex())
                       for name, w, h, raw in pictures)
        want += "".join("%d %d %d %d %d %s\n" % (i, w, h, (w * COLOUR_BITS[fmt] + 7) // 8, fmt_field, raw.hex())
                        for i, (_, w, h, raw) in enumerate(pictures))
        self.assertEqual(shown, want)

    def test_every_colour_format_in_c_and_raw_tables(self):
        pictures = dict(PICTURES + ALPHA_PICTURES)
        pictures["dots.png"] = random_picture(13, 3, 9)
        for fmt, options in self.variants():
            with self.subTest(options=options):
                sources = self.WITH_ALPHA if fmt in HOLDING_ALPHA else self.OPAQUE
                want = [(name.split(".")[0], len(pictures[name][0]), len(pictures[name]), self.single(options, name))
                        for name in sources]
                self.assertTables(fmt, options, sources, want)

    def test_tiles_of_colour_formats_are_their_crops(self):
        """Each tile as the export of its crop, rows of packed pixels cut
        within a byte too: of pictures with alpha in formats that hold it,
        of opaque ones in those that do not."""
        for fmt, (tw, th), sources in (("a2", (10, 6), ["glyph.png", "fade.png"]), ("argb8888", (10, 6), ["glyph.png"]),
                                       ("mono", (12, 8), ["icon.png"]), ("rgb666", (11, 5), ["noise.png"])):
            with self.subTest(fmt=fmt):
                options = ["--color-format=" + fmt, "--tiles=%dx%d" % (tw, th)]
                want = []
                for source in sources:
                    picture = dict(PICTURES + ALPHA_PICTURES)[source]
                    base = "t" if len(sources) == 1 else source.split(".")[0]
                    crops = [(x, y, tw, th) for y in range(0, len(picture), th) for x in range(0, len(picture[0]), tw)]
                    want += [("%s_%d" % (base, i), tw, th, self.single(["--color-format=" + fmt], source, crop))
                             for i, crop in enumerate(crops)]
                self.assertGreater(len(want), 2)
                self.assertTables(fmt, options, sources, want)


class LvglColourTables(TableTest):
    """An lvgl table of a colour format: each picture's descriptor, bytes
    and build checks as its own lvgl export of the format writes them, in
    order, and the table of descriptors as RGB565's (each descriptor holds
    its own colour format and stride)."""

    def single_lvgl(self, options, source, name, crop=None):
        cut = ["--crop=%d,%d,%d,%d" % crop] if crop else []
        self.assertExported(*options, *cut, "--name=" + name, source, "single.c")
        return self.read("single.c")

    def assertLvglTable(self, options, sources, singles):
        self.assertExported(*options, *sources, "t.c")
        text = self.read("t.c")
        start = text.index(b"/* " + sources[0].encode() + b":")
        self.assertEqual(text[start: text.index(b"\nenum t_index {")], b"\n".join(singles))
        self.assertNotIn(b"stride", text[text.index(b"struct t_image {"):])

    def test_each_entry_is_the_export_of_its_picture(self):
        opaque, with_alpha = ColourTables.OPAQUE, ColourTables.WITH_ALPHA
        for version, fmt, sources in (("9", "l8", opaque[:2]), ("8", "a4", with_alpha[:2]),
                                      ("8", "xrgb8888", opaque[1:3]), ("9", "a1", with_alpha[:2])):
            with self.subTest(version=version, fmt=fmt):
                options = ["--format=lvgl", "--lvgl=" + version, "--color-format=" + fmt]
                singles = [self.single_lvgl(options, source, source.split(".")[0]) for source in sources]
                self.assertLvglTable(options, sources, singles)
                self.assertIn(b"_COLOR_FORMAT_" + fmt.upper().encode() if version == "9" else b"LV_IMG_CF_",
                              singles[0])

    def test_tiles_are_the_exports_of_their_crops(self):
        pictures = dict(PICTURES + ALPHA_PICTURES)
        for version, fmt, (tw, th), source in (("9", "argb8888", (10, 6), "glyph.png"),
                                               ("8", "a2", (10, 6), "fade.png")):
            with self.subTest(version=version, fmt=fmt):
                options = ["--format=lvgl", "--lvgl=" + version, "--color-format=" + fmt]
                picture = pictures[source]
                crops = [(x, y, tw, th) for y in range(0, len(picture), th) for x in range(0, len(picture[0]), tw)]
                self.assertGreater(len(crops), 2)
                singles = [self.single_lvgl(options, source, "t_%d" % i, crop) for i, crop in enumerate(crops)]
                self.assertLvglTable(options + ["--tiles=%dx%d" % (tw, th)], [source], singles)


class RowIndex(TableTest):
    """--row-index=N: each coded picture's row index, where every Nth row of
    each plane starts, after its data in a raw table and as an array beside
    it in C; the device library starts there."""

    def test_raw_tables_of_every_kind(self):
        names, pictures = zip(*(PICTURES + ALPHA_PICTURES))
        for alpha in (None, "plane", "interleaved"):
            for every in (1, 3, 128):
                for align in (1, 16):
                    with self.subTest(alpha=alpha, every=every, align=align):
                        options = ["--compress=rle", "--row-index=%d" % every, "--align=%d" % align]
                        options += ["--alpha=" + alpha] if alpha else []
                        # Without --alpha, the pictures with alpha are noted as they lose it.
                        self.assertEqual(self.export(*options, *names, "table.bin")[0], 0)
                        self.assertBlob(self.read("table.bin"), pictures, align, coded=True, alpha=alpha,
                                        every=every)

    def test_standard_output_and_in_place_give_the_same_table(self):
        """Two readings of every picture, the table first, where the output
        is not published whole: the blob of one reading."""
        options = ["--format=raw", "--compress=rle", "--row-index=2", "--alpha=plane"]
        names = [name for name, _ in ALPHA_PICTURES] + ["icon.png"]
        self.assertExported(*options, *names, "table.bin")
        self.assertEqual(self.assertExported(*options, *names, "-"), self.read("table.bin"))

    def test_a_band_from_the_middle_of_each_c_picture(self):
        """The C arrays of a coded picture and of its row index, read by
        unpack565_use_index, and each plane decoded from row y on through
        it, for every y."""
        compilers = host_compilers()
        if not compilers:
            self.skipTest("no host C or C++ compiler")
        for alpha, name in ((None, "photo.bmp"), ("plane", "glyph.png"), ("interleaved", "fade.png")):
            options = ["--compress=rle", "--row-index=4", "--name=pic"] + (["--alpha=" + alpha] if alpha else [])
            with self.subTest(alpha=alpha):
                self.assertExported(*options, name, "pic.h")
                text = self.read("pic.h")
                self.assertIn(b"#define PIC_ROW_INTERVAL 4\n", text)
                kind = KINDS[alpha]
                picture = dict(ALPHA_PICTURES + PICTURES)[name]
                width, height = len(picture[0]), len(picture)
                values = expected_values(picture, alpha)
                sizes = VALUE_SIZES[alpha]
                self.assertEqual(self.decode_bands(compilers, width, height, kind), self.bands(values, width, height,
                                                                                              sizes))

    def bands(self, values, width, height, sizes):
        """What decoding each plane from each row y to its end gives."""
        out, at = b"", 0
        for size in sizes:
            plane = values[at: at + width * height * size]
            at += len(plane)
            for y in range(height):
                out += plane[y * width * size:]
        return out

    def decode_bands(self, compilers, width, height, kind):
        lines = ['#include <stdio.h>', '#include "unpack565.h"', '#include "pic.h"', "static uint8_t row[4096];",
                 "int main(void) {",
                 "    struct unpack565_picture p;",
                 "    struct unpack565_rows rows;",
                 "    unsigned plane;",
                 "    uint32_t y;",
                 "    if (unpack565_describe(&p, pic, PIC_BYTES, PIC_WIDTH, PIC_HEIGHT, %du | UNPACK565_CODED) != 0)"
                 % kind,
                 "        return 1;",
                 "    if (unpack565_use_index(&p, pic_row_index, sizeof pic_row_index, PIC_ROW_INTERVAL) != 0)",
                 "        return 2;",
                 "    for (plane = 0; plane < p.planes; ++plane) {",
                 "        for (y = 0; y < p.height; ++y) {",
                 "            if (unpack565_start(&rows, &p, plane, y) != 0)",
                 "                return 3;",
                 "            while (rows.plane == plane) {",
                 "                size_t bytes = rows.row_bytes;",
                 "                if (unpack565_next(&rows, row, sizeof row) != 0)",
                 "                    return 4;",
                 "                fwrite(row, 1, bytes, stdout);",
                 "            }",
                 "        }",
                 "    }",
                 "    return 0;",
                 "}"]
        return self.run_with_device(compilers, lines)


class Damaged(TableTest):
    """Each damaged table and coded row that the reader must refuse, given to
    the demonstration: its cause on standard error, exit status 1, and in
    VALUES the rows decoded before the fault, never one that the data do
    not hold."""

    # 3 x 2: a literal row, then a run row.
    CODED = Picture(3, 2, blobfiles.RGB565 | blobfiles.CODED, bytes((0x02, 1, 2, 3, 4, 5, 6, 0x81, 7, 8)))
    VALUES = bytes((1, 2, 3, 4, 5, 6, 7, 8, 7, 8, 7, 8))
    UNCODED = Picture(2, 3, blobfiles.RGB565, VALUES)

    def refused(self, blob, reason, values=None, args=("all", "blob.bin", "values.raw")):
        self.write("blob.bin", blob)
        for unpacker in UNPACKERS:
            with self.subTest(unpacker=os.path.basename(unpacker)):
                status, _, err = self.run_program(unpacker, *args)
                self.assertEqual((status, err.replace(b"\r\n", b"\n")),
                                 (1, b"unpack565: blob.bin: " + reason + b"\n"))
                if values is not None:
                    self.assertEqual(self.read(args[-1]), values)

    def with_field(self, blob, picture, field, value):
        """The B565 blob with field `field` (0 offset, 1 size, 2 width, 3 height, 4 format) of a picture set."""
        at = B565_HEAD + B565_ENTRY * picture + 4 * field
        return blob[:at] + struct.pack("<I", value) + blob[at + 4:]

    def test_tables_that_do_not_hold(self):
        blob = blobfiles.b565([self.CODED, self.UNCODED])
        self.write("blob.bin", blob)
        self.assertEqual(self.unpack_both("all", "blob.bin", "values.raw"),
                         (b"2 pictures\n0: offset 48, 10 bytes, 3 x 2, format 0x401\n"
                          b"1: offset 60, 12 bytes, 2 x 3, format 0x1\n", self.VALUES * 2))
        outside = b"a picture's data or its row index lie beyond the end of the blob"
        not_table = b"not a table: shorter than its header and entries, or no B565 or B5T2"
        cases = [
            ("a 7-byte blob", blob[:7], not_table),
            ("a count whose entries are cut short", blob[:B565_HEAD + B565_ENTRY + 10], not_table),
            ("a count past the entries", blob[:4] + struct.pack("<I", 3) + blob[8:B565_HEAD + 3 * B565_ENTRY - 1],
             not_table),
            ("an offset of 0xFFFFFFF0", self.with_field(blob, 1, 0, 0xFFFFFFF0), outside),
            ("a size one byte past what remains", self.with_field(blob, 1, 1, 13), outside),
            ("an uncoded size that is not w x h x 2", self.with_field(blob, 1, 1, 10),
             b"a width or height of 0, or an uncoded picture whose size is not height x its rows' bytes"),
            ("a coded width of 0 and 0xFFFFFFFF rows",
             self.with_field(self.with_field(blob, 0, 2, 0), 0, 3, 0xFFFFFFFF),
             b"a width or height of 0, or an uncoded picture whose size is not height x its rows' bytes"),
            ("a format bit of a later version", self.with_field(blob, 1, 4, 0x801),
             b"a kind of value or a format bit that it does not know"),
        ]
        for name, damaged, reason in cases:
            with self.subTest(name):
                self.refused(damaged, reason)
        self.refused(blob, b"no picture of that index", b"", ("picture", "blob.bin", "2", "values.raw"))

    def test_coded_rows_that_do_not_hold(self):
        rows = self.CODED.data
        cases = [
            ("a literal packet crossing its row", bytes((0x03,)) + rows[1:] + b"\x00\x00",
             b"a packet goes past the end of its row", b""),
            # The last packet one byte short: the first row only.
            ("the last packet one byte short", rows[:-1], b"the coded data end before the picture does",
             self.VALUES[:6]),
            ("trailing bytes after the picture", rows + b"\x00", b"bytes follow the last coded row", self.VALUES),
        ]
        for name, coded, reason, values in cases:
            with self.subTest(name):
                self.refused(coded, reason, values, ("rows", "blob.bin", "3", "2", "values.raw"))
                self.refused(blobfiles.b565([self.UNCODED, self.CODED._replace(data=coded)]), reason,
                             self.VALUES + values)

    def test_the_widest_picture(self):
        """65536 values a row are read; 65537 are refused for the row buffer, not as a crossing packet."""
        for width in (65536, 65537):
            values = b"".join(bytes((x % 251, x // 256 % 256)) for x in range(width))
            picture = Picture(width, 1, blobfiles.RGB565 | blobfiles.CODED,
                              blobfiles.code_picture(values, width, 1, blobfiles.RGB565))
            with self.subTest(width=width):
                self.write("blob.bin", blobfiles.b565([picture]))
                if width == 65536:
                    self.assertEqual(self.unpack("picture", "blob.bin", "0", "values.raw"), values)
                    self.write("rows.bin", picture.data)
                    self.assertEqual(self.unpack("rows", "rows.bin", "65536", "1", "values.raw"), values)
                else:
                    self.refused(self.read("blob.bin"), b"a picture wider than 65536 pixels, more than the row "
                                 b"buffer holds", b"", ("picture", "blob.bin", "0", "values.raw"))


def empty_rle8(width, height):
    """An RLE8 bitmap of 1,080 bytes whose codes end the picture at once:
    every pixel skipped, black and transparent."""
    offset, data = 14 + 40 + 1024, b"\x00\x01"
    header = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    return header + struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(data), 2835, 2835, 256, 0) + \
        bytes(1024) + data


def stripes_png(width, height, cut=None):
    """Rows of white and black stripes, five rows each, as a 1-bit PNG: 48 MB
    decoded whole at 4000 x 3000, a few kilobytes stored; where `cut`, its
    pixel data end after that fraction of them, so that decoding fails
    there."""
    raw = b"".join(b"\0" + (b"\xff" if (y // 5) % 2 else b"\0") * (width // 8) for y in range(height))
    data = zlib.compress(raw, 9)
    if cut is not None:
        data = data[:int(len(data) * cut)]
    ihdr = struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def stripes_values(width, height):
    """The raw export of stripes_png."""
    return b"".join((b"\xff" if (y // 5) % 2 else b"\0") * (2 * width) for y in range(height))


class Streaming(TableTest):
    """A table holds one picture at a time: what the headers give is added
    up before any is decoded, and each picture is written into the output as
    it comes, coded rows too, so that memory is what one picture takes."""

    def run_limited(self, mib, *args):
        """An export under `mib` MiB of address space; its status, output and causes."""
        if sanitized_build():
            self.skipTest("the sanitizers reserve more address space than the limit leaves")
        return self.export(*args, preexec_fn=limit_address_space(mib * 1024))

    @posix_only("address-space limits are set with setrlimit")
    def test_what_the_headers_give_is_refused_before_decoding(self):
        """Nine RLE8 bitmaps of 1,080 bytes that give 16384 x 16384 pixels:
        refused with the figures, under 64 MiB, before any is decoded."""
        names = ["big%d.bmp" % i for i in range(9)]
        for name in names:
            self.write(name, empty_rle8(16384, 16384))
        cases = [(["--format=raw"], "nine.bin",
                  b"the pictures take 4831838480 bytes, more than the 4294967295 that a table's 32-bit offsets and "
                  b"sizes reach"),
                 ([], "nine.h",
                  b"the pictures' data take 4831838208 bytes, more than the 4294967295 bytes that a 32-bit processor "
                  b"addresses"),
                 (["--alpha=interleaved", "--format=lvgl", "--lvgl=8"], "nine.c",
                  b"the pictures' data take 7247757312 bytes, more than the 4294967295 bytes that a 32-bit processor "
                  b"addresses")]
        for options, output, reason in cases:
            with self.subTest(output=output):
                status, out, err = self.run_limited(64, *options, *names, output)
                self.assertEqual((status, out, err), (1, b"", b"bmp565-export: " + output.encode() + b": " + reason +
                                                      b"\n"))
                self.assertEqual(sorted(os.listdir(self.dir)), sorted(names + [n for n, _ in PICTURES + ALPHA_PICTURES]))

    @posix_only("address-space limits are set with setrlimit")
    def test_one_picture_at_a_time(self):
        """Four 4000 x 3000 pictures, each 24 MB of values and 48 MB decoded
        whole, under 48 MiB of address space: raw and C tables, coded or not,
        each picture's rows written as they come; through two readings on
        standard output, under 120 MiB, one picture decoded at a time."""
        width, height = 4000, 3000
        names = ["s%d.png" % i for i in range(4)]
        for name in names:
            self.write(name, stripes_png(width, height))
        values = stripes_values(width, height)
        for options, output, mib in ((["--format=raw"], "t.bin", 48), (["--compress=rle", "--format=raw"], "t.bin", 48),
                                     (["--compress=rle"], "t.h", 48), (["--format=raw"], "-", 120)):
            with self.subTest(options=options, output=output):
                status, out, err = self.run_limited(mib, *options, *names, output)
                self.assertEqual((status, err), (0, b""))
                blob = out if output == "-" else self.read(output)
                if output.endswith(".h"):
                    self.assertEqual(blob.count(b"#define S0_BYTES "), 1)
                    continue
                entries = parse_blob(blob)
                self.assertEqual(len(entries), 4)
                for offset, size, w, h, fmt, _, _ in entries:
                    data = blob[offset: offset + size]
                    self.assertEqual((w, h), (width, height))
                    self.assertEqual(rle_decode(data, w, h) if fmt & CODED else data, values)

    def test_an_earlier_output_survives_a_picture_that_fails_half_way(self):
        """A PNG whose pixel data end two thirds of the way, after a picture
        and its first rows are written: the earlier output stays as it was,
        and no temporary file is left."""
        self.write("cut.png", stripes_png(400, 300, cut=0.66))
        for options, output in (([], "earlier.bin"), (["--compress=rle"], "earlier.bin"), ([], "earlier.h"),
                                (["--compress=rle", "--row-index=4"], "earlier.h"), ([], "-")):
            with self.subTest(options=options, output=output):
                if output != "-":
                    self.write(output, b"an earlier output")
                before = sorted(os.listdir(self.dir))
                status, out, err = self.export(*options, "icon.png", "cut.png", output)
                self.assertEqual((status, out), (1, b""))
                self.assertRegex(err, rb"\Abmp565-export: cut.png: [^\n]+\n\Z")
                self.assertEqual(sorted(os.listdir(self.dir)), before)
                if output != "-":
                    self.assertEqual(self.read(output), b"an earlier output")

    def test_tiles_are_counted_first_into_any_output(self):
        """A table of tiles, whose count each source gives only once cut, is
        read twice into a new file too: the same bytes as on standard output,
        every tile its entry and its row index, named after its source."""
        for options, output in ((["--format=raw", "--compress=rle", "--row-index=2", "--alpha=interleaved"], "t.bin"),
                                (["--compress=rle", "--alpha=plane", "--name=t"], "t.h")):
            with self.subTest(options=options):
                self.assertExported("--tiles=10x6", *options, "glyph.png", "fade.png", output)
                self.assertEqual(self.assertExported("--tiles=10x6", *options, "glyph.png", "fade.png", "-"),
                                 self.read(output))
        entries = parse_blob(self.read("t.bin"))
        self.assertEqual(len(entries), 3 * 5 + 14)
        self.assertEqual({e[2:4] for e in entries}, {(10, 6)})
        self.assertTrue(all(e[5] != 0 and e[6] == 2 for e in entries))
        self.unpack_both("all", "t.bin", "values.raw")
        text = self.read("t.h")
        self.assertIn(b'{"glyph_0", GLYPH_0_WIDTH', text)
        self.assertIn(b'{"fade_13", FADE_13_WIDTH', text)

    def test_tiles_are_pictures_of_the_table_noted_once(self):
        """Tiles of pictures with alpha, written without it: each tile is a
        picture of the table, its rows coded and indexed, decoded to the
        values of its place in the sheet, a sheet on standard input cut
        again for the second reading; and the table gets one note that
        counts the tiles and their pixels, whichever output takes it."""
        tiles = [[row[x: x + 10] for row in picture[y: y + 6]]
                 for _, picture in ALPHA_PICTURES
                 for y in range(0, len(picture), 6) for x in range(0, len(picture[0]), 10)]
        noted = sum(any(p[3] != 255 for row in tile for p in row) for tile in tiles)
        clear = sum(p[3] != 255 for tile in tiles for row in tile for p in row)
        pixels = sum(len(row) for tile in tiles for row in tile)
        self.assertTrue(0 < noted < len(tiles))
        note = (b"%d of %d pictures have pixels that are not opaque, %d of %d pixels; their stored colour is used; "
                b"--alpha keeps their alpha, --background=RRGGBB blends them onto a colour\n" %
                (noted, len(tiles), clear, pixels))
        names = [name for name, _ in ALPHA_PICTURES]
        options = ["--tiles=10x6", "--compress=rle", "--row-index=2"]
        sheet = self.read(names[1])
        for extra, sources, output, shown in ((["--format=raw"], names, "t.bin", b"t.bin"),
                                              (["--format=raw"], names, "-", b"standard output"),
                                              (["--format=raw"], names[:1] + ["-"], "-", b"standard output"),
                                              ([], names, "t.h", b"t.h")):
            with self.subTest(sources=sources, output=output):
                status, out, err = self.export(*options, *extra, *sources, output, input=sheet)
                self.assertEqual((status, err), (0, b"bmp565-export: " + shown + b": " + note))
                if output == "t.h":
                    text = self.read(output)
                    self.assertEqual(text.count(b"_ROW_INDEX_BYTES] = {"), len(tiles))
                    self.assertIn(b"    T_FADE_13,\n    T_COUNT\n};", text)
                    continue
                self.assertBlob(out if output == "-" else self.read(output), tiles, coded=True, every=2)

    @posix_only("folder permissions are POSIX")
    def test_in_place_the_pictures_are_read_twice_and_a_bad_one_writes_nothing(self):
        """In a folder closed to new files the table is written in place:
        after a first reading of every picture, so that a bad one leaves the
        earlier file as it was, and a good table is the one a new file gets."""
        self.write("cut.png", stripes_png(400, 300, cut=0.66))
        os.mkdir(self.path("locked"))
        cases = [(["--compress=rle", "--row-index=3", "--alpha=interleaved"], "t.bin"),
                 (["--compress=rle", "--alpha=plane"], "t.h"), (["--alpha=plane"], "t.h")]
        for n, (options, output) in enumerate(cases):
            self.assertExported(*options, "icon.png", "glyph.png", "%d%s" % (n, output))
            self.write(os.path.join("locked", "%d%s" % (n, output)), b"an earlier output")
        program = self.program_copy_for_nobody(EXPORT_PROGRAM)
        as_user = self.unprivileged()
        os.chmod(self.path("locked"), 0o555)
        self.addCleanup(os.chmod, self.path("locked"), 0o755)
        for n, (options, output) in enumerate(cases):
            locked = os.path.join("locked", "%d%s" % (n, output))
            with self.subTest(options=options, output=output):
                status, _, err = self.run_program(program, *options, "icon.png", "cut.png", locked, **as_user)
                self.assertEqual(status, 1)
                self.assertRegex(err, rb"\Abmp565-export: cut.png: [^\n]+\n\Z")
                self.assertEqual(self.read(locked), b"an earlier output")
                status, _, err = self.run_program(program, *options, "icon.png", "glyph.png", locked, **as_user)
                self.assertEqual((status, err), (0, b""))
                self.assertEqual(self.read(locked), self.read("%d%s" % (n, output)))
        self.assertEqual(sorted(os.listdir(self.path("locked"))), sorted("%d%s" % (n, o) for n, (_, o) in enumerate(cases)))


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

    def test_the_output_is_judged_before_the_identifiers_are_told(self):
        """x.png y.png x.png: the output, one of the sources, is refused
        before any picture is read or renamed; and so is a picture kept."""
        self.write("x.png", png_of(PICTURES[1][1]))
        self.write("y.png", png_of(PICTURES[1][1]))
        self.write("kept.png", png_of(PICTURES[1][1]))
        self.assertRefused(["x.png", "y.png", "x.png"], 1,
                           b"bmp565-export: x.png: it is one of the sources; name another output\n")
        self.assertRefused(["x.png", "x.png", "kept.png"], 1, b"bmp565-export: kept.png: " + KEPT + b"\n")

    def test_usage_errors(self):
        cases = [
            (["-", "-", "p.bin"], b"standard input (-) is named as more than one SOURCE; it can be read only once"),
            (["icon.png", "-", "flat.bmp", "-", "-"],
             b"standard input (-) is named as more than one SOURCE; it can be read only once"),
            (["", "p.h"], b"SOURCE is an empty name, which names no file"),
            (["icon.png", "", "p.h"], b"SOURCE is an empty name, which names no file"),
            (["icon.png", ""], b"OUTPUT is an empty name, which names no file"),
            (["--row-index=4", "icon.png", "flat.bmp", "p.bin"],
             b"--row-index goes with --compress=rle: an uncoded row is found by its width, without an index"),
            (["--compress=rle", "--row-index=4", "icon.png", "p.bin"],
             b"--row-index is only for the c format and raw tables"),
            (["--compress=rle", "--row-index=0", "icon.png", "p.h"], b"--row-index takes a number from 1 to 65535, not '0'"),
            (["--compress=rle", "--format=lvgl", "icon.png", "ui.c"],
             b"--compress does not go with the lvgl format: LVGL takes its own compressed images, not these rows"),
            (["--compress=zip", "icon.png", "p.bin"], b"--compress takes rle, not 'zip'"),
            (["--compress", "icon.png"], b"--compress takes rle, not 'icon.png'"),
            (["--compress=rle", "icon.png", "p.bmp"], b"--compress is only for the c and raw formats"),
            (["icon.png", "flat.bmp", "p.bmp"], b"a bmp output holds one picture: write many to a c, raw or lvgl output"),
            (["--table", "--format=bmp", "icon.png"],
             b"a bmp output holds one picture: write many to a c, raw or lvgl output"),
            (["--table=yes", "icon.png", "p.bin"], b"option '--table' takes no value"),
            (["--align=4", "icon.png", "p.bin"], b"--align is only for the c and lvgl formats and raw tables"),
            (["--align=3", "icon.png", "flat.bmp", "p.bin"], b"--align takes a power of two from 1 to 4096, not '3'"),
            (["--name=ui", "icon.png", "flat.bmp", "p.bin"], b"--name is only for the c and lvgl formats"),
            (["--name=int", "icon.png", "flat.bmp", "p.h"], b"--name: 'int' is a C or C++ keyword"),
        ]
        for args, error in cases:
            with self.subTest(args=args):
                self.assertRefused(args, 2, b"bmp565-export: " + error + b"\n" + USAGE)


if __name__ == "__main__":
    unittest.main()
