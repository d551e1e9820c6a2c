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
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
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

    def test_the_steps_of_the_picture(self):
        """Turned by 180 degrees and mirrored left and right, a picture is
        upside down; blending an opaque picture and truncating change nothing."""
        with open(os.path.join(EXAMPLE, "CMakeLists.txt")) as f:
            cmakelists = f.read()
        embed = "bmp565_embed_images(TARGET show_images IMAGES logo.bmp icon-2.bmp)"
        options = embed[:-1] + ' ROTATE 180 FLIP horizontal BACKGROUND "#102030" QUANTIZE truncate)'
        pictures = self.example(cmakelists.replace(embed, options))
        self.assertConfigured("-DCMAKE_PREFIX_PATH=" + PREFIX)
        self.build()
        self.assertEqual(self.show(), printed("logo", pictures["logo.bmp"][::-1])
                         + printed("icon_2", pictures["icon-2.bmp"][::-1]))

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

    def built_file(self, name):
        found = glob.glob(self.path("build", "**", name), recursive=True)
        self.assertEqual(len(found), 1, "%s: %s" % (name, found))
        return found[0]

    @staticmethod
    def times(files):
        return {name: os.stat(path).st_mtime_ns for name, path in files.items()}


PROJECT = """cmake_minimum_required(VERSION 3.15)
project(errors LANGUAGES C)
find_package(bmp565 CONFIG REQUIRED)
add_executable(show main.c)
%s
"""


class ConfigureTest(EmbedTest):
    """Calls configured, never built: those refused, with their words, and those taken."""

    def check_refused(self, call, reason):
        shutil.rmtree(self.path("src"), True)
        shutil.rmtree(self.path("build"), True)
        os.makedirs(self.path("src", "pictures"))
        for name in ("logo.bmp", "Logo.bmp", "icon-2.bmp", "icon_2.bmp", "pictures/icon_2.bmp", "pictures/logo.bmp",
                     "time.bmp", ".bmp", "a;b.bmp"):
            self.write("src/" + name, bitmap(random_rows(2, 2, 4)))
        self.write("src/CMakeLists.txt", PROJECT % call)
        self.write("src/main.c", "int main(void) { return 0; }\n")
        configured = self.configure("src", "build", "-DCMAKE_PREFIX_PATH=" + PREFIX)
        self.assertNotEqual(configured.returncode, 0, call)
        self.assertIn("bmp565_embed_images: " + reason, one_line(configured.stderr))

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
    bmp565EmbedOptions.cmake, as the function reads them."""
    with open(glob.glob(os.path.join(PREFIX, "**", "bmp565EmbedOptions.cmake"), recursive=True)[0]) as f:
        text = f.read()
    keywords = []
    for kind in ("flags", "values"):
        keywords += re.search(r"^set\(_bmp565_embed_%s ([^)]*)\)$" % kind, text, re.M).group(1).split()
    messages = [re.sub(r"\\(.)", r"\1", m) for m in re.findall(r'^set\(_bmp565_embed_rule_\d+_message "(.*)"\)$',
                                                               text, re.M)]
    return keywords, messages


class KeywordsOfTheOptions(ConfigureTest):
    """Every keyword that gives an option of bmp565-export is taken with a
    value the program takes and refused with one it does not, in the
    program's words; every combination that the program refuses is refused
    at configure time. A keyword or a rule of the table without its case here
    fails the test."""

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
        "ROTATE": ("ROTATE 270", "--rotate=270", "45", "ROTATE takes 90, 180 or 270, not '45'"),
        "FLIP": ("FLIP vertical", "--flip=vertical", "diagonal", "FLIP takes horizontal or vertical, not 'diagonal'"),
        "BACKGROUND": ('BACKGROUND "#102030"', "--background=#102030", "red",
                       "BACKGROUND takes a colour as RRGGBB or #RRGGBB in hex, not 'red'"),
        "ALPHA": ("ALPHA interleaved", "--alpha=interleaved", "both", "ALPHA takes plane or interleaved, not 'both'"),
        "QUANTIZE": ("QUANTIZE diffusion", "--quantize=diffusion", "floyd",
                     "QUANTIZE takes truncate, round, ordered or diffusion, not 'floyd'"),
    }

    # The refused combinations, each as the call gives it, with its error.
    REFUSED = [
        ("FORMAT lvgl PROGMEM", "PROGMEM does not go with FORMAT lvgl: LVGL reads an image's pixels as ordinary "
         "memory, never through pgm_read_word()"),
        ("SECTION .p LINKAGE static FORMAT lvgl PROGMEM", "PROGMEM does not go with FORMAT lvgl"),
        ("FORMAT lvgl LINKAGE extern", "LINKAGE does not go with FORMAT lvgl: the descriptor is always an external "
         "definition in its own C file"),
        ("LVGL_VERSION 8", "LVGL_VERSION is only for FORMAT lvgl"),
        ("FORMAT c LVGL_VERSION 9", "LVGL_VERSION is only for FORMAT lvgl"),
        ("FORMAT lvgl ROWS bottom-up", "ROWS bottom-up does not go with FORMAT lvgl: LVGL draws rows top-down"),
        ("PROGMEM SECTION .pictures", "PROGMEM does not go with SECTION: on AVR, PROGMEM data goes to .progmem.data "
         "whatever section is named"),
        ('ALPHA plane BACKGROUND "#102030"', "ALPHA does not go with BACKGROUND: a picture blended onto it is opaque"),
        ("FORMAT lvgl ALPHA interleaved", "ALPHA interleaved does not go with LVGL 9: its software renderer does not "
         "draw RGB565 with interleaved alpha; take ALPHA plane (RGB565A8)"),
        ("FORMAT lvgl ALPHA plane BYTE_ORDER big", "ALPHA plane does not go with BYTE_ORDER big for LVGL 9: it has "
         "no RGB565A8 with swapped bytes"),
    ]

    # What the program takes, as the function must: LVGL 8 draws what LVGL 9 does not.
    ACCEPTED = ["FORMAT lvgl LVGL_VERSION 8 ALPHA interleaved", "FORMAT lvgl LVGL_VERSION 8 ALPHA plane BYTE_ORDER big",
                "FORMAT lvgl ALPHA plane ALIGN 4 SECTION .p", "FORMAT c LINKAGE extern PROGMEM ALIGN 0004"]

    def test_every_keyword_and_every_refused_combination(self):
        keywords, messages = options_file()
        self.assertEqual(sorted(keywords), sorted(self.KEYWORDS))
        for message in messages:
            self.assertIn(message, [reason for _, reason in self.REFUSED])
        for keyword, (good, option, bad, error) in self.KEYWORDS.items():
            if bad is not None:
                with self.subTest(keyword, value=bad):
                    self.check_refused("bmp565_embed_images(TARGET show IMAGES logo.bmp %s %s)" % (keyword, bad),
                                       error)
        for arguments, reason in self.REFUSED:
            with self.subTest(arguments):
                self.check_refused("bmp565_embed_images(TARGET show IMAGES logo.bmp %s)" % arguments, reason)
        # One configuration of a target a keyword, each export given its option.
        calls = ""
        for n, (good, option, _, _) in enumerate(self.KEYWORDS.values()):
            calls += "add_executable(t%d main.c)\nbmp565_embed_images(TARGET t%d IMAGES logo.bmp %s)\n" % (n, n, good)
        for n, arguments in enumerate(self.ACCEPTED):
            calls += ("add_executable(a%d main.c)\nbmp565_embed_images(TARGET a%d IMAGES logo.bmp %s)\n"
                      % (n, n, arguments))
        self.check_accepted(calls)
        rules = ""
        for name in glob.glob(self.path("build", "**", "*.make"), recursive=True):
            with open(name) as f:
                rules += f.read()
        for keyword, (good, option, _, _) in self.KEYWORDS.items():
            self.assertIn(option, rules, keyword)

    def test_words_that_are_no_keyword(self):
        """After IMAGES or before it, a word that looks like a keyword and is
        none fails by its name, and an option of the program that the
        function does not take says so."""
        cases = [
            ("IMAGES logo.bmp BOGUS 1", "BOGUS is not a keyword of this function, which takes TARGET, IMAGES, "
             "HEADER_PREFIX, FORMAT, BYTE_ORDER, ROWS, ALIGN, SECTION, LINKAGE, LVGL_VERSION, ROTATE, FLIP, "
             "BACKGROUND, ALPHA, QUANTIZE, PROGMEM"),
            ("BOGUS 1 IMAGES logo.bmp", "BOGUS is not a keyword of this function"),
            ("IMAGES logo.bmp COLOURS 16", "COLOURS is not a keyword of this function"),
            ("IMAGES logo.bmp COMPRESS rle", "COMPRESS is not a keyword of this function: it has none for "
             "bmp565-export's --compress"),
            ("TABLE IMAGES logo.bmp", "TABLE is not a keyword of this function: it has none for bmp565-export's "
             "--table"),
        ]
        for arguments, reason in cases:
            with self.subTest(arguments):
                self.check_refused("bmp565_embed_images(TARGET show %s)" % arguments, reason)
        with self.subTest("a picture of a keyword's form"):
            self.write("src/BOGUS", bitmap(random_rows(2, 2, 4)))
            self.check_accepted("bmp565_embed_images(TARGET show IMAGES BOGUS)")


STALE = """cmake_minimum_required(VERSION 3.15)
project(stale LANGUAGES C)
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

    def built_file(self, name):
        found = glob.glob(self.path("build", "**", name), recursive=True)
        self.assertEqual(len(found), 1, "%s: %s" % (name, found))
        return found[0]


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


if __name__ == "__main__":
    if SKIP_REASON:
        print("skipped: " + SKIP_REASON)
        sys.exit(SKIPPED)
    unittest.main()
