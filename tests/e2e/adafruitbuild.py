"""Adafruit GFX and Adafruit SSD1306 for the suites that draw with them: the
libraries of ../shared/adafruit and the suite's own Arduino stand-ins
(tests/e2e/arduino) compiled with this computer's C++ compiler into a cache
folder of the build tree, keyed by the compiler, its options and the text of
every source, so that a later run finds them made; two suites that ask at
once take turns, and the second finds them made.

A suite makes `libraries = Libraries(cache)` and calls `libraries.build()`
once (in setUpModule, where MISSING is None). A case then draws: it names a
surface (a canvas, or an SSD1306 after its begin()), the headers to include
(an export in its own folder) and the lines of C++ that draw on `surface`,
and gets back what the surface holds:

    shown = libraries.draw(self, canvas16(20, 12), ["logo.h"],
                           "surface.drawRGBBitmap(3, 2, logo, LOGO_WIDTH, LOGO_HEIGHT);")
    shown.pixels[y][x]   getPixel(x, y), for every pixel
    shown.buffer         the bytes of getBuffer(), as they lie in memory
    shown.flash_reads    how many pgm_read_* the drawing lines made
    shown.wire           the I2C transmissions they made, (address, bytes) each
"""

import fcntl
import hashlib
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ADAFRUIT = os.path.normpath(os.path.join(HERE, "..", "..", "..", "shared", "adafruit"))
GFX = os.path.join(ADAFRUIT, "gfx-1.12.6")
SSD1306 = os.path.join(ADAFRUIT, "ssd1306-2.5.16")
SHIM = os.path.join(HERE, "arduino")
COMPILER = shutil.which("c++")
# The libraries ask ARDUINO >= 100 before they include Arduino.h, and >= 157
# before they set the I2C clock: the value of a 1.8 core.
ARDUINO = ["-DARDUINO=10819"]
# Their sources compiled as they are, without warnings and unoptimised, to
# keep the suites' cost small; the drawing program as strictly as a
# firmware's own files, in the oldest C++ that the libraries take.
LIBRARY_FLAGS = ["-std=c++11", "-O0", "-w"]
PROGRAM_FLAGS = ["-std=c++11", "-Wall", "-Wextra", "-Werror", "-pedantic"]
LIBRARY_SOURCES = [os.path.join(GFX, "Adafruit_GFX.cpp"), os.path.join(SSD1306, "Adafruit_SSD1306.cpp"),
                   os.path.join(SHIM, "arduino.cpp")]


def missing():
    """Why the libraries cannot be built here, or None."""
    for folder in (ADAFRUIT, GFX, SSD1306):
        if not os.path.isdir(folder):
            return "%s is missing: the Adafruit libraries are not in this clone" % folder
    if not COMPILER:
        return "no host C++ compiler (c++)"
    return None


MISSING = missing()


def include_options():
    return ["-I", SHIM, "-I", GFX, "-I", SSD1306]


def key():
    """What the objects are made of: the compiler and its version, the
    options, and every source and header."""
    version = subprocess.run([COMPILER, "--version"], capture_output=True).stdout
    digest = hashlib.sha256(" ".join([COMPILER] + ARDUINO + LIBRARY_FLAGS).encode() + b"\0" + version)
    for folder in (SHIM, GFX, SSD1306):
        for top, dirs, files in os.walk(folder):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(top, name)
                digest.update(os.path.relpath(path, HERE).encode() + b"\0")
                with open(path, "rb") as f:
                    digest.update(f.read() + b"\0")
    return digest.hexdigest()[:16]


class Surface:
    """What a program draws on: its declaration as `surface`, the lines that
    make it ready, and the size of its getBuffer() in bytes."""

    def __init__(self, declaration, width, height, buffer_bytes, setup=""):
        self.declaration = declaration
        self.width = width
        self.height = height
        self.buffer_bytes = buffer_bytes
        self.setup = setup


def canvas1(width, height):
    """One bit a pixel, rows of whole bytes, the leftmost pixel in bit 7."""
    return Surface("GFXcanvas1 surface(%d, %d);" % (width, height), width, height, (width + 7) // 8 * height)


def canvas8(width, height):
    return Surface("GFXcanvas8 surface(%d, %d);" % (width, height), width, height, width * height)


def canvas16(width, height):
    """Two bytes a pixel: each uint16_t in this computer's byte order."""
    return Surface("GFXcanvas16 surface(%d, %d);" % (width, height), width, height, 2 * width * height)


def ssd1306(width, height):
    """An I2C SSD1306 after begin() (its splash screen in the buffer), with
    the transmissions of begin() forgotten."""
    setup = ("if (!surface.begin(SSD1306_SWITCHCAPVCC)) {\n"
             "    fputs(\"begin() failed\\n\", stderr);\n"
             "    return 1;\n"
             "  }\n"
             "  Wire.transmissions.clear();")
    return Surface("Adafruit_SSD1306 surface(%d, %d, &Wire, -1);" % (width, height), width, height,
                   width * ((height + 7) // 8), setup)


# The drawing program: the surface, the case's lines, and then, one line
# each, the flash reads of those lines, the bytes of getBuffer() in hex,
# getPixel of every pixel row by row, and each I2C transmission.
PROGRAM = r"""#include <stdio.h>

#include <Adafruit_GFX.h>
#include <Adafruit_SSD1306.h>
#include <Wire.h>
%(includes)s

static void print_hex(const uint8_t *bytes, size_t size) {
  for (size_t i = 0; i < size; ++i)
    printf("%%02x", bytes[i]);
}

int main() {
  %(declaration)s
  %(setup)s
  unsigned long reads = arduino_flash_reads;
  {
%(code)s
  }
  printf("flash_reads %%lu\nbuffer ", arduino_flash_reads - reads);
  print_hex(reinterpret_cast<const uint8_t *>(surface.getBuffer()), %(buffer_bytes)d);
  printf("\npixels");
  for (int16_t y = 0; y < %(height)d; ++y)
    for (int16_t x = 0; x < %(width)d; ++x)
      printf(" %%u", (unsigned)surface.getPixel(x, y));
  printf("\n");
  for (size_t i = 0; i < Wire.transmissions.size(); ++i) {
    printf("wire %%02x ", Wire.transmissions[i].address);
    print_hex(Wire.transmissions[i].bytes.data(), Wire.transmissions[i].bytes.size());
    printf("\n");
  }
  return 0;
}
"""


class Drawn:
    """What the program printed."""

    def __init__(self, printed, surface):
        self.wire = []
        for line in printed.splitlines():
            field, _, value = line.partition(" ")
            if field == "flash_reads":
                self.flash_reads = int(value)
            elif field == "buffer":
                self.buffer = bytes.fromhex(value)
            elif field == "pixels":
                values = [int(v) for v in value.split()]
                self.pixels = [values[y * surface.width: (y + 1) * surface.width] for y in range(surface.height)]
            elif field == "wire":
                address, _, sent = value.partition(" ")
                self.wire.append((int(address, 16), bytes.fromhex(sent)))


class Libraries:
    """The objects of LIBRARY_SOURCES in a folder of `cache`, once built."""

    def __init__(self, cache):
        self.cache = cache
        self.folder = None
        self.objects = []

    def build(self):
        """Compiles the objects at once where they are not made yet, while
        no other suite builds in the cache."""
        self.folder = os.path.join(self.cache, "adafruit-" + key())
        self.objects = [os.path.join(self.folder, os.path.basename(s)[:-4] + ".o") for s in LIBRARY_SOURCES]
        os.makedirs(self.cache, exist_ok=True)
        with open(os.path.join(self.cache, ".lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if not os.path.isdir(self.folder):
                self.compile_objects()

    def compile_objects(self):
        # Made beside the folder and renamed into place, so that a run cut
        # short leaves no half-made folder that a later run would take.
        making = tempfile.mkdtemp(prefix="making-", dir=self.cache)
        jobs = [subprocess.Popen([COMPILER] + ARDUINO + LIBRARY_FLAGS + include_options()
                                 + ["-c", source, "-o", os.path.join(making, os.path.basename(o))],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                for source, o in zip(LIBRARY_SOURCES, self.objects)]
        failed = []
        for source, job in zip(LIBRARY_SOURCES, jobs):
            said = job.communicate()[0]
            if job.returncode != 0:
                failed.append("%s:\n%s" % (source, said[-4000:]))
        if failed:
            shutil.rmtree(making, True)
            raise AssertionError("the Adafruit libraries did not build:\n" + "\n".join(failed))
        os.rename(making, self.folder)

    def draw(self, test, surface, headers, code):
        """Compiles the program that draws `code` on `surface`, including
        each of `headers` (names in test.dir), against the libraries, runs
        it in test.dir and gives what it printed."""
        lines = "\n".join("    " + line for line in code.splitlines())
        program = PROGRAM % dict(includes="".join('#include "%s"\n' % h for h in headers), code=lines,
                                 declaration=surface.declaration, setup=surface.setup,
                                 buffer_bytes=surface.buffer_bytes, width=surface.width, height=surface.height)
        test.write("draw.cpp", program.encode())
        command = ([COMPILER] + ARDUINO + PROGRAM_FLAGS + include_options()
                   + ["-I", test.dir, "draw.cpp"] + self.objects + ["-o", "draw"])
        built = subprocess.run(command, cwd=test.dir, capture_output=True, text=True, timeout=300)
        test.assertEqual(built.returncode, 0, " ".join(command) + "\n" + built.stderr + "\n" + program)
        ran = subprocess.run([test.path("draw")], cwd=test.dir, capture_output=True, text=True, timeout=60)
        test.assertEqual((ran.returncode, ran.stderr), (0, ""), program)
        return Drawn(ran.stdout, surface)
