"""The CMake package as a firmware project uses it: the build tree installed
into a fresh prefix (then moved, as an unpacked package may be), the embed
example configured and built against it, its printed values checked against
the packing worked out here from the pixels this test wrote; an edited
picture, a build with nothing to do, the configure errors, and a cross build
whose toolchain file hides the host's packages. The LVGL example is built the
same way with LVGL 9 from ../shared/lvgl (where it is there), and what LVGL
draws is checked against bmp565-export --format=raw.

    test_embed.py [unittest options] --build BUILD --export PROGRAM [--cmake CMAKE]

BUILD is the bmp565 build tree to install and PROGRAM its bmp565-export (a
Windows build's .exe is not run here: the suite skips).
"""

import glob
import gzip
import json
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from crosstools import ARM_GCC, AVR_GCC, arm_newlib_missing, avr_libc_missing  # noqa: E402
from lvglbuild import LVGL, Build, build_libraries  # noqa: E402
from picturefiles import make_png  # noqa: E402
from sharedfiles import needs_shared  # noqa: E402


def take_option(name, default=None):
    if name not in sys.argv:
        if default is not None:
            return default
        sys.exit("usage: %s [unittest options] --build BUILD --export PROGRAM --lvgl-cache FOLDER [--cmake CMAKE]"
                 % sys.argv[0])
    at = sys.argv.index(name)
    value = sys.argv[at + 1]
    del sys.argv[at: at + 2]
    return value


BUILD = os.path.abspath(take_option("--build"))
LVGL_CACHE = os.path.abspath(take_option("--lvgl-cache"))
EXPORT_PROGRAM = take_option("--export")
CMAKE = take_option("--cmake", shutil.which("cmake") or "")
EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "embed")

if EXPORT_PROGRAM.lower().endswith(".exe"):
    SKIP_REASON = "Windows build: its bmp565-export is no program of this build host"
elif not CMAKE or not os.path.exists(CMAKE):
    SKIP_REASON = "cmake is not installed"
else:
    SKIP_REASON = None
# ctest's SKIP_RETURN_CODE for this test: the whole suite was skipped.
SKIPPED = 77

GENERATORS = ["Unix Makefiles"] + (["Ninja"] if shutil.which("ninja") else [])
WARNINGS = "-Wall -Wextra -Wpedantic -Werror"
PREFIX = None  # the installed package, set up once for the module
INSTALLED_AT = None  # where it was installed, before it was moved to PREFIX


def rgb565(r, g, b):
    return (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3


def swapped(value):
    return (value & 0xFF) << 8 | value >> 8


def random_rows(width, height, seed):
    rng = random.Random(seed)
    return [[tuple(rng.randrange(256) for _ in range(3)) for _ in range(width)] for _ in range(height)]


def bitmap(rows):
    """A 24-bit bitmap of `rows` (top row first, pixels as (r, g, b)):
    40-byte header, rows bottom-up, each padded to four bytes."""
    width, height = len(rows[0]), len(rows)
    data = b""
    for row in reversed(rows):
        line = b"".join(bytes((b, g, r)) for r, g, b in row)
        data += line + bytes(-len(line) % 4)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54) + info + data


def printed(name, rows, byte_order="little", order="top-down"):
    """What the example prints for a picture: its name and size, then a line
    a row of its values as stored."""
    lines = ["%s %d x %d" % (name, len(rows[0]), len(rows))]
    for row in rows if order == "top-down" else reversed(rows):
        values = [rgb565(*pixel) for pixel in row]
        if byte_order == "big":
            values = [swapped(v) for v in values]
        lines.append(" ".join("0x%04x" % v for v in values))
    return "\n".join(lines) + "\n"


def one_line(text):
    """CMake wraps its messages: the words of a text, one space apart."""
    return " ".join(text.split())


def run(args, **kwargs):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
                          stdin=subprocess.DEVNULL, timeout=600, **kwargs)


def setUpModule():
    global PREFIX, INSTALLED_AT
    if SKIP_REASON:
        raise unittest.SkipTest(SKIP_REASON)
    top = tempfile.mkdtemp(prefix="bmp565-embed-")
    unittest.addModuleCleanup(shutil.rmtree, top, True)
    INSTALLED_AT = os.path.join(top, "installed")
    installed = run([CMAKE, "--install", BUILD, "--prefix", INSTALLED_AT])
    if installed.returncode != 0:
        raise AssertionError("cmake --install failed:\n" + installed.stdout + installed.stderr)
    # The package must find its program from where it lies, not where it was installed.
    PREFIX = os.path.join(top, "moved")
    os.rename(os.path.join(top, "installed"), PREFIX)


class EmbedTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bmp565-embed-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def write(self, name, data):
        with open(self.path(name), "wb" if isinstance(data, bytes) else "w") as f:
            f.write(data)

    def configure(self, source="src", build="build", *options):
        return run([CMAKE, "-S", self.path(source), "-B", self.path(build), "-DCMAKE_C_FLAGS=" + WARNINGS]
                   + list(options))

    def assertConfigured(self, *options):
        configured = self.configure("src", "build", *options)
        self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)

    def build(self):
        built = run([CMAKE, "--build", self.path("build")])
        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)
        return built.stdout

    def example(self, cmakelists=None):
        """The embed example in src/, its pictures replaced by this test's own
        (16 x 8 and 5 x 3, widths a multiple of 4 and not), and optionally
        its CMakeLists.txt."""
        shutil.copytree(EXAMPLE, self.path("src"))
        pictures = {"logo.bmp": random_rows(16, 8, 1), "icon-2.bmp": random_rows(5, 3, 2)}
        for name, rows in pictures.items():
            self.write(os.path.join("src", name), bitmap(rows))
        if cmakelists is not None:
            self.write(os.path.join("src", "CMakeLists.txt"), cmakelists)
        return pictures

    def show(self):
        shown = run([self.path("build", "show_images")])
        self.assertEqual((shown.returncode, shown.stderr), (0, ""))
        return shown.stdout

    def built_file(self, name):
        """The one file of the build named `name`, beside the export's own copies."""
        found = glob.glob(self.path("build", "**", name), recursive=True)
        found = [path for path in found if "exported" not in path.split(os.sep)]
        self.assertEqual(len(found), 1, "%s: %s" % (name, found))
        return found[0]

    @staticmethod
    def times(files):
        """The time of each of `files`, a name for each path."""
        return {name: os.stat(path).st_mtime_ns for name, path in files.items()}

    def objects(self):
        """The build's object files, each with its time."""
        found = glob.glob(self.path("build", "**", "*.o"), recursive=True)
        found += glob.glob(self.path("build", "**", "*.obj"), recursive=True)
        self.assertTrue(found, "no object built")
        return self.times({name: name for name in found})

    def touch(self, *names):
        """The pictures `names` of src/ touched, once the clock has passed
        everything the build has made."""
        newest = max(os.stat(os.path.join(root, name)).st_mtime_ns
                     for root, _, names_there in os.walk(self.path("build")) for name in names_there)
        while time.time_ns() <= newest:
            time.sleep(0.01)
        for name in names:
            os.utime(self.path("src", name))

    def assertTouchRebuildsNothing(self, *pictures):
        """Touched, `pictures` are exported again and no object is built again."""
        before = self.objects()
        self.touch(*pictures)
        built = self.build()
        self.assertIn("Exporting", built)
        self.assertEqual(self.objects(), before, "a touched picture compiled something again:\n" + built)


class Example(EmbedTest):
    def test_values_and_rebuilds(self):
        for generator in GENERATORS:
            with self.subTest(generator=generator):
                self.setUp()
                self.check_values_and_rebuilds(generator)

    def check_values_and_rebuilds(self, generator):
        pictures = self.example()
        self.assertConfigured("-G", generator, "-DCMAKE_PREFIX_PATH=" + PREFIX)
        self.build()
        self.assertEqual(self.show(), printed("logo", pictures["logo.bmp"])
                         + printed("icon_2", pictures["icon-2.bmp"]))
        files = {name: self.built_file(name) for name in ("logo.h", "icon_2.h", "main.c.o", "images.c.o",
                                                          "definitions_1.c.o")}
        before = self.times(files)

        idle = self.build()
        self.assertNotIn("Exporting", idle)
        self.assertEqual(self.times(files), before, "a build with nothing to do rebuilt something")

        edited = random_rows(7, 2, 3)
        self.write(os.path.join("src", "icon-2.bmp"), bitmap(edited))
        rebuilt = self.build()
        self.assertIn("Exporting icon-2.bmp to bmp565/icon_2.h", rebuilt)
        self.assertNotIn("logo.h", rebuilt)
        after = self.times(files)
        changed = sorted(name for name in files if after[name] != before[name])
        self.assertEqual(changed, ["definitions_1.c.o", "icon_2.h", "images.c.o"])
        self.assertEqual(self.show(), printed("logo", pictures["logo.bmp"]) + printed("icon_2", edited))

    def test_byte_order_and_row_order(self):
        with open(os.path.join(EXAMPLE, "CMakeLists.txt")) as f:
            cmakelists = f.read()
        embed = "bmp565_embed_images(TARGET show_images IMAGES logo.bmp icon-2.bmp)"
        self.assertIn(embed, cmakelists)
        for byte_order in ("little", "big"):
            for order in ("top-down", "bottom-up"):
                with self.subTest(byte_order=byte_order, rows=order):
                    self.setUp()
                    options = embed[:-1] + " BYTE_ORDER %s ROWS %s)" % (byte_order, order)
                    pictures = self.example(cmakelists.replace(embed, options))
                    self.assertConfigured("-DCMAKE_PREFIX_PATH=" + PREFIX)
                    self.build()
                    self.assertEqual(self.show(), printed("logo", pictures["logo.bmp"], byte_order, order)
                                     + printed("icon_2", pictures["icon-2.bmp"], byte_order, order))

    def built_with(self, keywords):
        """The example built with `keywords` added to its call; its pictures."""
        with open(os.path.join(EXAMPLE, "CMakeLists.txt")) as f:
            cmakelists = f.read()
        embed = "bmp565_embed_images(TARGET show_images IMAGES logo.bmp icon-2.bmp)"
        pictures = self.example(cmakelists.replace(embed, embed[:-1] + " " + keywords + ")"))
        self.assertConfigured("-DCMAKE_PREFIX_PATH=" + PREFIX)
        self.build()
        return pictures

    def test_the_steps_of_the_picture(self):
        """Turned by 180 degrees and mirrored left and right, a picture is
        upside down; blending an opaque picture and truncating change nothing."""
        pictures = self.built_with('ROTATE 180 FLIP horizontal BACKGROUND "#102030" QUANTIZE truncate')
        self.assertEqual(self.show(), printed("logo", pictures["logo.bmp"][::-1])
                         + printed("icon_2", pictures["icon-2.bmp"][::-1]))

    def test_the_size_steps_of_the_picture(self):
        """Cropped and resized to the crop's own size (which no filter
        changes), each picture is the rectangle of its rows."""
        pictures = self.built_with("CROP 1,1,4,2 RESIZE 4x2 FILTER box RESIZE_SPACE srgb ALPHA_BLEED")
        self.assertEqual(self.show(), printed("logo", [row[1:5] for row in pictures["logo.bmp"][1:3]])
                         + printed("icon_2", [row[1:5] for row in pictures["icon-2.bmp"][1:3]]))

    @unittest.skipUnless(shutil.which("nm"), "nm is not installed (Debian: binutils)")
    def test_two_files_including_one_picture_give_one_definition(self):
        """main.c and images.c include logo.h: the generated file alone defines
        the array, and the program holds it once."""
        self.example()
        self.assertConfigured("-DCMAKE_PREFIX_PATH=" + PREFIX)
        self.build()
        kinds = {}
        for name in ("main.c.o", "images.c.o", "definitions_1.c.o"):
            listed = run(["nm", self.built_file(name)])
            self.assertEqual(listed.returncode, 0, listed.stderr)
            kinds[name] = [line.split()[-2] for line in listed.stdout.splitlines() if line.split()[-1] == "logo"]
        self.assertEqual(kinds, {"main.c.o": ["U"], "images.c.o": ["U"], "definitions_1.c.o": ["R"]})
        program = run(["nm", "-S", self.path("build", "show_images")])
        sizes = [int(line.split()[1], 16) for line in program.stdout.splitlines() if line.split()[-1] == "logo"]
        self.assertEqual(sizes, [2 * 16 * 8])

    def test_pictures_of_other_kinds_and_one_that_cannot_be_read(self):
        with open(os.path.join(EXAMPLE, "CMakeLists.txt")) as f:
            cmakelists = f.read()
        embed = "bmp565_embed_images(TARGET show_images IMAGES logo.bmp icon-2.bmp)"
        pictures = self.example(cmakelists.replace(embed, embed.replace("logo.bmp", "logo.png")))
        self.write(os.path.join("src", "logo.png"), make_png(pictures["logo.bmp"], 2, 8))
        self.assertConfigured("-DCMAKE_PREFIX_PATH=" + PREFIX)
        self.build()
        self.assertEqual(self.show(), printed("logo", pictures["logo.bmp"]) + printed("icon_2", pictures["icon-2.bmp"]))
        self.write(os.path.join("src", "logo.png"), make_png(pictures["logo.bmp"], 2, 8)[:60])
        built = run([CMAKE, "--build", self.path("build")])
        self.assertNotEqual(built.returncode, 0)
        self.assertIn("bmp565-export: " + self.path("src", "logo.png") + ": PNG: ", built.stdout + built.stderr)


# ASM too, which bmp565_embed_blob() takes.
PROJECT = """cmake_minimum_required(VERSION 3.15)
project(errors LANGUAGES C ASM)
find_package(bmp565 CONFIG REQUIRED)
add_executable(show main.c)
%s
"""


class ConfigureTest(EmbedTest):
    """Calls configured, never built: those refused, with their words, and those taken."""

    def check_refused(self, call, reason, function="bmp565_embed_images", project=PROJECT, options=()):
        shutil.rmtree(self.path("src"), True)
        shutil.rmtree(self.path("build"), True)
        os.makedirs(self.path("src", "pictures"))
        for name in ("logo.bmp", "Logo.bmp", "icon-2.bmp", "icon_2.bmp", "pictures/icon_2.bmp", "pictures/logo.bmp",
                     "time.bmp", ".bmp", "a;b.bmp", "count.bmp", "pics.bmp"):
            self.write("src/" + name, bitmap(random_rows(2, 2, 4)))
        self.write("src/CMakeLists.txt", project % call)
        self.write("src/main.c", "int main(void) { return 0; }\n")
        configured = self.configure("src", "build", "-DCMAKE_PREFIX_PATH=" + PREFIX, *options)
        self.assertNotEqual(configured.returncode, 0, call)
        self.assertIn(function + ": " + reason, one_line(configured.stderr))

    def check_accepted(self, call):
        shutil.rmtree(self.path("build"), True)
        self.write("src/CMakeLists.txt", PROJECT % call)
        configured = self.configure("src", "build", "-DCMAKE_PREFIX_PATH=" + PREFIX)
        self.assertEqual(configured.returncode, 0, call + "\n" + configured.stderr)


class ConfigureErrors(ConfigureTest):
    def test_wrong_calls_stop_the_configuration_and_say_why(self):
        src = self.dir + "/src/"
        cases = [
            ("IMAGES icon-2.bmp pictures/icon_2.bmp",
             "%sicon-2.bmp and %spictures/icon_2.bmp both give bmp565/icon_2.h for show: rename one of them"
             % (src, src)),
            ("IMAGES icon-2.bmp)\nbmp565_embed_images(TARGET show IMAGES icon_2.bmp LINKAGE static",
             "%sicon-2.bmp and %sicon_2.bmp both give bmp565/icon_2.h for show" % (src, src)),
            ("IMAGES icon-2.bmp HEADER_PREFIX pictures)\nbmp565_embed_images(TARGET show IMAGES icon_2.bmp "
             "HEADER_PREFIX pictures", "%sicon-2.bmp and %sicon_2.bmp both give pictures/icon_2.h for show"
             % (src, src)),
            ("IMAGES logo.bmp logo.bmp", "%slogo.bmp is embedded in show twice" % src),
            ('IMAGES logo.bmp ROWS ""', "ROWS is empty"),
            ("IMAGES logo.bmp ROWS", "no value after ROWS"),
            ("stray IMAGES logo.bmp", "unexpected arguments: stray"),
            ("IMAGES", "no value after IMAGES"),
            ("", "IMAGES is missing"),
            ('IMAGES logo.bmp ALIGN ""', "ALIGN is empty"),
            ("IMAGES logo.bmp HEADER_PREFIX ../up", 'HEADER_PREFIX is a relative folder whose names are of '
             'letters, digits, dots, underscores and dashes, none starting with a dot, not "../up"'),
            ("IMAGES logo.bmp HEADER_PREFIX /abs", 'HEADER_PREFIX is a relative folder'),
            ("IMAGES logo.bmp HEADER_PREFIX pics/../up", 'HEADER_PREFIX is a relative folder'),
            ('IMAGES logo.bmp HEADER_PREFIX ""', "HEADER_PREFIX is empty"),
            ("IMAGES .bmp", "%s.bmp has no base name to name a header after" % src),
            ('IMAGES logo.bmp QUANTIZE ""', "QUANTIZE is empty"),
        ]
        for arguments, reason in cases:
            with self.subTest(arguments):
                self.check_refused("bmp565_embed_images(TARGET show %s)" % arguments, reason)
        self.check_refused("bmp565_embed_images(IMAGES logo.bmp)", "TARGET is missing")
        self.check_refused("bmp565_embed_images(TARGET elsewhere IMAGES logo.bmp)",
                           'there is no target "elsewhere"')

    def test_names_that_would_clash_or_split(self):
        """Identifiers that are one in upper case share a guard and macros;
        a name holding a ';' is two names to CMake; lists in messages keep
        their separators."""
        src = self.dir + "/src/"
        cases = [
            ("IMAGES Logo.bmp logo.bmp", "%sLogo.bmp and %slogo.bmp give Logo and logo for show, one name in upper "
             "case (LOGO_H, LOGO_WIDTH): rename one of them" % (src, src)),
            ("IMAGES logo.bmp)\nbmp565_embed_images(TARGET show IMAGES Logo.bmp LINKAGE static",
             "%slogo.bmp and %sLogo.bmp give logo and Logo for show" % (src, src)),
            ("IMAGES logo.bmp)\nbmp565_embed_images(TARGET show IMAGES pictures/logo.bmp HEADER_PREFIX gfx",
             "%slogo.bmp and %spictures/logo.bmp both give the identifier logo for show: rename one of them"
             % (src, src)),
            ('IMAGES logo.bmp "a;b.bmp"', '"a;b.bmp" holds a \';\', which CMake\'s lists take for two names: '
             "rename the picture"),
            ("stray words IMAGES logo.bmp", "unexpected arguments: stray words"),
            ("BYTE_ORDER ROWS IMAGES logo.bmp", "no value after BYTE_ORDER, ROWS"),
        ]
        for arguments, reason in cases:
            with self.subTest(arguments):
                self.check_refused("bmp565_embed_images(TARGET show %s)" % arguments, reason)
        with self.subTest("one name in two targets"):
            self.check_accepted("add_executable(other main.c)\nbmp565_embed_images(TARGET show IMAGES logo.bmp)\n"
                                "bmp565_embed_images(TARGET other IMAGES Logo.bmp)")


def options_file():
    """The keywords and refused combinations of the installed package's
    bmp565EmbedOptions.cmake, as the functions read them: every keyword, each
    function's, and each rule's message with the outputs it refuses."""
    with open(glob.glob(os.path.join(PREFIX, "**", "bmp565EmbedOptions.cmake"), recursive=True)[0]) as f:
        text = f.read()

    def listed(name):
        return re.search(r"^set\(_bmp565_embed_%s ([^)]*)\)$" % name, text, re.M).group(1).split()

    keywords = listed("flags") + listed("values")
    functions = {kind: listed(kind + "_keywords") for kind in ("images", "blob")}
    rules = [(re.sub(r"\\(.)", r"\1", message), listed("rule_%s_outputs" % number)) for number, message in
             re.findall(r'^set\(_bmp565_embed_rule_(\d+)_message "(.*)"\)$', text, re.M)]
    return keywords, functions, rules


class KeywordsOfTheOptions(ConfigureTest):
    """Every keyword that gives an option of bmp565-export is taken by each
    function whose outputs it applies to, with a value the program takes,
    and refused with one it does not, in the program's words; every
    combination that the program refuses is refused at configure time. A
    keyword or a rule of the table without its case here fails the test."""

    # KEYWORD: (the call's arguments with a value it takes, the option the
    # export is given, a value it refuses, the error).
    KEYWORDS = {
        "FORMAT": ("FORMAT lvgl", "--format=lvgl", "png", "FORMAT takes c or lvgl, not 'png'"),
        "BYTE_ORDER": ("BYTE_ORDER big", "--byte-order=big", "middle", "BYTE_ORDER takes little or big, not 'middle'"),
        "ROWS": ("ROWS bottom-up", "--rows=bottom-up", "sideways", "ROWS takes top-down or bottom-up, not 'sideways'"),
        "ALIGN": ("ALIGN 64", "--align=64", "3", "ALIGN takes a power of two from 1 to 4096, not '3'"),
        "SECTION": ("SECTION .pictures", "--section=.pictures", '".ext flash"', "SECTION takes a name of letters, "
                    "digits, dots, underscores, dollar signs, dashes and commas, not '.ext flash'"),
        "PROGMEM": ("PROGMEM", "--progmem", None, None),
        "LINKAGE": ("LINKAGE static", "--linkage=static", "weak", "LINKAGE takes static or extern, not 'weak'"),
        "LVGL_VERSION": ("FORMAT lvgl LVGL_VERSION 8", "--lvgl=8", "7", "LVGL_VERSION takes 9 or 8, not '7'"),
        "TABLE": ("TABLE icons", "--table", "2x", "TABLE takes a C identifier of letters, digits and single "
                  "underscores, starting with a letter and not ending with an underscore, not '2x'"),
        "COMPRESS": ("COMPRESS rle", "--compress=rle", "lz4", "COMPRESS takes rle, not 'lz4'"),
        "ROTATE": ("ROTATE 270", "--rotate=270", "45", "ROTATE takes 90, 180 or 270, not '45'"),
        "FLIP": ("FLIP vertical", "--flip=vertical", "diagonal", "FLIP takes horizontal or vertical, not 'diagonal'"),
        "BACKGROUND": ('BACKGROUND "#102030"', "--background=#102030", "red",
                       "BACKGROUND takes a colour as RRGGBB or #RRGGBB in hex, not 'red'"),
        "ALPHA": ("ALPHA interleaved", "--alpha=interleaved", "both", "ALPHA takes plane or interleaved, not 'both'"),
        "QUANTIZE": ("QUANTIZE diffusion", "--quantize=diffusion", "floyd",
                     "QUANTIZE takes truncate, round, ordered or diffusion, not 'floyd'"),
        "ORIENTATION": ("ORIENTATION stored", "--orientation=stored", "exif",
                        "ORIENTATION takes shown or stored, not 'exif'"),
        "CROP": ("CROP 1,0,1,2", "--crop=1,0,1,2", "1,0,0,2", "CROP takes a rectangle X,Y,W,H in pixels: X and Y "
                 "from 0, W and H from 1, each at most 268435456, not '1,0,0,2'"),
        "RESIZE": ("RESIZE x4", "--resize=x4", "16385x", "RESIZE takes a size WxH in pixels, or Wx or xH to keep "
                   "the aspect ratio, each side from 1 to 16384, not '16385x'"),
        "FIT": ("FIT 240x320", "--fit=240x320", "240x", "FIT takes a size WxH in pixels, each side from 1 to 16384, "
                "not '240x'"),
        "FILL": ("FILL 3x3", "--fill=3x3", "0x3", "FILL takes a size WxH in pixels, each side from 1 to 16384, "
                 "not '0x3'"),
        "FILTER": ("FIT 4x4 FILTER cubic-bspline", "--filter=cubic-bspline", "lanczos",
                   "FILTER takes box, triangle, catmull-rom, mitchell or cubic-bspline, not 'lanczos'"),
        "RESIZE_SPACE": ("FILL 4x4 RESIZE_SPACE srgb", "--resize-space=srgb", "rgb",
                         "RESIZE_SPACE takes linear or srgb, not 'rgb'"),
        "ALPHA_BLEED": ("ALPHA_BLEED", "--alpha-bleed", None, None),
        "PREMULTIPLY": ("ALPHA plane PREMULTIPLY", "--premultiply", None, None),
        "TILES": ("TILES 1x2", "--tiles=1x2", "1x2x3", "TILES takes a size WxH in pixels, each side from 1 to "
                  "16384, not '1x2x3'"),
        "COLOR_FORMAT": ("COLOR_FORMAT rgb565", "--color-format=rgb565", "rgb555",
                         "COLOR_FORMAT takes rgb565, rgb332, rgb666, rgb888, xrgb8888, argb8888, l8, al88, a8, a4, "
                         "a2, a1 or mono, not 'rgb555'"),
        "CHANNEL_ORDER": ("CHANNEL_ORDER bgr", "--channel-order=bgr", "grb", "CHANNEL_ORDER takes rgb or bgr, not 'grb'"),
        "BIT_ORDER": ("COLOR_FORMAT mono BIT_ORDER lsb", "--bit-order=lsb", "little",
                      "BIT_ORDER takes msb or lsb, not 'little'"),
        "MONO_LAYOUT": ("COLOR_FORMAT mono MONO_LAYOUT pages", "--mono-layout=pages", "columns",
                        "MONO_LAYOUT takes rows or pages, not 'columns'"),
        "INVERT": ("COLOR_FORMAT mono INVERT", "--invert", None, None),
        "THRESHOLD": ("COLOR_FORMAT mono THRESHOLD 090", "--threshold=090", "256",
                      "THRESHOLD takes a whole number from 0 to 255, not '256'"),
        "CHROMA_KEY": ('CHROMA_KEY "#00ff00"', "--chroma-key=#00ff00", "green",
                       "CHROMA_KEY takes a colour as RRGGBB or #RRGGBB in hex, not 'green'"),
        "ALPHA_FROM": ("COLOR_FORMAT a8 ALPHA_FROM luma", "--alpha-from=luma", "green",
                       "ALPHA_FROM takes luma, not 'green'"),
        "ROW_INDEX": ("COMPRESS rle ROW_INDEX 16", "--row-index=16", "0", "ROW_INDEX takes a number from 1 to 65535, "
                      "not '0'"),
    }

    # The refused combinations, each as a call of either function gives it,
    # with its error: every rule of the file has a case for each function
    # whose outputs it refuses.
    REFUSED = {
        "images": [
            ("FORMAT lvgl PROGMEM", "PROGMEM does not go with FORMAT lvgl: LVGL reads an image's pixels as ordinary "
             "memory, never through pgm_read_word()"),
            ("SECTION .p LINKAGE static FORMAT lvgl PROGMEM", "PROGMEM does not go with FORMAT lvgl"),
            ("TABLE icons FORMAT lvgl PROGMEM", "PROGMEM does not go with FORMAT lvgl"),
            ("FORMAT lvgl LINKAGE extern", "LINKAGE does not go with FORMAT lvgl: the descriptor is always an "
             "external definition in its own C file"),
            ("LVGL_VERSION 8", "LVGL_VERSION is only for FORMAT lvgl"),
            ("FORMAT c LVGL_VERSION 9", "LVGL_VERSION is only for FORMAT lvgl"),
            ("TABLE icons LVGL_VERSION 8", "LVGL_VERSION is only for FORMAT lvgl"),
            ("FORMAT lvgl ROWS bottom-up", "ROWS bottom-up does not go with FORMAT lvgl: LVGL draws rows top-down"),
            ("FORMAT lvgl COMPRESS rle", "COMPRESS does not go with FORMAT lvgl: LVGL takes its own compressed "
             "images, not these rows"),
            ("FORMAT lvgl TABLE icons COMPRESS rle", "COMPRESS does not go with FORMAT lvgl"),
            ("PROGMEM SECTION .pictures", "PROGMEM does not go with SECTION: on AVR, PROGMEM data goes to "
             ".progmem.data whatever section is named"),
            ('ALPHA plane BACKGROUND "#102030"', "ALPHA does not go with BACKGROUND: a picture blended onto it is "
             "opaque"),
            ("FORMAT lvgl ALPHA interleaved", "ALPHA interleaved does not go with LVGL 9: its software renderer does "
             "not draw RGB565 with interleaved alpha; take ALPHA plane (RGB565A8)"),
            ("FORMAT lvgl ALPHA plane BYTE_ORDER big", "ALPHA plane does not go with BYTE_ORDER big for LVGL 9: it "
             "has no RGB565A8 with swapped bytes"),
            ("TABLE icons FORMAT lvgl LVGL_VERSION 8 COLOR_FORMAT l8", "LVGL 8 does not take COLOR_FORMAT l8: it "
             "has no grey images; take COLOR_FORMAT rgb565, or a8 for a mask drawn in the image's recolour"),
            # The colour formats, not yet in coded rows.
            ("COMPRESS rle COLOR_FORMAT mono", "COLOR_FORMAT other than rgb565 is not yet taken with COMPRESS"),
            ("TABLE icons CHANNEL_ORDER bgr", "CHANNEL_ORDER is not yet taken by tables"),
            ("TABLE icons BIT_ORDER msb", "BIT_ORDER is not yet taken by tables"),
            ("TABLE icons MONO_LAYOUT rows", "MONO_LAYOUT is not yet taken by tables"),
            ("TABLE icons FORMAT lvgl LVGL_VERSION 8 INVERT", "INVERT is not yet taken by tables"),
            ("TABLE icons THRESHOLD 3", "THRESHOLD is not yet taken by tables"),
            ("TABLE icons FORMAT lvgl LVGL_VERSION 8 CHROMA_KEY 000000", "CHROMA_KEY is not yet taken by tables"),
            # What LVGL 8 has no image of, each with the nearest that it has.
            ("FORMAT lvgl LVGL_VERSION 8 COLOR_FORMAT rgb666", "LVGL 8 does not take COLOR_FORMAT rgb666 or rgb888: "
             "it has no 18- or 24-bit colour; take COLOR_FORMAT xrgb8888 (LV_COLOR_DEPTH 32)"),
            ("FORMAT lvgl LVGL_VERSION 8 COLOR_FORMAT l8", "LVGL 8 does not take COLOR_FORMAT l8: it has no grey "
             "images; take COLOR_FORMAT rgb565, or a8 for a mask drawn in the image's recolour"),
            ("FORMAT lvgl LVGL_VERSION 8 COLOR_FORMAT al88", "LVGL 8 does not take COLOR_FORMAT al88: it has no grey "
             "images; take COLOR_FORMAT argb8888 (LV_COLOR_DEPTH 32), or a8 for a mask drawn in the image's "
             "recolour"),
            ("FORMAT lvgl LVGL_VERSION 8 COLOR_FORMAT argb8888 BYTE_ORDER big", "BYTE_ORDER big does not go with "
             "COLOR_FORMAT xrgb8888 or argb8888 for LVGL 8: its 32-bit colour is B, G, R, A in memory"),
            ("TABLE icons ALPHA_FROM luma", "ALPHA_FROM is not yet taken by tables"),
            # What LVGL does not draw as the colour formats pack it.
            ("FORMAT lvgl COLOR_FORMAT mono", "COLOR_FORMAT mono does not go with FORMAT lvgl: LVGL's 1-bit images "
             "are masks; take COLOR_FORMAT a1, whose bits are the alpha"),
            ("FORMAT lvgl COLOR_FORMAT rgb332", "FORMAT lvgl does not take COLOR_FORMAT rgb332 or rgb666: LVGL 9 "
             "draws no image of their pixels"),
            ("FORMAT lvgl COLOR_FORMAT argb8888 BYTE_ORDER big", "BYTE_ORDER big does not go with COLOR_FORMAT "
             "rgb888, xrgb8888 or argb8888 for LVGL 9: it holds their values low byte first"),
            ("FORMAT lvgl CHANNEL_ORDER bgr", "CHANNEL_ORDER does not go with FORMAT lvgl: LVGL keeps red and blue "
             "where its colour format says"),
            ("FORMAT lvgl COLOR_FORMAT a1 BIT_ORDER lsb", "BIT_ORDER lsb does not go with FORMAT lvgl: LVGL reads "
             "pixels below a byte from the most significant bit"),
            ("FORMAT lvgl CHROMA_KEY 000000", "CHROMA_KEY does not go with LVGL 9: its images have no key colour; "
             "take a format with alpha"),
            # Each option of the colour formats with a format it does not go with.
            ("BIT_ORDER lsb", "BIT_ORDER is only for COLOR_FORMAT a4, a2, a1 or mono, whose pixels are smaller than a "
             "byte"),
            ("COLOR_FORMAT l8 BIT_ORDER msb", "BIT_ORDER is only for COLOR_FORMAT a4, a2, a1 or mono"),
            ("COLOR_FORMAT a1 MONO_LAYOUT pages", "MONO_LAYOUT is only for COLOR_FORMAT mono"),
            ("INVERT", "INVERT is only for COLOR_FORMAT mono"),
            ("COLOR_FORMAT l8 THRESHOLD 100", "THRESHOLD is only for COLOR_FORMAT mono"),
            ("COLOR_FORMAT a4 CHROMA_KEY 102030", "CHROMA_KEY does not go with COLOR_FORMAT argb8888, al88, a8, a4, a2 "
             "or a1: they hold alpha themselves"),
            ("COLOR_FORMAT mono CHROMA_KEY 102030", "CHROMA_KEY does not go with COLOR_FORMAT mono: of its two levels, "
             "a key would leave the picture one"),
            ("COLOR_FORMAT al88 CHANNEL_ORDER rgb", "CHANNEL_ORDER is only for COLOR_FORMAT rgb565, rgb332, rgb666, "
             "rgb888, xrgb8888 or argb8888: the others hold no red and blue to swap"),
            ("ALPHA_FROM luma", "ALPHA_FROM is only for COLOR_FORMAT argb8888, al88, a8, a4, a2 or a1, which hold "
             "alpha"),
            ('COLOR_FORMAT argb8888 BACKGROUND "#ffffff"', "BACKGROUND does not go with COLOR_FORMAT argb8888, al88, "
             "a8, a4, a2 or a1: they hold the alpha that it would blend away"),
            ("COLOR_FORMAT rgb888 ALPHA plane", "ALPHA is only for COLOR_FORMAT rgb565: the others hold their alpha "
             "themselves, or none"),
            ("FORMAT lvgl LVGL_VERSION 8 COLOR_FORMAT xrgb8888 ALPHA interleaved", "ALPHA is only for COLOR_FORMAT "
             "rgb565 and, for LVGL 8, COLOR_FORMAT rgb332 with ALPHA interleaved: the others hold their alpha "
             "themselves, or none"),
            ("FORMAT lvgl LVGL_VERSION 8 COLOR_FORMAT rgb332 ALPHA plane", "ALPHA plane does not go with COLOR_FORMAT "
             "rgb332 for LVGL 8: it has no plane of alpha after 8-bit colours; take ALPHA interleaved "
             "(TRUE_COLOR_ALPHA)"),
            ("COLOR_FORMAT rgb666 BYTE_ORDER big", "BYTE_ORDER is only for COLOR_FORMAT rgb565, rgb888, xrgb8888 or "
             "argb8888: the others are written a byte at a time, in one order"),
            ("BYTE_ORDER little COLOR_FORMAT al88", "BYTE_ORDER is only for COLOR_FORMAT rgb565, rgb888, xrgb8888"),
            # The options that do not go with others.
            ("COLOR_FORMAT mono MONO_LAYOUT pages ROWS bottom-up", "MONO_LAYOUT pages does not go with ROWS bottom-up: "
             "a page keeps its top row in bit 0"),
            ("COLOR_FORMAT mono THRESHOLD 64 QUANTIZE ordered", "THRESHOLD goes only with QUANTIZE truncate: the other "
             "rules choose each pixel's level themselves"),
            ("CHROMA_KEY 00ff00 BACKGROUND 000000", "CHROMA_KEY does not go with BACKGROUND: a picture blended onto it "
             "is opaque"),
            ("ALPHA interleaved CHROMA_KEY 00ff00", "CHROMA_KEY does not go with ALPHA: the alpha is written itself"),
            ("FORMAT lvgl ROW_INDEX 8", "ROW_INDEX is only for FORMAT c and raw tables"),
            ("ROW_INDEX 8", "ROW_INDEX goes with COMPRESS rle: an uncoded row is found by its width, without an "
             "index"),
            ("TABLE icons ROW_INDEX 8 ALPHA plane", "ROW_INDEX goes with COMPRESS rle"),
        ] + [
            ("FIT 2x2 RESIZE 2x", "RESIZE does not go with FIT: take one size"),
            ("FILL 2x2 RESIZE x2", "RESIZE does not go with FILL: take one size"),
            ("TABLE icons FIT 2x2 FILL 2x2", "FIT does not go with FILL: take one size"),
            # Of two rules broken at one stage, the one whose keyword comes first in the call.
            ("FIT 2x2 FILL 2x2 RESIZE 3x", "FIT does not go with FILL: take one size"),
            ("FILTER box", "FILTER is only for RESIZE, FIT and FILL"),
            ("RESIZE_SPACE srgb CROP 0,0,1,1", "RESIZE_SPACE is only for RESIZE, FIT and FILL"),
            ("PREMULTIPLY", "PREMULTIPLY is only for an output that carries alpha: give ALPHA too"),
            ("FORMAT lvgl LVGL_VERSION 8 TABLE icons PREMULTIPLY",
             "PREMULTIPLY is only for an output that carries alpha: give ALPHA too"),
        ],
        "blob": [
            ('BACKGROUND "#102030" ALPHA plane', "ALPHA does not go with BACKGROUND: a picture blended onto it is "
             "opaque"),
            ('COLOR_FORMAT a8 BACKGROUND "#102030"', "BACKGROUND does not go with COLOR_FORMAT argb8888, al88, a8, "
             "a4, a2 or a1: they hold the alpha that it would blend away"),
            ("COLOR_FORMAT l8 ALPHA plane", "ALPHA is only for COLOR_FORMAT rgb565: the others hold their alpha "
             "themselves, or none"),
            ("COLOR_FORMAT mono BYTE_ORDER big", "BYTE_ORDER is only for COLOR_FORMAT rgb565, rgb888, xrgb8888 or "
             "argb8888: the others are written a byte at a time, in one order"),
            ("COMPRESS rle COLOR_FORMAT a8", "COLOR_FORMAT other than rgb565 is not yet taken with COMPRESS"),
            ("RESIZE 2x2 FIT 2x2", "RESIZE does not go with FIT: take one size"),
            ("RESIZE 2x2 FILL 2x2", "RESIZE does not go with FILL: take one size"),
            ("FIT 2x2 FILL 2x2", "FIT does not go with FILL: take one size"),
            ("FILTER mitchell", "FILTER is only for RESIZE, FIT and FILL"),
            ("RESIZE_SPACE linear", "RESIZE_SPACE is only for RESIZE, FIT and FILL"),
            ("RESIZE_SPACE linear FILTER box", "RESIZE_SPACE is only for RESIZE, FIT and FILL"),
            ("PREMULTIPLY ALPHA_BLEED", "PREMULTIPLY is only for an output that carries alpha: give ALPHA too"),
            ("ROW_INDEX 4 ALIGN 16", "ROW_INDEX goes with COMPRESS rle: an uncoded row is found by its width, "
             "without an index"),
        ],
    }

    # What the program takes, as the functions must: LVGL 8 draws what LVGL 9 does not.
    ACCEPTED = {
        "images": ["FORMAT lvgl LVGL_VERSION 8 ALPHA interleaved",
                   "FORMAT lvgl LVGL_VERSION 8 ALPHA plane BYTE_ORDER big",
                   "FORMAT lvgl ALPHA plane ALIGN 4 SECTION .p", "FORMAT c LINKAGE extern PROGMEM ALIGN 0004",
                   "TABLE icons FORMAT lvgl LVGL_VERSION 8 ALPHA interleaved", "TABLE icons COMPRESS rle PROGMEM",
                   "COMPRESS rle LINKAGE static", "CROP 0,0,2,1 ROTATE 90 FIT 4x8 FILTER box RESIZE_SPACE srgb",
                   "TABLE icons TILES 1x1 RESIZE 3x ALPHA_BLEED ALPHA plane PREMULTIPLY",
                   "COLOR_FORMAT mono MONO_LAYOUT pages INVERT BIT_ORDER lsb PROGMEM",
                   "COLOR_FORMAT a1 ALPHA_FROM luma QUANTIZE ordered BIT_ORDER lsb",
                   "COLOR_FORMAT rgb888 BYTE_ORDER big CHANNEL_ORDER bgr CHROMA_KEY abcdef",
                   "COLOR_FORMAT rgb565 CHANNEL_ORDER bgr CHROMA_KEY ff00ff COMPRESS rle",
                   "COLOR_FORMAT l8 BACKGROUND 808080 ROTATE 90 FIT 4x4", "TABLE icons COLOR_FORMAT rgb565",
                   "TABLE icons COMPRESS rle ROW_INDEX 3 ALPHA plane", "TABLE icons COLOR_FORMAT a4",
                   "FORMAT lvgl LVGL_VERSION 8 COLOR_FORMAT a2 ALPHA_FROM luma",
                   "FORMAT lvgl LVGL_VERSION 8 COLOR_FORMAT rgb332 CHROMA_KEY ff00ff",
                   "FORMAT lvgl LVGL_VERSION 8 COLOR_FORMAT rgb332 ALPHA interleaved",
                   "FORMAT lvgl TABLE icons COLOR_FORMAT l8",
                   "TABLE icons FORMAT lvgl LVGL_VERSION 8 COLOR_FORMAT xrgb8888"],
        "blob": ["ALIGN 0016 SECTION .ext_flash COMPRESS rle ALPHA interleaved BYTE_ORDER big ROWS bottom-up",
                 "TILES 2x1 FILL 2x2 RESIZE_SPACE linear ALPHA interleaved PREMULTIPLY ALPHA_BLEED",
                 "COLOR_FORMAT rgb565 BYTE_ORDER big", "COMPRESS rle ROW_INDEX 00008",
                 "COLOR_FORMAT xrgb8888 BYTE_ORDER big", "COLOR_FORMAT mono ROWS bottom-up"],
    }

    @staticmethod
    def call(function, n, arguments):
        """A target of its own, and one call for it of `function`."""
        if function == "images":
            return ("add_executable(%s%d main.c)\nbmp565_embed_images(TARGET %s%d IMAGES logo.bmp %s)\n"
                    % (function, n, function, n, arguments))
        return ("add_executable(%s%d main.c)\nbmp565_embed_blob(TARGET %s%d OUTPUT b%d.bin IMAGES logo.bmp %s)\n"
                % (function, n, function, n, n, arguments))

    def test_every_keyword_and_every_refused_combination(self):
        keywords, functions, rules = options_file()
        self.assertEqual(sorted(keywords), sorted(self.KEYWORDS))
        for message, outputs in rules:
            for function, refused in (("images", [o for o in outputs if o != "raw_table"]),
                                      ("blob", [o for o in outputs if o == "raw_table"])):
                if refused:
                    self.assertIn(message, [reason for _, reason in self.REFUSED[function]], function)
        calls = ""
        for function, taken in functions.items():
            for keyword in taken:
                good, option, bad, error = self.KEYWORDS[keyword]
                if bad is not None:
                    with self.subTest(function, keyword=keyword, value=bad):
                        self.check_refused(self.call(function, 0, "%s %s" % (keyword, bad)), error,
                                           "bmp565_embed_" + function)
            for arguments, reason in self.REFUSED[function]:
                with self.subTest(function, refused=arguments):
                    self.check_refused(self.call(function, 0, arguments), reason, "bmp565_embed_" + function)
            # One configuration of a target a keyword, each export given its option.
            cases = [self.KEYWORDS[keyword][0] for keyword in taken] + self.ACCEPTED[function]
            calls += "".join(self.call(function, n, arguments) for n, arguments in enumerate(cases))
        self.check_accepted(calls)
        made = ""
        for name in glob.glob(self.path("build", "**", "*.make"), recursive=True):
            with open(name) as f:
                made += f.read()
        for function, taken in functions.items():
            for n, keyword in enumerate(taken):
                with self.subTest(function, given=keyword):
                    # The lines of the target's rules: the option given to the export.
                    target = [line for line in made.splitlines() if re.search(r"\b%s%d\b" % (function, n), line)]
                    self.assertIn(self.KEYWORDS[keyword][1], "\n".join(target))

    def test_words_that_are_no_keyword(self):
        """After IMAGES or before it, a word that looks like a keyword and is
        none fails by its name; an option of the program that no keyword
        gives, and a keyword of the other function, say so."""
        images = ("TARGET, IMAGES, HEADER_PREFIX, FORMAT, BYTE_ORDER, ROWS, ALIGN, SECTION, PROGMEM, LINKAGE, "
                  "LVGL_VERSION, TABLE, COMPRESS, ROTATE, FLIP, BACKGROUND, ALPHA, QUANTIZE, ORIENTATION")
        blob = ("TARGET, IMAGES, OUTPUT, SECTION, HEADER_PREFIX, BYTE_ORDER, ROWS, ALIGN, COMPRESS, ROTATE, FLIP, "
                "BACKGROUND, ALPHA, QUANTIZE, ORIENTATION")
        cases = [
            ("images", "IMAGES logo.bmp BOGUS 1", "BOGUS is not a keyword of this function, which takes " + images),
            ("images", "BOGUS 1 IMAGES logo.bmp", "BOGUS is not a keyword of this function"),
            ("images", "IMAGES logo.bmp COLOURS 16", "COLOURS is not a keyword of this function"),
            ("images", "IMAGES logo.bmp BOGUS2 1", "BOGUS2 is not a keyword of this function"),
            ("images", "Stray IMAGES logo.bmp", "unexpected arguments: Stray"),
            ("images", "IMAGES logo.bmp NAME splash", "NAME is not a keyword of this function: it has none for "
             "bmp565-export's --name"),
            ("images", "TABLE IMAGES logo.bmp", "no value after TABLE"),
            ("images", "IMAGES logo.bmp OUTPUT logo.bin", "OUTPUT is a keyword of bmp565_embed_blob(), not of this "
             "function, which takes " + images),
            ("blob", "OUTPUT p.bin IMAGES logo.bmp BOGUS 1", "BOGUS is not a keyword of this function, which takes "
             + blob),
            ("blob", "OUTPUT p.bin IMAGES logo.bmp PROGMEM", "PROGMEM is a keyword of bmp565_embed_images(), not of "
             "this function, which takes " + blob),
            ("blob", "OUTPUT p.bin IMAGES logo.bmp FORMAT c", "FORMAT is a keyword of bmp565_embed_images()"),
            ("blob", "OUTPUT p.bin IMAGES logo.bmp TABLE icons", "TABLE is a keyword of bmp565_embed_images()"),
            ("blob", "OUTPUT p.bin IMAGES logo.bmp NAME splash", "NAME is not a keyword of this function: it has "
             "none for bmp565-export's --name"),
        ]
        for function, arguments, reason in cases:
            with self.subTest(function, arguments=arguments):
                self.check_refused("bmp565_embed_%s(TARGET show %s)" % (function, arguments), reason,
                                   "bmp565_embed_" + function)
        with self.subTest("a picture of a keyword's form"):
            self.write("src/BOGUS", bitmap(random_rows(2, 2, 4)))
            self.check_accepted("bmp565_embed_images(TARGET show IMAGES BOGUS)\n"
                                "bmp565_embed_blob(TARGET show OUTPUT p.bin IMAGES BOGUS)")


STALE = """cmake_minimum_required(VERSION 3.15)
project(stale LANGUAGES C ASM)
find_package(bmp565 CONFIG REQUIRED)
add_executable(show main.c)
%s
"""

STALE_MAIN = """#include <stdio.h>
%s
int main(void) {
    printf("%%u\\n", (unsigned)%s[0]);
    return 0;
}
"""


def cmake_version():
    shown = run([CMAKE, "--version"]).stdout.split()
    return tuple(int(part) for part in shown[2].split(".")[:2])


class StaleFiles(EmbedTest):
    """A picture renamed or dropped from the calls leaves neither its header
    nor its C file behind, so that no file of the target compiles against
    an old picture; what the function did not make stays."""

    def test_a_renamed_picture_leaves_nothing_behind(self):
        if cmake_version() < (3, 19):
            self.skipTest("CMake before 3.19 cannot run the clean-up at the end of the configuration")
        for generator in GENERATORS:
            with self.subTest(generator=generator):
                self.setUp()
                self.check_renamed(generator)

    def set_calls(self, calls, includes=(), array=None):
        """The calls, and a main.c that includes the headers `includes` and
        prints the first value of `array` (or, without one, does nothing)."""
        self.write("src/CMakeLists.txt", STALE % calls)
        lines = "".join('#include "bmp565/%s.h"\n' % name for name in includes)
        self.write("src/main.c", STALE_MAIN % (lines, array) if array else "int main(void) { return 0; }\n")

    def check_renamed(self, generator):
        os.makedirs(self.path("src"))
        pictures = {name: random_rows(3, 2, seed) for seed, name in enumerate(("logo", "icon", "emblem"))}
        for name, rows in pictures.items():
            self.write("src/%s.bmp" % name, bitmap(rows))
        self.set_calls("bmp565_embed_images(TARGET show IMAGES logo.bmp)\n"
                       "bmp565_embed_images(TARGET show IMAGES icon.bmp LINKAGE static)", ["logo", "icon"], "icon")
        self.assertConfigured("-G", generator, "-DCMAKE_PREFIX_PATH=" + PREFIX)
        self.build()
        folder = self.path("build", "bmp565_images", "show", "include", "bmp565")
        self.assertEqual(sorted(os.listdir(folder)), ["icon.h", "logo.h"])
        self.write(os.path.join(folder, "mine.h"), "/* not the function's */\n")

        # logo.bmp renamed emblem.bmp, the call of icon.bmp dropped.
        self.set_calls("bmp565_embed_images(TARGET show IMAGES emblem.bmp)", ["emblem"], "emblem")
        self.assertConfigured()
        self.assertEqual(sorted(os.listdir(folder)), ["mine.h"])
        self.build()
        self.assertEqual(sorted(os.listdir(folder)), ["emblem.h", "mine.h"])
        shown = run([self.path("build", "show")])
        self.assertEqual(shown.stdout, "%u\n" % rgb565(*pictures["emblem"][0][0]))

        # A file that still includes a dropped picture's header fails to compile.
        self.set_calls("bmp565_embed_images(TARGET show IMAGES emblem.bmp)", ["emblem", "icon"], "icon")
        built = run([CMAKE, "--build", self.path("build")])
        self.assertNotEqual(built.returncode, 0)
        self.assertIn("icon.h", built.stdout + built.stderr)

    def test_a_renamed_blob_and_table(self):
        """A blob renamed leaves neither its file, nor its header, nor its
        assembler file behind; a table renamed, not its header."""
        if cmake_version() < (3, 19):
            self.skipTest("CMake before 3.19 cannot run the clean-up at the end of the configuration")
        os.makedirs(self.path("src"))
        for name in ("logo", "emblem"):
            self.write("src/%s.bmp" % name, bitmap(random_rows(2, 2, 1)))
        calls = ("bmp565_embed_blob(TARGET show OUTPUT %s.bin IMAGES logo.bmp)\n"
                 "bmp565_embed_images(TARGET show IMAGES emblem.bmp TABLE %s)")
        folder = self.path("build", "bmp565_images", "show")

        def made(blob, table):
            return [self.path("build", blob + ".bin"), os.path.join(folder, "include", "bmp565", blob + ".h"),
                    os.path.join(folder, "blob", blob + ".S"), os.path.join(folder, "exported", "blob", blob + ".bin"),
                    os.path.join(folder, "include", "bmp565", table + ".h"),
                    os.path.join(folder, "exported", "bmp565", table + ".h")]

        self.set_calls(calls % ("icons", "screens"))
        self.assertConfigured("-DCMAKE_PREFIX_PATH=" + PREFIX)
        self.build()
        self.assertEqual([name for name in made("icons", "screens") if not os.path.exists(name)], [])
        self.set_calls(calls % ("pictures", "menus"))
        self.assertConfigured()
        self.assertEqual([name for name in made("icons", "screens") if os.path.exists(name)], [])
        self.build()
        self.assertEqual([name for name in made("pictures", "menus") if not os.path.exists(name)], [])

    def test_an_lvgl_picture_renamed(self):
        """Its descriptor's C file and its header are removed alike; a
        configuration that lists them again keeps them."""
        if cmake_version() < (3, 19):
            self.skipTest("CMake before 3.19 cannot run the clean-up at the end of the configuration")
        os.makedirs(self.path("src"))
        for name in ("logo", "emblem"):
            self.write("src/%s.bmp" % name, bitmap(random_rows(2, 2, 1)))
        self.set_calls("bmp565_embed_images(TARGET show IMAGES logo.bmp FORMAT lvgl)")
        self.assertConfigured("-DCMAKE_PREFIX_PATH=" + PREFIX)
        folder = self.path("build", "bmp565_images", "show")
        # What the build would make.
        made = [os.path.join(folder, "lvgl", "logo.c"), os.path.join(folder, "include", "bmp565", "logo.h")]
        for name in made:
            self.write(name, "/* made */\n")
        self.assertConfigured()
        self.assertTrue(all(os.path.exists(name) for name in made))
        self.set_calls("bmp565_embed_images(TARGET show IMAGES emblem.bmp FORMAT lvgl)")
        self.assertConfigured()
        self.assertEqual([name for name in made if os.path.exists(name)], [])


# A C++ project with headers of its own named as its pictures are: each file
# finds its own header, and each picture's header under the prefix.
OWN_HEADERS = """cmake_minimum_required(VERSION 3.15)
project(own LANGUAGES CXX)
find_package(bmp565 CONFIG REQUIRED)
add_executable(own main.cpp other.cpp)
set_target_properties(own PROPERTIES CXX_STANDARD 11 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
target_include_directories(own PRIVATE include)
bmp565_embed_images(TARGET own IMAGES pictures/lcd.bmp pictures/main.bmp pictures/stdio.bmp)
bmp565_embed_images(TARGET own IMAGES pictures/int.bmp HEADER_PREFIX gfx/icons)
"""

OWN_MAIN = """#include <stdio.h>
#include "lcd.h"
#include "main.h"
#include "bmp565/lcd.h"
#include "bmp565/main.h"
#include "bmp565/stdio.h"
#include "gfx/icons/int.h"
const uint16_t *other_lcd();
int main() {
    printf("%d %d %d\\n", OWN_LCD, OWN_MAIN, EOF);
    printf("%u %u %u %u\\n", (unsigned)lcd[0], (unsigned)main_img[0], (unsigned)stdio[0], (unsigned)int_img[0]);
    printf("%d\\n", other_lcd() == lcd);
    return 0;
}
"""


class HeaderNames(EmbedTest):
    def test_a_projects_own_headers_are_never_hidden(self):
        """lcd.bmp and main.bmp give bmp565/lcd.h and bmp565/main.h beside the
        project's own lcd.h and main.h; stdio.bmp leaves <stdio.h> alone; int.bmp
        goes under a prefix of the project's choice. The project is C++ alone,
        so the generated definitions are C++ too."""
        os.makedirs(self.path("src", "pictures"))
        os.makedirs(self.path("src", "include"))
        pictures = {name: random_rows(3, 2, seed) for seed, name in enumerate(("lcd", "main", "stdio", "int"))}
        for name, rows in pictures.items():
            self.write(os.path.join("src", "pictures", name + ".bmp"), bitmap(rows))
        self.write("src/include/lcd.h", "#define OWN_LCD 11\n")
        self.write("src/include/main.h", "#define OWN_MAIN 22\n")
        self.write("src/CMakeLists.txt", OWN_HEADERS)
        self.write("src/main.cpp", OWN_MAIN)
        self.write("src/other.cpp", '#include "bmp565/lcd.h"\nconst uint16_t *other_lcd() { return lcd; }\n')
        self.assertConfigured("-DCMAKE_PREFIX_PATH=" + PREFIX, "-DCMAKE_CXX_FLAGS=" + WARNINGS)
        self.build()
        shown = run([self.path("build", "own")])
        first = [rgb565(*pictures[name][0][0]) for name in ("lcd", "main", "stdio", "int")]
        self.assertEqual(shown.stdout, "11 22 -1\n%u %u %u %u\n1\n" % tuple(first))

    def test_identifiers_as_the_program_makes_them(self):
        """Runs of dashes, a leading digit and dashes at either end give the
        program's identifiers (a_b, img_0logo, edge), their headers named so;
        a picture that the build itself makes is taken, though it is not
        there at configure time."""
        names = ["a--b", "0logo", "-edge-", "made"]
        pictures = {name: random_rows(3, 2, seed) for seed, name in enumerate(names)}
        os.makedirs(self.path("src"))
        for name, rows in pictures.items():
            self.write(os.path.join("src", "made.in" if name == "made" else name + ".bmp"), bitmap(rows))
        self.write("src/CMakeLists.txt", IDENTIFIERS)
        self.write("src/main.c", IDENTIFIERS_MAIN)
        self.assertConfigured("-DCMAKE_PREFIX_PATH=" + PREFIX)
        self.build()
        shown = run([self.path("build", "names")])
        self.assertEqual((shown.returncode, shown.stdout),
                         (0, " ".join(str(rgb565(*pictures[name][0][0])) for name in names) + "\n"))


# Pictures whose names the function makes identifiers of as the program does,
# and one that the build makes from a file of the source.
IDENTIFIERS = """cmake_minimum_required(VERSION 3.15)
project(names LANGUAGES C)
find_package(bmp565 CONFIG REQUIRED)
add_executable(names main.c)
add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/made.bmp"
  COMMAND "${CMAKE_COMMAND}" -E copy "${CMAKE_CURRENT_SOURCE_DIR}/made.in" "${CMAKE_CURRENT_BINARY_DIR}/made.bmp"
  DEPENDS made.in)
bmp565_embed_images(TARGET names IMAGES a--b.bmp 0logo.bmp -edge-.bmp "${CMAKE_CURRENT_BINARY_DIR}/made.bmp")
"""

IDENTIFIERS_MAIN = """#include <stdio.h>
#include "bmp565/a_b.h"
#include "bmp565/img_0logo.h"
#include "bmp565/edge.h"
#include "bmp565/made.h"
int main(void) {
    printf("%u %u %u %u\\n", (unsigned)a_b[0], (unsigned)img_0logo[0], (unsigned)edge[0], (unsigned)made[0]);
    return 0;
}
"""


# One target, two calls with settings of their own: the first's pictures
# shared and placed, the second's static, big-endian and bottom-up.
TWO_CALLS = """cmake_minimum_required(VERSION 3.15)
project(two LANGUAGES C)
find_package(bmp565 CONFIG REQUIRED)
add_executable(two main.c)
bmp565_embed_images(TARGET two IMAGES logo.bmp ALIGN 256 SECTION .pictures)
bmp565_embed_images(TARGET two IMAGES icon-2.bmp LINKAGE static BYTE_ORDER big ROWS bottom-up PROGMEM)
"""

TWO_CALLS_MAIN = """#include <stdint.h>
#include <stdio.h>
#include "bmp565/icon_2.h"
#include "bmp565/logo.h"
int main(void) {
    unsigned i;
    printf("%lu\\n", (unsigned long)((uintptr_t)logo % 256));
    for (i = 0; i < LOGO_WIDTH * LOGO_HEIGHT; ++i) printf("%04x\\n", (unsigned)logo[i]);
    for (i = 0; i < ICON_2_WIDTH * ICON_2_HEIGHT; ++i) printf("%04x\\n", (unsigned)icon_2[i]);
    return 0;
}
"""


class TwoCalls(EmbedTest):
    def test_each_call_keeps_its_own_settings(self):
        pictures = self.example(TWO_CALLS)
        self.write("src/main.c", TWO_CALLS_MAIN)
        self.assertConfigured("-DCMAKE_PREFIX_PATH=" + PREFIX)
        self.build()
        shown = run([self.path("build", "two")])
        self.assertEqual(shown.returncode, 0, shown.stderr)
        logo = [rgb565(*p) for row in pictures["logo.bmp"] for p in row]
        icon = [swapped(rgb565(*p)) for row in reversed(pictures["icon-2.bmp"]) for p in row]
        self.assertEqual(shown.stdout, "0\n" + "".join("%04x\n" % v for v in logo + icon))
        with open(self.built_file("logo.h")) as f:
            logo_header = f.read()
        with open(self.built_file("icon_2.h")) as f:
            icon_header = f.read()
        self.assertIn("extern const uint16_t logo[", logo_header)
        self.assertNotIn("PROGMEM", logo_header)
        self.assertIn("static const uint16_t icon_2[ICON_2_WIDTH * ICON_2_HEIGHT] PROGMEM", icon_header)
        self.assertNotIn("aligned", icon_header)
        self.assertNotIn("section", icon_header)
        self.check_section("logo", ".pictures")

    def check_section(self, symbol, section):
        listed = run(["objdump", "-t", self.path("build", "two")])
        found = [line.split() for line in listed.stdout.splitlines() if line.split()[-1:] == [symbol]]
        self.assertEqual([fields[-3] for fields in found], [section])


# A C project of LVGL pictures: its headers from ../shared/lvgl and an
# lv_conf.h of the test's own; the program reads the descriptors alone, so
# LVGL's library is not needed.
LVGL_PROJECT = """cmake_minimum_required(VERSION 3.15)
project(lvgl_images LANGUAGES C)
find_package(bmp565 CONFIG REQUIRED)
add_executable(show main.c)
set_target_properties(show PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_include_directories(show PRIVATE conf %(lvgl)s)
target_compile_definitions(show PRIVATE LV_LVGL_H_INCLUDE_SIMPLE)
bmp565_embed_images(TARGET show IMAGES logo.bmp icon-2.bmp FORMAT lvgl %(options)s)
"""

LVGL_MAIN = """#include <stdio.h>
#include "bmp565/icon_2.h"
#include "bmp565/logo.h"
#if LVGL_VERSION_MAJOR >= 9
typedef lv_image_dsc_t dsc_t;
#else
typedef lv_img_dsc_t dsc_t;
#endif
static void show(const char *name, const dsc_t *dsc) {
    unsigned long i;
    printf("%s %u x %u cf %u:", name, (unsigned)dsc->header.w, (unsigned)dsc->header.h, (unsigned)dsc->header.cf);
    for (i = 0; i < dsc->data_size; ++i) printf(" %02x", dsc->data[i]);
    printf("\\n");
}
int main(void) {
    show("logo", &logo);
    show("icon_2", &icon_2);
    return 0;
}
"""


# The table's entries in the order of their places, then a descriptor that
# the table's header declares too.
LVGL_TABLE_MAIN = (LVGL_MAIN[:LVGL_MAIN.index("int main")] + """int main(void) {
    printf("%d\\n", (int)ICONS_COUNT);
    show(icons_images[ICONS_ICON_2].name, icons_images[ICONS_ICON_2].image);
    show(icons_images[ICONS_LOGO].name, icons_images[ICONS_LOGO].image);
    show("logo", &logo);
    return 0;
}
""").replace('#include "bmp565/icon_2.h"\n#include "bmp565/logo.h"\n', '#include "bmp565/icons.h"\n')


@needs_shared(LVGL, "LVGL's sources are")
class LvglProject(EmbedTest):
    """FORMAT lvgl: the descriptors compiled into the target against LVGL's
    own headers, declared by the generated headers, holding the pictures."""

    # LVGL_VERSION, BYTE_ORDER, LV_COLOR_16_SWAP, the colour format's value
    # (LV_COLOR_FORMAT_RGB565, _RGB565_SWAPPED, LV_IMG_CF_TRUE_COLOR).
    CASES = [("9", "little", 0, 0x12), ("9", "big", 0, 0x1B), ("8", "little", 0, 4), ("8", "big", 1, 4)]

    def test_each_version_and_byte_order(self):
        for version, order, swap, colour_format in self.CASES:
            with self.subTest(version=version, byte_order=order):
                self.setUp()
                release = os.path.join(LVGL, "9.5.0" if version == "9" else "8.3.11")
                options = "LVGL_VERSION %s BYTE_ORDER %s ALIGN 8" % (version, order)
                pictures = self.example(LVGL_PROJECT % {"lvgl": release, "options": options})
                self.write("src/main.c", LVGL_MAIN)
                os.makedirs(self.path("src", "conf"))
                self.write("src/conf/lv_conf.h", "#define LV_COLOR_DEPTH 16\n#define LV_COLOR_16_SWAP %d\n" % swap)
                self.assertConfigured("-DCMAKE_PREFIX_PATH=" + PREFIX)
                self.build()
                shown = run([self.path("build", "show")])
                self.assertEqual(shown.returncode, 0, shown.stderr)
                want = ""
                for name, picture in (("logo", "logo.bmp"), ("icon_2", "icon-2.bmp")):
                    rows = pictures[picture]
                    values = [rgb565(*p) for row in rows for p in row]
                    data = b"".join(struct.pack("<H" if order == "little" else ">H", v) for v in values)
                    want += "%s %d x %d cf %d:%s\n" % (name, len(rows[0]), len(rows), colour_format,
                                                      "".join(" %02x" % b for b in data))
                self.assertEqual(shown.stdout, want)
                self.assertTouchRebuildsNothing("logo.bmp", "icon-2.bmp")

    def test_a_table_of_descriptors(self):
        """TABLE: one C file of descriptors and their table, one header that
        declares both, for either version; a touched picture compiles nothing."""
        for version, colour_format in (("9", 0x12), ("8", 4)):
            with self.subTest(version=version):
                self.setUp()
                release = os.path.join(LVGL, "9.5.0" if version == "9" else "8.3.11")
                options = "LVGL_VERSION %s TABLE icons" % version
                pictures = self.example(LVGL_PROJECT % {"lvgl": release, "options": options})
                self.write("src/main.c", LVGL_TABLE_MAIN)
                os.makedirs(self.path("src", "conf"))
                self.write("src/conf/lv_conf.h", "#define LV_COLOR_DEPTH 16\n#define LV_COLOR_16_SWAP 0\n")
                self.assertConfigured("-DCMAKE_PREFIX_PATH=" + PREFIX)
                self.build()
                shown = run([self.path("build", "show")])
                self.assertEqual(shown.returncode, 0, shown.stderr)
                lines = {}
                for name, picture in (("logo", "logo.bmp"), ("icon_2", "icon-2.bmp")):
                    rows = pictures[picture]
                    data = b"".join(struct.pack("<H", rgb565(*p)) for row in rows for p in row)
                    lines[name] = "%s %d x %d cf %d:%s\n" % (name, len(rows[0]), len(rows), colour_format,
                                                            "".join(" %02x" % b for b in data))
                self.assertEqual(shown.stdout, "2\n" + lines["icon_2"] + lines["logo"] + lines["logo"])
                self.assertTouchRebuildsNothing("logo.bmp", "icon-2.bmp")


LVGL_EXAMPLE = os.path.join(os.path.dirname(EXAMPLE), "lvgl")
LVGL_9 = os.path.join(LVGL, "9.5.0")


@needs_shared(LVGL_9, "LVGL's sources are")
class LvglExample(EmbedTest):
    """The LVGL example, LVGL 9 compiled into its build once: LVGL draws the
    embedded pictures, a PNG and a bitmap, as bmp565-export --format=raw
    packs them, in either byte order of the descriptors."""

    EMBED = "bmp565_embed_images(TARGET draw_images IMAGES splash.png button.bmp FORMAT lvgl)"

    def test_lvgl_draws_the_pictures_as_exported(self):
        shutil.copytree(LVGL_EXAMPLE, self.path("src"))
        # Widths even and odd; splash.png a PNG of 8-bit RGB.
        pictures = {"splash.png": random_rows(24, 16, 5), "button.bmp": random_rows(7, 5, 6)}
        self.write("src/splash.png", make_png(pictures["splash.png"], 2, 8))
        self.write("src/button.bmp", bitmap(pictures["button.bmp"]))
        library = Build("9.5.0", LVGL_CACHE)
        with self.subTest("LVGL compiled in the project's own build"):
            self.assertConfigured("-DCMAKE_PREFIX_PATH=" + PREFIX, "-DLVGL_DIR=" + LVGL_9,
                                  "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON")
            self.assertEqual(self.compiled_from(LVGL_9), library.sources())
        # Drawn with LVGL's library as the LVGL suite builds it, once for both.
        build_libraries([library], LVGL_CACHE)
        shutil.rmtree(self.path("build"))
        self.assertConfigured("-DCMAKE_PREFIX_PATH=" + PREFIX, "-DLVGL_DIR=" + LVGL_9,
                              "-DLVGL_LIBRARY=" + library.library, "-DLVGL_CONF_DIR=" + library.folder)
        self.build_in_parallel()
        splash = self.raw_printed("splash", "splash.png", 24)
        want = splash + self.raw_printed("button", "button.bmp", 7)
        self.assertEqual(want, printed("splash", pictures["splash.png"]) + printed("button", pictures["button.bmp"]))
        self.assertEqual(self.draw(), (0, want, ""))

        with self.subTest("BYTE_ORDER big"):
            self.set_embed(self.EMBED[:-1] + " BYTE_ORDER big)")
            rebuilt = self.build_in_parallel()
            self.assertIn("Exporting splash.png to bmp565/splash.h and an LVGL image", rebuilt)
            self.assertNotIn("lvgl.dir", rebuilt, "LVGL was compiled again")
            with open(glob.glob(self.path("build", "**", "lvgl", "splash.c"), recursive=True)[0]) as f:
                self.assertIn(".header.cf = LV_COLOR_FORMAT_RGB565_SWAPPED,", f.read())
            self.assertEqual(self.draw(), (0, want, ""))

        with self.subTest("a picture wider than the screen"):
            self.write("src/button.bmp", bitmap(random_rows(161, 2, 7)))
            self.build_in_parallel()
            self.assertEqual(self.draw(), (1, splash, "draw_images: button is 161 x 2, larger than the 160 x 128 "
                                                      "screen\n"))

    def compiled_from(self, folder):
        """The files under `folder` that the configured build compiles."""
        with open(self.path("build", "compile_commands.json")) as f:
            files = [os.path.relpath(entry["file"], folder) for entry in json.load(f)]
        return sorted(name for name in files if not name.startswith(".."))

    def set_embed(self, call):
        with open(self.path("src", "CMakeLists.txt")) as f:
            cmakelists = f.read()
        self.assertIn(self.EMBED, cmakelists)
        self.write("src/CMakeLists.txt", cmakelists.replace(self.EMBED, call))

    def build_in_parallel(self):
        built = run([CMAKE, "--build", self.path("build"), "-j", str(os.cpu_count() or 2)])
        self.assertEqual(built.returncode, 0, built.stdout[-4000:] + built.stderr[-4000:])
        return built.stdout

    def raw_printed(self, name, picture, width):
        """What the example prints of `picture`, from bmp565-export --format=raw."""
        exported = subprocess.run([EXPORT_PROGRAM, "--format=raw", self.path("src", picture), "-"],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((exported.returncode, exported.stderr), (0, b""))
        values = struct.unpack("<%dH" % (len(exported.stdout) // 2), exported.stdout)
        rows = [values[at: at + width] for at in range(0, len(values), width)]
        lines = ["%s %d x %d" % (name, width, len(rows))] + [" ".join("0x%04x" % v for v in row) for row in rows]
        return "\n".join(lines) + "\n"

    def draw(self):
        drawn = run([self.path("build", "draw_images")])
        return drawn.returncode, drawn.stdout, drawn.stderr


class ManualPages(EmbedTest):
    def test_the_pages_name_the_examples_of_their_prefix(self):
        """Installed with --prefix, a page names that prefix's examples and
        device library, not /usr's."""
        examples = os.path.join(INSTALLED_AT, "share", "doc", "bmp565", "examples")
        device = os.path.join(INSTALLED_AT, "share", "bmp565", "device")
        self.assertTrue(os.path.isdir(os.path.join(PREFIX, "share", "doc", "bmp565", "examples", "embed")))
        self.assertTrue(os.path.isfile(os.path.join(PREFIX, "share", "bmp565", "device", "unpack565.h")))
        for page in ("bmp565.1.gz", "bmp565-export.1.gz"):
            with self.subTest(page):
                with gzip.open(os.path.join(PREFIX, "share", "man", "man1", page), "rt") as f:
                    text = f.read()
                self.assertIn(examples + "/", text)
                self.assertIn(device + "/", text)
                self.assertNotIn("/usr/share", text)


class Versions(EmbedTest):
    def test_the_same_major_version_is_compatible(self):
        for wanted, found in (("1", True), ("1.0", True), ("0.9", False), ("2.0", False)):
            with self.subTest(wanted):
                self.setUp()
                self.write("CMakeLists.txt", "cmake_minimum_required(VERSION 3.15)\nproject(v LANGUAGES NONE)\n"
                           "find_package(bmp565 %s CONFIG REQUIRED)\n" % wanted)
                configured = run([CMAKE, "-S", self.dir, "-B", self.path("build"), "-DCMAKE_PREFIX_PATH=" + PREFIX])
                self.assertEqual(configured.returncode == 0, found, configured.stderr)


# A bare-metal toolchain for a 32-bit target whose searches stay in its
# sysroot, as firmware toolchains set them; its emulator fails, so that a host
# program run through it would show. Its compiler is gcc for a 32-bit target
# without a C library.
COMPILER = """#!/bin/sh
exec gcc -m32 -ffreestanding "$@"
"""
TOOLCHAIN = """set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER %(dir)s/i686-elf-gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CROSSCOMPILING_EMULATOR %(dir)s/emulator)
set(CMAKE_FIND_ROOT_PATH %(dir)s/sysroot)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
%(extra)s
"""

FIRMWARE = """cmake_minimum_required(VERSION 3.15)
project(firmware LANGUAGES C)
find_package(bmp565 CONFIG REQUIRED)
add_library(firmware STATIC images.c)
bmp565_embed_images(TARGET firmware IMAGES logo.bmp icon-2.bmp BYTE_ORDER big)
"""


@unittest.skipUnless(shutil.which("gcc"), "the toy cross toolchain is gcc -m32")
class CrossBuild(EmbedTest):
    """What the README tells a cross toolchain file to do, done."""

    def test_the_package_is_found_as_the_readme_says(self):
        config_dir = os.path.dirname(glob.glob(os.path.join(PREFIX, "**", "bmp565Config.cmake"),
                                               recursive=True)[0])
        cases = [("the root path", "list(APPEND CMAKE_FIND_ROOT_PATH %s)" % PREFIX, []),
                 ("packages outside it", "set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)", []),
                 ("the package's folder", "", ["-Dbmp565_DIR=" + config_dir])]
        for name, extra, options in cases:
            with self.subTest(name):
                self.setUp()
                self.cross_project(extra)
                self.assertConfigured("-DCMAKE_TOOLCHAIN_FILE=" + self.path("toolchain.cmake"),
                                      "-DCMAKE_PREFIX_PATH=" + PREFIX, *options)
                self.build()
                self.assertEqual(self.elf_class("images.c.o"), 1, "not built for the 32-bit target")

    def test_a_sysroot_alone_hides_the_package(self):
        self.cross_project("")
        configured = self.configure("src", "build", "-DCMAKE_TOOLCHAIN_FILE=" + self.path("toolchain.cmake"),
                                    "-DCMAKE_PREFIX_PATH=" + PREFIX)
        self.assertNotEqual(configured.returncode, 0)
        self.assertIn('provided by "bmp565"', one_line(configured.stderr))

    def cross_project(self, extra):
        self.example(FIRMWARE)
        os.makedirs(self.path("sysroot"))
        self.write("emulator", "#!/bin/sh\necho \"the target's emulator ran $*\" >&2\nexit 1\n")
        self.write("i686-elf-gcc", COMPILER)
        for program in ("emulator", "i686-elf-gcc"):
            os.chmod(self.path(program), 0o755)
        self.write("toolchain.cmake", TOOLCHAIN % {"dir": self.dir, "extra": extra})

    def elf_class(self, name):
        # A bare-metal platform names its objects .obj.
        found = glob.glob(self.path("build", "**", name + "bj"), recursive=True)
        self.assertEqual(len(found), 1, found)
        with open(found[0], "rb") as f:
            head = f.read(5)
        self.assertEqual(head[:4], b"\x7fELF")
        return head[4]


# ---- tables, blobs, rebuilds and the synopsis ----------------------------

EXAMPLES = os.path.dirname(EXAMPLE)
# The blob's reader, the installed package's device library: the one place
# that names it.
READER = "target_link_libraries(show PRIVATE bmp565::device)"
READER_INCLUDE = '#include "unpack565.h"'


TABLES_PROJECT = """cmake_minimum_required(VERSION 3.15)
project(tables LANGUAGES C CXX ASM)
find_package(bmp565 CONFIG REQUIRED)
add_executable(show main.c size.cpp)
set_target_properties(show PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF
                                      CXX_STANDARD 11 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
target_compile_definitions(show PRIVATE ALIGN=%(align)d)
%(reader)s
bmp565_embed_images(TARGET show IMAGES logo.bmp icon-2.bmp TABLE icons %(table)s)
bmp565_embed_blob(TARGET show OUTPUT pictures.bin IMAGES logo.bmp icon-2.bmp %(blob)s)
"""

# The blob's size as C++ sees it, through the same header.
TABLES_SIZE = """#include "bmp565/pictures.h"
extern "C" unsigned long size_in_cxx(void);
unsigned long size_in_cxx(void) { return pictures_size; }
"""

# The table's pictures and the blob's, each through its place in the enum,
# the second first; the blob whole, and where it lies.
TABLES_MAIN = """#include <stdint.h>
#include <stdio.h>

#include "bmp565/icons.h"
#include "bmp565/pictures.h"
%(reader)s

static uint8_t row[2 * 64];

unsigned long size_in_cxx(void);

static void print_bytes(const uint8_t *bytes, size_t count)
{
    size_t i;

    for (i = 0; i < count; ++i)
        printf(" %%02x", bytes[i]);
}

static void print_table_picture(unsigned index)
{
    const struct icons_image *image = &icons_images[index];

    printf("table %%s %%lu x %%lu:", image->name, (unsigned long)image->width, (unsigned long)image->height);
    print_bytes((const uint8_t *)image->data, image->size);
    putchar('\\n');
}

/* Picture `index` of the blob, a row at a time, decoded where it is coded. */
static int print_blob_picture(uint32_t index)
{
    struct unpack565_table table;
    struct unpack565_picture picture;
    struct unpack565_rows rows;
    enum unpack565_status status;

    if (unpack565_open(&table, pictures_start, pictures_size) != UNPACK565_OK ||
        unpack565_get(&table, index, &picture) != UNPACK565_OK ||
        unpack565_start(&rows, &picture, 0, 0) != UNPACK565_OK)
        return 0;
    printf("blob %%lu x %%lu:", (unsigned long)picture.width, (unsigned long)picture.height);
    while ((status = unpack565_next(&rows, row, sizeof row)) == UNPACK565_OK)
        print_bytes(row, picture.stride);
    putchar('\\n');
    return status == UNPACK565_NO_ROW;
}

int main(void)
{
    printf("%%d %%d\\n", (int)ICONS_COUNT, (int)PICTURES_COUNT);
    print_table_picture(ICONS_ICON_2);
    print_table_picture(ICONS_LOGO);
    printf("%%lu (%%lu) bytes at %%lu:", (unsigned long)pictures_size, size_in_cxx(),
           (unsigned long)((uintptr_t)pictures_start %% ALIGN));
    print_bytes(pictures_start, pictures_size);
    putchar('\\n');
    return print_blob_picture(PICTURES_ICON_2) && print_blob_picture(PICTURES_LOGO) ? 0 : 1;
}
"""


def value_bytes(rows, byte_order="little", order="top-down"):
    """A picture's RGB565 values as stored, each two bytes in `byte_order`."""
    rows = rows if order == "top-down" else rows[::-1]
    return b"".join(struct.pack("<H" if byte_order == "little" else ">H", rgb565(*p)) for row in rows for p in row)


def hex_bytes(data):
    return "".join(" %02x" % b for b in data)


# The C compilers of the host program, each with its C++ compiler.
COMPILERS = {"gcc": "g++", "clang": "clang++"}


class TablesAndBlobs(EmbedTest):
    """TABLE and bmp565_embed_blob() in one host program, built with each
    compiler: the table's pictures and the blob's, read back through their
    enums (the blob through the device library, its coded rows decoded),
    hold the pictures' values; the blob linked in holds the file in the build
    folder, which is bmp565-export's own, at its alignment."""

    # The table's keywords and byte order; the blob's keywords, the options
    # that bmp565-export takes for them, its byte order, rows and alignment.
    CASES = [
        ("", "little", "", [], "little", "top-down", 4),
        ("LINKAGE static BYTE_ORDER big", "big", "BYTE_ORDER big ROWS bottom-up COMPRESS rle ALIGN 64",
         ["--byte-order=big", "--rows=bottom-up", "--compress=rle"], "big", "bottom-up", 64),
    ]

    def test_the_pictures_read_back(self):
        compilers = [name for name in COMPILERS if name == "gcc" or shutil.which(name)]
        for compiler in compilers:
            for case in self.CASES:
                with self.subTest(compiler=compiler, table=case[0], blob=case[2]):
                    self.setUp()
                    self.check_read_back(compiler, *case)
        if len(compilers) == 1:
            self.skipTest("clang is not installed: the host program was built with gcc alone")

    def check_read_back(self, compiler, table, table_order, blob, options, byte_order, order, align):
        pictures = self.example(TABLES_PROJECT % {"table": table, "blob": blob, "align": align, "reader": READER})
        self.write("src/main.c", TABLES_MAIN % {"reader": READER_INCLUDE})
        self.write("src/size.cpp", TABLES_SIZE)
        self.assertConfigured("-DCMAKE_PREFIX_PATH=" + PREFIX, "-DCMAKE_C_COMPILER=" + compiler,
                              "-DCMAKE_CXX_COMPILER=" + COMPILERS[compiler], "-DCMAKE_CXX_FLAGS=" + WARNINGS,
                              "-DCMAKE_ASM_FLAGS=-Werror")
        built = self.build()
        # A table's rule and a blob's are announced with their count of pictures.
        self.assertIn("Exporting 2 pictures to bmp565/icons.h", built)
        self.assertIn("Exporting 2 pictures to the blob pictures.bin", built)
        shown = run([self.path("build", "show")])
        self.assertEqual((shown.returncode, shown.stderr), (0, ""))
        logo, icon = pictures["logo.bmp"], pictures["icon-2.bmp"]
        exported = subprocess.run([EXPORT_PROGRAM, "--format=raw", "--table", "--align=%d" % align] + options
                                  + [self.path("src", "logo.bmp"), self.path("src", "icon-2.bmp"), "-"],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((exported.returncode, exported.stderr), (0, b""))
        with open(self.path("build", "pictures.bin"), "rb") as f:
            self.assertEqual(f.read(), exported.stdout, "the blob file is not the export's")
        want = ["2 2",
                "table icon_2 5 x 3:" + hex_bytes(value_bytes(icon, table_order)),
                "table logo 16 x 8:" + hex_bytes(value_bytes(logo, table_order)),
                "%d (%d) bytes at 0:%s" % (len(exported.stdout), len(exported.stdout), hex_bytes(exported.stdout)),
                "blob 5 x 3:" + hex_bytes(value_bytes(icon, byte_order, order)),
                "blob 16 x 8:" + hex_bytes(value_bytes(logo, byte_order, order))]
        self.assertEqual(shown.stdout.splitlines(), want)
        self.assertTouchRebuildsNothing("logo.bmp", "icon-2.bmp")


# Three calls of one target: two pictures alone, a table, a blob; each file
# includes one header.
REBUILD_PROJECT = """cmake_minimum_required(VERSION 3.15)
project(rebuild LANGUAGES C ASM)
find_package(bmp565 CONFIG REQUIRED)
add_executable(show main.c icon.c screens.c blob.c)
bmp565_embed_images(TARGET show IMAGES logo.bmp icon-2.bmp)
bmp565_embed_images(TARGET show IMAGES splash.bmp TABLE screens)
bmp565_embed_blob(TARGET show OUTPUT icons.bin IMAGES icon-2.bmp logo.bmp)
"""

REBUILD_FILES = {
    "main.c": """#include <stdio.h>
#include "bmp565/logo.h"
unsigned icon_value(void);
unsigned splash_value(void);
unsigned long blob_bytes(void);
int main(void) {
    printf("%u %u %u %lu\\n", (unsigned)logo[0], icon_value(), splash_value(), blob_bytes());
    return 0;
}
""",
    "icon.c": '#include "bmp565/icon_2.h"\nunsigned icon_value(void) { return icon_2[0]; }\n',
    "screens.c": '#include "bmp565/screens.h"\n'
                 'unsigned splash_value(void) { return screens_images[SCREENS_SPLASH].data[0]; }\n',
    "blob.c": '#include "bmp565/icons.h"\nunsigned long blob_bytes(void) { return icons_size; }\n',
}


class Rebuilds(EmbedTest):
    """With either generator, a header or a blob is replaced only when its
    bytes change: touching every picture exports them again and compiles
    nothing; new pixels compile exactly the files that include them."""

    def test_only_what_changed_is_built_again(self):
        generators = ["Unix Makefiles", "Ninja"]
        for generator in generators:
            with self.subTest(generator=generator):
                if generator == "Ninja" and not shutil.which("ninja"):
                    self.skipTest("ninja is not installed (Debian: ninja-build): the Ninja build is not checked")
                self.setUp()
                self.check_rebuilds(generator)

    def check_rebuilds(self, generator):
        os.makedirs(self.path("src"))
        pictures = {"logo.bmp": random_rows(4, 2, 1), "icon-2.bmp": random_rows(3, 2, 2),
                    "splash.bmp": random_rows(6, 3, 3)}
        for name, rows in pictures.items():
            self.write("src/" + name, bitmap(rows))
        self.write("src/CMakeLists.txt", REBUILD_PROJECT)
        for name, text in REBUILD_FILES.items():
            self.write("src/" + name, text)
        self.assertConfigured("-G", generator, "-DCMAKE_PREFIX_PATH=" + PREFIX)
        self.build()
        made = ["logo.h", "icon_2.h", "screens.h", "icons.h", "icons.bin", "main.c.o", "icon.c.o", "screens.c.o",
                "blob.c.o", "definitions_1.c.o", "definitions_2.c.o", "icons.S.o"]
        files = {name: self.built_file(name) for name in made}
        before = self.times(files)

        self.assertTouchRebuildsNothing(*pictures)
        self.assertEqual(self.times(files), before, "a touched picture's header or blob was written again")

        cases = [("icon-2.bmp", ["definitions_1.c.o", "icon.c.o", "icon_2.h", "icons.S.o", "icons.bin"]),
                 ("splash.bmp", ["definitions_2.c.o", "screens.c.o", "screens.h"])]
        for name, rebuilt in cases:
            with self.subTest(generator=generator, changed=name):
                # New pixels, the same size.
                pictures[name] = [[(255 - r, g, b) for r, g, b in row] for row in pictures[name]]
                self.write("src/" + name, bitmap(pictures[name]))
                self.build()
                after = self.times(files)
                self.assertEqual(sorted(n for n in files if after[n] != before[n]), rebuilt)
                before = after
        shown = run([self.path("build", "show")])
        values = [rgb565(*pictures[name][0][0]) for name in ("logo.bmp", "icon-2.bmp", "splash.bmp")]
        with open(files["icons.bin"], "rb") as f:
            self.assertEqual(shown.stdout, "%u %u %u %u\n" % tuple(values + [len(f.read())]))


NO_ASM = PROJECT.replace("project(errors LANGUAGES C ASM)", "project(errors LANGUAGES C)")


class BlobAndTableErrors(ConfigureTest):
    def test_wrong_calls_stop_the_configuration_and_say_why(self):
        src = self.dir + "/src/"
        blob = "bmp565_embed_blob(TARGET show %s)"
        images = "bmp565_embed_images(TARGET show %s)"
        cases = [
            (blob, "IMAGES logo.bmp", "OUTPUT is missing"),
            (blob, "OUTPUT p.bin", "IMAGES is missing"),
            (blob, 'OUTPUT "" IMAGES logo.bmp', "OUTPUT is missing"),
            (blob, "OUTPUT .bin IMAGES logo.bmp", "OUTPUT .bin has no base name to name a header after"),
            (blob, 'OUTPUT p.bin IMAGES logo.bmp SECTION "ext flash"', "SECTION takes a name of letters, digits, "
             "dots, underscores, dollar signs, dashes and commas, not 'ext flash'"),
            (blob, 'OUTPUT p.bin IMAGES logo.bmp SECTION ""', "SECTION is empty"),
            (blob, "OUTPUT p.bin IMAGES logo.bmp ALIGN 8192", "ALIGN takes a power of two from 1 to 4096, not '8192'"),
            (blob, "OUTPUT p.bin IMAGES logo.bmp count.bmp", "%scount.bmp's place in p.bin would be named as the "
             "count of its pictures: rename it" % src),
            (blob, "OUTPUT p.bin IMAGES logo.bmp Logo.bmp", "%sLogo.bmp and an earlier picture of p.bin give the "
             "place LOGO: rename one of them" % src),
            (blob, "OUTPUT p.bin IMAGES logo.bmp nowhere.bmp", "%snowhere.bmp: no such picture" % src),
            (blob, "OUTPUT p.bin IMAGES logo.bmp)\nbmp565_embed_blob(TARGET show OUTPUT p.bin IMAGES icon-2.bmp",
             "%sp.bin is the OUTPUT of two calls, for show and show: name another" % (self.dir + "/build/")),
            (blob, "OUTPUT pics.bin IMAGES logo.bmp)\nbmp565_embed_images(TARGET show IMAGES pics.bmp",
             "OUTPUT pics.bin and %spics.bmp both give bmp565/pics.h for show: rename one of them" % src,
             "bmp565_embed_images"),
            (images, "IMAGES logo.bmp TABLE my-icons", "TABLE takes a C identifier of letters, digits and single "
             "underscores, starting with a letter and not ending with an underscore, not 'my-icons'"),
            (images, "IMAGES logo.bmp TABLE _icons", "TABLE takes a C identifier"),
            (images, "IMAGES logo.bmp TABLE logo", "%slogo.bmp and TABLE logo both give the identifier logo for show"
             % src),
            (images, "IMAGES logo.bmp)\nbmp565_embed_images(TARGET show IMAGES icon-2.bmp TABLE logo",
             "%slogo.bmp and TABLE logo both give bmp565/logo.h for show: rename one of them" % src),
            (images, "IMAGES logo.bmp logo.bmp TABLE icons", "%slogo.bmp is embedded in show twice" % src),
            (images, "IMAGES logo.bmp)\nbmp565_embed_images(TARGET show IMAGES logo.bmp TABLE icons",
             "%slogo.bmp is embedded in show twice" % src),
            (images, "IMAGES Logo.bmp logo.bmp TABLE icons", "%sLogo.bmp and %slogo.bmp give Logo and logo for show, "
             "one name in upper case" % (src, src)),
        ]
        for case in cases:
            call, arguments, reason = case[:3]
            # The function that fails: the case's last call's.
            function = case[3] if len(case) > 3 else call.split("(")[0]
            with self.subTest(arguments):
                self.check_refused(call % arguments, reason, function)

    def test_an_assembler_that_cannot_link_the_blob(self):
        """A project without ASM, and one whose assembler CMake does not know."""
        call = "bmp565_embed_blob(TARGET show OUTPUT p.bin IMAGES logo.bmp)"
        self.check_refused(call, "the blob is linked in by an assembler file, and the project has no ASM: add ASM to "
                           "project()'s languages, or call enable_language(ASM)", "bmp565_embed_blob", NO_ASM)
        assembler = self.path("acme-as")
        self.write("acme-as", "#!/bin/sh\necho 'Acme Assembler 1.0'\n")
        os.chmod(assembler, 0o755)
        self.check_refused(call, "the blob is linked in by an assembler file for GCC or Clang (their .incbin), and the "
                           "project's ASM compiler %s is one that CMake does not know" % assembler,
                           "bmp565_embed_blob", PROJECT, ["-DCMAKE_ASM_COMPILER=" + assembler])


# A firmware project: a blob placed in the section of an external flash at 64
# bytes, one in the read-only data, read as firmware reads them.
FIRMWARE_BLOBS = """cmake_minimum_required(VERSION 3.15)
project(firmware LANGUAGES C ASM)
find_package(bmp565 CONFIG REQUIRED)
add_executable(firmware main.c)
bmp565_embed_blob(TARGET firmware OUTPUT icons.bin IMAGES logo.bmp icon-2.bmp %s)
bmp565_embed_blob(TARGET firmware OUTPUT photos.bin IMAGES logo.bmp)
"""

FIRMWARE_BLOBS_MAIN = """#include "bmp565/icons.h"
#include "bmp565/photos.h"
volatile uint32_t sink;
int main(void) {
#if defined(__AVR__)
    sink = pgm_read_byte(&icons_start[ICONS_ICON_2]) + pgm_read_dword(&icons_size) + pgm_read_byte(&photos_start[0]);
#else
    sink = icons_start[ICONS_ICON_2] + icons_size + photos_start[PHOTOS_LOGO];
#endif
    return 0;
}
"""

CROSS_TOOLCHAIN = """set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR %(processor)s)
set(CMAKE_C_COMPILER %(compiler)s)
set(CMAKE_ASM_COMPILER %(compiler)s)
set(CMAKE_C_FLAGS_INIT "%(flags)s %(warnings)s")
set(CMAKE_ASM_FLAGS_INIT "%(flags)s -Werror")
set(CMAKE_EXE_LINKER_FLAGS_INIT "%(link)s")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
"""

EXTERNAL_FLASH = 0x90000000
ARM_MISSING = arm_newlib_missing()
AVR_MISSING = avr_libc_missing()


def symbols(listing):
    """nm's lines: each symbol's address and kind."""
    found = {}
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 3:
            found[fields[2]] = (int(fields[0], 16), fields[1])
    return found


def section_headers(listing):
    """objdump -h's sections: each one's address, size and flags."""
    found = {}
    lines = listing.splitlines()
    for at, line in enumerate(lines):
        fields = line.split()
        if len(fields) >= 7 and fields[0].isdigit():
            found[fields[1]] = (int(fields[3], 16), int(fields[2], 16), lines[at + 1].strip())
    return found


class CrossBuiltBlobs(EmbedTest):
    """The blob built into firmware by its own compiler, as the linker places
    it: for a Cortex-M4 in the section of an external flash, aligned, and in
    the read-only data; for an ATmega328P in flash; its assembler file
    assembled for Windows' and Apple's objects too."""

    def cross_build(self, toolchain, options):
        """The firmware built with `toolchain`, whose flags the toolchain
        file gives; the blob icons.bin."""
        self.example(FIRMWARE_BLOBS % options)
        self.write("src/main.c", FIRMWARE_BLOBS_MAIN)
        self.write("toolchain.cmake", CROSS_TOOLCHAIN % dict(toolchain, warnings=WARNINGS))
        configured = run([CMAKE, "-S", self.path("src"), "-B", self.path("build"),
                          "-DCMAKE_TOOLCHAIN_FILE=" + self.path("toolchain.cmake"), "-DCMAKE_PREFIX_PATH=" + PREFIX])
        self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
        self.build()
        with open(self.path("build", "icons.bin"), "rb") as f:
            return f.read()

    def tool(self, compiler, name, *args):
        done = run([compiler[:-len("gcc")] + name] + list(args))
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def section_bytes(self, compiler, section):
        self.tool(compiler, "objcopy", "-O", "binary", "--only-section=" + section, self.path("build", "firmware"),
                  self.path(section + ".bin"))
        with open(self.path(section + ".bin"), "rb") as f:
            return f.read()

    @unittest.skipIf(ARM_MISSING, ARM_MISSING)
    def test_cortex_m4(self):
        blob = self.cross_build({"processor": "arm", "compiler": ARM_GCC, "flags": "-mcpu=cortex-m4 -mthumb",
                                 "link": "--specs=nosys.specs -Wl,--section-start=.ext_flash=0x%x" % EXTERNAL_FLASH},
                                "SECTION .ext_flash ALIGN 64 COMPRESS rle")
        found = symbols(self.tool(ARM_GCC, "nm", self.path("build", "firmware")))
        sections = section_headers(self.tool(ARM_GCC, "objdump", "-h", self.path("build", "firmware")))
        start, size, flags = sections[".ext_flash"]
        self.assertEqual((start, size), (EXTERNAL_FLASH, len(blob)))
        self.assertEqual(flags, "CONTENTS, ALLOC, LOAD, READONLY, DATA")
        self.assertEqual(found["icons_start"], (EXTERNAL_FLASH, "R"))
        self.assertEqual(self.section_bytes(ARM_GCC, ".ext_flash"), blob)
        # The sizes and the second blob in the read-only data of the chip's own flash.
        rodata_start, _, rodata_flags = sections[".rodata"]
        self.assertIn("READONLY", rodata_flags)
        rodata = self.section_bytes(ARM_GCC, ".rodata")
        at = found["icons_size"][0] - rodata_start
        self.assertEqual(struct.unpack("<I", rodata[at: at + 4])[0], len(blob))
        with open(self.path("build", "photos.bin"), "rb") as f:
            photos = f.read()
        at = found["photos_start"][0] - rodata_start
        self.assertEqual((at % 4, rodata[at: at + len(photos)]), (0, photos))

    @unittest.skipIf(AVR_MISSING, AVR_MISSING)
    def test_atmega328p(self):
        """By default in .progmem.data, in flash below RAM's addresses, the size too."""
        blob = self.cross_build({"processor": "avr", "compiler": AVR_GCC, "flags": "-mmcu=atmega328p -Os",
                                 "link": "-mmcu=atmega328p"}, "")
        found = symbols(self.tool(AVR_GCC, "nm", self.path("build", "firmware")))
        objects = glob.glob(self.path("build", "**", "icons.S.o*"), recursive=True)
        table = self.tool(AVR_GCC, "objdump", "-t", objects[0])
        placed = {line.split()[-1]: line.split()[-3] for line in table.splitlines() if "icons_s" in line}
        self.assertEqual(placed, {"icons_start": ".progmem.data", "icons_size": ".progmem.data"})
        text = self.section_bytes(AVR_GCC, ".text")
        start, size = found["icons_start"][0], found["icons_size"][0]
        self.assertLess(max(start, size), 0x800000)
        self.assertEqual(text[start: start + len(blob)], blob)
        self.assertEqual(struct.unpack("<I", text[size: size + 4])[0], len(blob))

    def test_windows_and_apple_objects(self):
        """The assembler file of each blob, with and without SECTION, as a
        MinGW build and an Apple build assemble it."""
        tools = {"coff": shutil.which("x86_64-w64-mingw32-gcc"), "macho": shutil.which("clang"),
                 "llvm-nm": shutil.which("llvm-nm")}
        if not tools["coff"] and not tools["macho"]:
            self.skipTest("neither x86_64-w64-mingw32-gcc nor clang is installed")
        self.example(FIRMWARE_BLOBS % "SECTION .ext_flash ALIGN 64")
        self.write("src/main.c", "int main(void) { return 0; }\n")
        self.assertConfigured("-DCMAKE_PREFIX_PATH=" + PREFIX)
        self.build()
        sources = {name: self.built_file(name + ".S") for name in ("icons", "photos")}
        if tools["coff"]:
            for name, section in (("icons", ".ext_flash"), ("photos", ".rdata")):
                with self.subTest("PE/COFF", blob=name):
                    self.assertEqual(run([tools["coff"], "-Werror", "-c", sources[name], "-o", self.path("o")])
                                     .returncode, 0)
                    listed = run([tools["coff"][:-len("gcc")] + "objdump", "-t", self.path("o")]).stdout
                    self.assertEqual(self.coff_sections(listed, name), {name + "_start": section,
                                                                        name + "_size": ".rdata"})
        if tools["macho"] and tools["llvm-nm"]:
            with self.subTest("Mach-O"):
                made = run([tools["macho"], "-target", "x86_64-apple-macos11", "-Werror", "-c", sources["photos"], "-o",
                            self.path("m")])
                self.assertEqual(made.returncode, 0, made.stderr)
                listed = run([tools["llvm-nm"], "-m", self.path("m")]).stdout
                self.assertIn("(__TEXT,__const) external _photos_start", listed)
                self.assertIn("(__TEXT,__const) external _photos_size", listed)
        missing = [what for what, tool in (("x86_64-w64-mingw32-gcc", tools["coff"]), ("clang", tools["macho"]),
                                           ("llvm-nm", tools["llvm-nm"])) if not tool]
        if missing:
            self.skipTest("not installed: %s; those objects are not checked" % ", ".join(missing))

    @staticmethod
    def coff_sections(listing, name):
        """objdump -t's external symbols of a COFF object, each with its section's name."""
        numbers = {}
        for line in listing.splitlines():
            match = re.search(r"\(sec\s+(\d+)\).*\(scl\s+2\).* (\S+)$", line)
            if match and match.group(2).startswith(name + "_"):
                numbers[match.group(2)] = int(match.group(1))
        names = re.findall(r"\(sec\s+(\d+)\).*\(scl\s+3\).* (\.\S+)$", listing, re.M)
        by_number = {int(number): section for number, section in names}
        return {symbol: by_number.get(number) for symbol, number in numbers.items()}


# Prints what the functions take, as the module reads its keywords.
KEYWORDS_SCRIPT = """include([[%s]])
foreach(kind images blob)
  _bmp565_embed_keywords(${kind})
  list(JOIN keywords " " keywords)
  list(JOIN flags " " flags)
  message("keywords ${kind} ${keywords}")
  message("flags ${kind} ${flags}")
endforeach()
foreach(keyword IN LISTS _bmp565_embed_values)
  message("pattern ${keyword} ${_bmp565_embed_${keyword}_pattern}")
endforeach()
"""


def synopsis(text, function):
    """The keywords of `function`'s synopsis in `text`: each with the form of
    its value (None for a flag), and those outside brackets."""
    at = text.index(function + "(TARGET target")
    body = text[at + len(function) + 1: text.index(")", at)]
    body = re.sub(r"\n\s*#?", " ", body)
    required = body[:body.index("[")].split() if "[" in body else body.split()
    forms = {}
    for keyword, value in zip(required[0::2], required[1::2]):
        forms[keyword] = value
    for group in re.findall(r"\[([^\]]*)\]", body):
        words = group.split()
        forms[words[0]] = words[1] if len(words) > 1 else None
    return forms, set(required[0::2])


class Synopsis(EmbedTest):
    """doc/firmware.md and the module's own comment give each function's
    every keyword, and no other: flags without a value, a keyword of choices
    with its choices in order (COLOR_FORMAT, whose choices are the colour
    formats that the manual page lists, as `format`), the keywords that must
    be given outside brackets."""

    REQUIRED = {"images": {"TARGET", "IMAGES"}, "blob": {"TARGET", "OUTPUT", "IMAGES"}}

    def test_the_synopses_are_the_functions(self):
        module = glob.glob(os.path.join(PREFIX, "**", "bmp565EmbedImages.cmake"), recursive=True)[0]
        self.write("keywords.cmake", KEYWORDS_SCRIPT % module)
        said = run([CMAKE, "-P", self.path("keywords.cmake")])
        self.assertEqual(said.returncode, 0, said.stderr)
        taken, flags, choices = {}, {}, {}
        for line in said.stderr.splitlines():
            kind, name, words = (line.split(" ", 2) + [""])[:3]
            if kind == "keywords":
                taken[name] = set(words.split())
            elif kind == "flags":
                flags[name] = set(words.split())
            elif kind == "pattern" and re.match(r"^\^\(([a-z0-9|-]+)\)\$$", words):
                choices[name] = words[2:-2]
        with open(os.path.join(EXAMPLES, "..", "doc", "firmware.md")) as f:
            documents = {"doc/firmware.md": f.read()}
        with open(module) as f:
            documents["the module's comment"] = "".join(line for line in f if line.startswith("#"))
        for document, text in documents.items():
            for function in ("images", "blob"):
                with self.subTest(document, function=function):
                    forms, required = synopsis(text, "bmp565_embed_" + function)
                    self.assertEqual(set(forms), taken[function])
                    self.assertEqual(required, self.REQUIRED[function])
                    for keyword, form in forms.items():
                        if keyword in flags[function]:
                            self.assertIsNone(form, keyword)
                        else:
                            self.assertIsNotNone(form, keyword)
                            if keyword == "COLOR_FORMAT":
                                self.assertEqual(form, "format")
                            elif keyword in choices:
                                self.assertEqual(set(form.split("|")), set(choices[keyword].split("|")), keyword)


if __name__ == "__main__":
    if SKIP_REASON:
        print("skipped: " + SKIP_REASON)
        sys.exit(SKIPPED)
    unittest.main()
