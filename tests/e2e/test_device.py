"""The device library (device/) as firmware takes it: its unit tests
(tests/device/device_test.c) run on an emulated Cortex-M4, QEMU's MPS2 AN386
board; a program there holds pictures exported by bmp565-export at test time
(C tables, coded C tables, raw blobs in a linker section of their own, one
with a row index, and the same pictures in the B565 table of earlier
versions), decodes every one through the library into a frame, and sends
the frame's bytes over semihosting, which must be the
export's raw values byte for byte; and the library compiles without a
warning as C99 and as C++11 for this computer, a Cortex-M4 and an
ATmega328P, linked with a firmware's own main (tests/device/firmware.c).
Each case skips, naming the package, where a compiler or QEMU is missing.

    test_device.py [unittest options] --export EXPORT --tool EMULATOR... BMP565
"""

import os
import re
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import blobfiles  # noqa: E402
import mps2  # noqa: E402
from picturefiles import flat_screen, make_png  # noqa: E402
from test_export import ExportTest, random_picture  # noqa: E402

FIRMWARE_MAIN = os.path.join(mps2.SOURCE, "tests", "device", "firmware.c")
UNIT_TESTS = os.path.join(mps2.SOURCE, "tests", "device", "device_test.c")
QEMU_MISSING = mps2.missing()
ARM_OBJDUMP = shutil.which("arm-none-eabi-objdump")


def badge(size):
    """A disc with a soft edge on a clear ground."""
    half = size / 2

    def pixel(x, y):
        d = ((x + 0.5 - half) ** 2 + (y + 0.5 - half) ** 2) ** 0.5
        return (240, 200, 20, 255) if d < half * 0.6 else (10, 10, 10, max(0, int(255 * (half - d) / (half * 0.4))))
    return [[pixel(x, y) for x in range(size)] for y in range(size)]


# Pictures of runs and noise, rows longer than a packet holds, and one pixel.
PICTURES = [
    ("screen", flat_screen(160, 48)),
    ("badge", badge(30)),
    ("noise", [[p[:3] + (255,) for p in row] for row in random_picture(33, 5, 3)]),
    ("wide", [[(0, 0, 0, 255)] * 140 + [(x, 255 - x, x, 255) for x in range(160)]] * 3),
    ("dot", [[(1, 2, 3, 255)]]),
]

# The kinds of value, each with the options that give it and its format's kind.
KINDS = [
    ("rgb565", [], blobfiles.RGB565),
    ("plane", ["--alpha=plane", "--byte-order=big"], blobfiles.ALPHA_PLANE),
    ("interleaved", ["--alpha=interleaved", "--rows=bottom-up"], blobfiles.INTERLEAVED),
]

# Where the program holds its blobs: a section of their own, in flash.
BLOB_ASSEMBLY = """    .section .pictures, "a"
    .balign 4
    .global {name}
{name}:
    .incbin "{file}"
    .global {name}_end
{name}_end:
"""

FIRMWARE = r"""#include <stdio.h>
#include <string.h>

#include "unpack565.h"
%(includes)s

%(blobs)s
static uint8_t frame[%(frame)d];
static FILE *frames;

/* Every row of every plane of `picture` from row `y` of `plane` on, into the
 * frame one after another; the plane alone, where `one_plane`. */
static enum unpack565_status decode(const struct unpack565_picture *picture, unsigned plane, uint32_t y,
                                    int one_plane, size_t *bytes)
{
    struct unpack565_rows rows;
    enum unpack565_status status = unpack565_start(&rows, picture, plane, y);

    *bytes = 0;
    while (status == UNPACK565_OK && !(one_plane && rows.plane != plane)) {
        size_t row_bytes = rows.row_bytes;

        status = unpack565_next(&rows, frame + *bytes, sizeof frame - *bytes);
        if (status == UNPACK565_OK)
            *bytes += row_bytes;
    }
    if (status == UNPACK565_NO_ROW || status == UNPACK565_OK)
        status = one_plane ? UNPACK565_OK : unpack565_finish(&rows);
    return status;
}

/* Sends the frame: a line that names it, then its bytes to frames.bin. */
static void send(const char *source, unsigned long index, enum unpack565_status status, size_t bytes)
{
    printf("%%s %%lu %%d %%lu\n", source, index, (int)status, (unsigned long)bytes);
    fwrite(frame, 1, bytes, frames);
}

/* The values and the alpha plane apart of an uncoded C table, where they lie. */
static void from_planes(const char *source, unsigned long index, const void *data, size_t size, const uint8_t *alpha,
                        size_t alpha_size)
{
    memcpy(frame, data, size);
    memcpy(frame + size, alpha, alpha_size);
    send(source, index, UNPACK565_OK, size + alpha_size);
}

static void from_array(const char *source, unsigned long index, const void *data, size_t size, uint32_t width,
                       uint32_t height, uint32_t format)
{
    struct unpack565_picture picture;
    enum unpack565_status status = unpack565_describe(&picture, (const uint8_t *)data, size, width, height, format);
    size_t bytes = 0;

    if (status == UNPACK565_OK)
        status = decode(&picture, 0, 0, 0, &bytes);
    send(source, index, status, bytes);
}

/* Every picture of a table; with `bands`, each plane from its middle row on too. */
static void from_table(const char *source, const uint8_t *blob, const uint8_t *end, int bands)
{
    struct unpack565_table table;
    struct unpack565_picture picture;
    enum unpack565_status status = unpack565_open(&table, blob, (size_t)(end - blob));
    unsigned long i;
    unsigned plane;
    size_t bytes = 0;

    if (status != UNPACK565_OK) {
        send(source, 0, status, 0);
        return;
    }
    for (i = 0; i < table.count; ++i) {
        status = unpack565_get(&table, (uint32_t)i, &picture);
        if (status == UNPACK565_OK)
            status = decode(&picture, 0, 0, 0, &bytes);
        send(source, i, status, bytes);
        for (plane = 0; bands && status == UNPACK565_OK && plane < picture.planes; ++plane) {
            status = decode(&picture, plane, picture.height / 2, 1, &bytes);
            send(source, i, status, bytes);
        }
    }
}

int main(void)
{
    frames = fopen("frames.bin", "wb");
    if (frames == NULL)
        return 2;
%(calls)s
    return fclose(frames) == 0 ? 0 : 2;
}
"""


class DeviceTest(ExportTest):
    def exported(self, *args):
        """An export that succeeds (without --alpha, one that notes the alpha it
        drops); its standard output."""
        status, out, err = self.export(*args)
        self.assertEqual(status, 0, err)
        return out

    def raw(self, name, options):
        """The raw export of picture `name` with `options`: what a frame must hold."""
        return self.exported(*options, "--format=raw", name + ".png", "-")

    def skip_without(self, *reasons):
        for reason in reasons:
            if reason:
                self.skipTest(reason)


class OnTheCortexM4(DeviceTest):
    def setUp(self):
        super().setUp()
        self.skip_without(QEMU_MISSING)
        for name, picture in PICTURES:
            self.write(name + ".png", make_png(picture, 6, 8))

    def build_and_run(self, sources, options=()):
        """The program of `sources` built for the board and run in the test's
        folder: its exit status and the lines it printed."""
        built = mps2.build(sources, self.path("program.elf"), list(options) + mps2.STRICT, cwd=self.dir)
        self.assertEqual(built.returncode, 0, built.stderr)
        status, out = mps2.run(self.path("program.elf"), self.dir)
        return status, out.decode()

    def test_the_unit_tests(self):
        """The library's own tests, built as firmware is (-Os), with a 32-bit size_t."""
        for options in (["-Os"], ["-O2"]):
            with self.subTest(options=options):
                status, out = self.build_and_run([UNIT_TESTS] + mps2.LIBRARY, options)
                self.assertEqual(status, 0, out)
                self.assertRegex(out, r"\Adevice_test \(32-bit size_t\): [1-9]\d* passed, 0 failed\n\Z")

    def exports(self):
        """Each source the program holds, as (name, what its frames must hold,
        the C for it); the headers and blobs are written in the test's folder."""
        sources, includes, blobs = [], [], []
        for kind, options, code in KINDS:
            raws = [self.raw(name, options) for name, _ in PICTURES]
            variants = [("c_" + kind, [], True), ("crle_" + kind, ["--compress=rle"], True),
                        ("blob_" + kind, [], False), ("blobrle_" + kind, ["--compress=rle"], False)]
            for source, more, as_c in variants:
                fmt = code | (blobfiles.CODED if more else 0)
                if as_c:
                    for name, _ in PICTURES:
                        shutil.copy(self.path(name + ".png"), self.path("%s_%s.png" % (source, name)))
                    self.exported(*options, *more, "--name=" + source,
                                        *["%s_%s.png" % (source, name) for name, _ in PICTURES], source + ".h")
                    includes.append('#include "%s.h"' % source)
                    # An uncoded table reaches each alpha plane apart.
                    read = ("from_planes(\"%(s)s\", i, %(s)s_images[i].data, %(s)s_images[i].size, "
                            "%(s)s_images[i].alpha, %(s)s_images[i].width * %(s)s_images[i].height)"
                            if kind == "plane" and not more else
                            "from_array(\"%(s)s\", i, %(s)s_images[i].data, %(s)s_images[i].size,"
                            " %(s)s_images[i].width, %(s)s_images[i].height, 0x%(f)xu)")
                    call = ("    {\n        unsigned long i;\n        for (i = 0; i < %(U)s_COUNT; ++i)\n"
                            "            " + read + ";\n    }") % {"U": source.upper(), "s": source, "f": fmt}
                else:
                    self.exported(*options, *more, *[name + ".png" for name, _ in PICTURES], source + ".bin")
                    blobs.append(BLOB_ASSEMBLY.format(name=source, file=source + ".bin"))
                    call = "    from_table(\"%s\", %s, %s_end, 0);" % (source, source, source)
                sources.append((source, raws, call))
        # The coded alpha planes with a row index of every 4 rows; each plane
        # is read from its middle row on too, through the index.
        self.exported(*KINDS[1][1], "--compress=rle", "--row-index=4", *[name + ".png" for name, _ in PICTURES],
                      "indexed.bin")
        blobs.append(BLOB_ASSEMBLY.format(name="indexed", file="indexed.bin"))
        raws = []
        for (name, picture), raw in zip(PICTURES, [self.raw(name, KINDS[1][1]) for name, _ in PICTURES]):
            width, height = len(picture[0]), len(picture)
            colour, alpha = raw[:2 * width * height], raw[2 * width * height:]
            raws += [raw, colour[2 * width * (height // 2):], alpha[width * (height // 2):]]
        sources.append(("indexed", raws, "    from_table(\"indexed\", indexed, indexed_end, 1);"))
        # The same pictures in the table of earlier versions, B565.
        self.write("b565.bin", blobfiles.b565(blobfiles.entries(self.read("indexed.bin"))))
        blobs.append(BLOB_ASSEMBLY.format(name="b565", file="b565.bin"))
        sources.append(("b565", raws[0::3], "    from_table(\"b565\", b565, b565_end, 0);"))
        return sources, includes, blobs

    def test_every_export_decodes_exactly(self):
        sources, includes, blobs = self.exports()
        self.write("blobs.s", "".join(blobs).encode())
        declarations = "".join("extern const uint8_t %s[], %s_end[];\n" % (name, name)
                               for name, _, _ in sources if name.startswith("blob") or name in ("indexed", "b565"))
        frame = max(len(raw) for _, raws, _ in sources for raw in raws)
        program = FIRMWARE % {"includes": "\n".join(includes), "blobs": declarations, "frame": frame,
                              "calls": "\n".join(call for _, _, call in sources)}
        self.write("main.c", program.encode())
        status, out = self.build_and_run(["main.c", "blobs.s"] + mps2.LIBRARY, ["-Os", "-I", self.dir])
        self.assertEqual(status, 0, out)
        lines, wanted = [], b""
        for name, raws, _ in sources:
            for raw in raws:
                lines.append(name)
                wanted += raw
        shown = [line.split() for line in out.splitlines()]
        self.assertEqual([fields[0] for fields in shown], lines)
        self.assertEqual({fields[2] for fields in shown}, {"0"}, out)
        frames = self.read("frames.bin")
        self.assertEqual(len(frames), len(wanted))
        at = 0
        for (fields, name), raw in zip(zip(shown, lines), [r for _, raws, _ in sources for r in raws]):
            self.assertEqual(frames[at: at + len(raw)], raw, fields)
            at += len(raw)
        if ARM_OBJDUMP:
            self.assertBlobsInTheirSection(sources)

    def assertBlobsInTheirSection(self, sources):
        """Each blob lies in the section .pictures, in flash."""
        dump = subprocess.run([ARM_OBJDUMP, "-t", "-h", self.path("program.elf")], capture_output=True, text=True,
                              check=True).stdout
        match = re.search(r"^\s*\d+\s+\.pictures\s+([0-9a-f]+)\s+([0-9a-f]+)\s", dump, re.M)
        self.assertIsNotNone(match, dump)
        size, start = int(match.group(1), 16), int(match.group(2), 16)
        self.assertLess(start + size, 4 << 20)
        for name, _, _ in sources:
            if name.startswith("blob") or name in ("indexed", "b565"):
                symbol = re.search(r"^([0-9a-f]+) .*\.pictures\s+[0-9a-f]+ %s$" % name, dump, re.M)
                self.assertIsNotNone(symbol, name)
                self.assertTrue(start <= int(symbol.group(1), 16) < start + size, name)

    def test_a_program_that_locks_up_fails(self):
        """A fault spins in the start-up code's handler: the run's timeout ends
        it, where a hang would stop the suite."""
        self.write("fault.c", b"int main(void) { __builtin_trap(); }\n")
        built = mps2.build([self.path("fault.c")], self.path("fault.elf"), mps2.STRICT, cwd=self.dir)
        self.assertEqual(built.returncode, 0, built.stderr)
        with self.assertRaises(subprocess.TimeoutExpired):
            mps2.run(self.path("fault.elf"), self.dir, timeout=3)


# A build of the library with a firmware's own main: the compiler and its
# options, the Debian package of the compiler, the one of its C library, and
# whether the program runs here.
BUILDS = [
    ("C99 for this computer", ["cc", "-std=c99"], "gcc", None, True),
    ("C++11 for this computer", ["c++", "-x", "c++", "-std=c++11"], "g++", None, True),
    ("C99 for a Cortex-M4", ["arm-none-eabi-gcc", "-std=c99", "-mcpu=cortex-m4", "-mthumb", "-Os"],
     "gcc-arm-none-eabi", "libnewlib-arm-none-eabi", False),
    ("C++11 for a Cortex-M4", ["arm-none-eabi-g++", "-x", "c++", "-std=c++11", "-mcpu=cortex-m4", "-mthumb", "-Os",
                               "-fno-exceptions", "-fno-rtti"], "gcc-arm-none-eabi", "libnewlib-arm-none-eabi", False),
    ("C99 for an ATmega328P", ["avr-gcc", "-std=c99", "-mmcu=atmega328p", "-Os"], "gcc-avr", "avr-libc", False),
    ("C++11 for an ATmega328P", ["avr-g++", "-x", "c++", "-std=c++11", "-mmcu=atmega328p", "-Os"], "gcc-avr",
     "avr-libc", False),
]
WARNINGS = ["-Wall", "-Wextra", "-pedantic", "-Werror"]


class Builds(DeviceTest):
    """The library compiles without a warning, freestanding, wherever
    firmware is built, and links with a firmware's own main."""

    def build(self, command, *args):
        result = subprocess.run(command + WARNINGS + ["-I", mps2.DEVICE] + list(args), cwd=self.dir,
                                capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, " ".join(command + list(args)) + "\n" + result.stderr)

    def test_every_compiler(self):
        for label, command, package, library, runs in BUILDS:
            with self.subTest(label):
                if not shutil.which(command[0]):
                    self.skipTest("%s is not installed (Debian: %s)" % (command[0], package))
                if library and subprocess.run(command + ["-E", "-"], input="#include <stdint.h>\n",
                                              capture_output=True, text=True).returncode != 0:
                    self.skipTest("%s has no C library here (Debian: %s)" % (command[0], library))
                objects = []
                for source in mps2.LIBRARY + [FIRMWARE_MAIN]:
                    objects.append(self.path(os.path.basename(source) + ".o"))
                    freestanding = ["-ffreestanding"] if source != FIRMWARE_MAIN else []
                    self.build(command, *freestanding, "-c", source, "-o", objects[-1])
                # The objects link with the C driver: C++ objects without
                # exceptions need no C++ library (newlib's is a package of its own).
                driver = [command[0].replace("g++", "gcc").replace("c++", "cc")] + \
                    [o for o in command[1:] if o not in ("-x", "c++") and not o.startswith("-std=")]
                link = ["--specs=nosys.specs"] if "arm-none-eabi" in command[0] else []
                self.build(driver, *objects, *link, "-o", self.path("firmware"))
                if runs:
                    self.assertEqual(subprocess.run([self.path("firmware")], timeout=60).returncode, 0)


if __name__ == "__main__":
    unittest.main()
