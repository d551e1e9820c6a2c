"""Images drawn by LVGL itself, for the suites: descriptors (C files) and
binary image files drawn by a library of lvglbuild onto a frame in memory
by tests/e2e/lvgldraw.c, and the frame as the display holds it given back,
to compare with lvglmodel's.

    program = Program(build, folder, [Descriptor("logo", "logo.c")])
    frames = program.draw(["@logo", "logo.bin"], size=(16, 8), background=(0x10, 0x20, 0x30))
    screen = model_screen(build, (16, 8), (0x10, 0x20, 0x30))
    screen.draw(image, 1, 1)
    frames[0] == frames[1] == screen.pixels

`draw(build, folder, sources, ...)` does both at once. A source "@NAME" is a
descriptor the program is linked with, any other a file in `folder` that
LVGL opens through its drive A:. LVGL 9 draws on a display of the format
`display` (RGB565, RGB888, XRGB8888); LVGL 8 at the build's LV_COLOR_DEPTH.
A frame holds the display's own pixels, not colours converted here: the
bytes LVGL writes are what is compared, so that no conversion of the
suite's can hide or make a difference (lvglmodel's shown() gives a frame's
colours as the display shows them).
"""

import hashlib
import os
import subprocess

from lvglbuild import COMPILER
from lvglmodel import Screen8, Screen9

PROGRAM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lvgldraw.c")
# Strict, as a firmware build compiles its own files.
STRICT = ["-Wall", "-Wextra", "-Werror", "-pedantic"]
PIXEL_BYTES_9 = {"RGB565": 2, "RGB888": 3, "XRGB8888": 4}


class Descriptor:
    """The descriptor `name` that the C (or C++) file `source` defines,
    compiled with `options` (the language and its standard) and `warnings`.
    Several descriptors may share a file."""

    def __init__(self, name, source, options=("-std=c99",), warnings=STRICT):
        self.name = name
        self.source = source
        self.options = list(options) + list(warnings)


def compile_c(build, folder, options, inputs, output):
    """Runs the compiler in `folder` with LVGL's headers; fails the test
    with the compiler's messages."""
    command = [COMPILER] + options + build.include_options() + ["-I", folder] + inputs + ["-o", output]
    done = subprocess.run(command, cwd=folder, capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        raise AssertionError(" ".join(command) + "\n" + done.stderr)


def program_object(build):
    """lvgldraw.c compiled once for `build`, in its cache folder."""
    with open(PROGRAM, "rb") as f:
        key = hashlib.sha256(f.read()).hexdigest()[:12]
    made = os.path.join(build.folder, "lvgldraw-%s.o" % key)
    if not os.path.exists(made):
        # Compiled under a name of this process's, then renamed: another
        # suite may be compiling it at the same time.
        partial = "%s.%d" % (made, os.getpid())
        compile_c(build, build.folder, ["-std=gnu11"] + STRICT + ["-c"], [PROGRAM], partial)
        os.replace(partial, made)
    return made


class Program:
    """The drawing program of `build` linked with `descriptors` in `folder`."""

    def __init__(self, build, folder, descriptors=(), name="draw"):
        self.build = build
        self.folder = folder
        self.path = os.path.join(folder, name)
        objects = {}
        for d in descriptors:
            # A file that defines several descriptors is compiled once.
            key = (d.source, tuple(d.options))
            if key not in objects:
                objects[key] = os.path.join(folder, "%s-%d.o" % (name, len(objects)))
                compile_c(build, folder, d.options + ["-c"], [d.source], objects[key])
        declare = "LV_IMAGE_DECLARE(%s);\n" if build.major >= 9 else "LV_IMG_DECLARE(%s)\n"
        table = os.path.join(folder, name + "-images.c")
        with open(table, "w") as f:
            f.write('#include <stddef.h>\n#include "lvgl.h"\n\n' + "".join(declare % d.name for d in descriptors)
                    + "\nstruct draw_image {\n    const char *name;\n    const void *dsc;\n};\n\n"
                    "extern const struct draw_image draw_images[];\nconst struct draw_image draw_images[] = {\n"
                    + "".join('    {"%s", &%s},\n' % (d.name, d.name) for d in descriptors)
                    + "    {NULL, NULL},\n};\n")
        compile_c(build, folder, ["-std=c99"] + STRICT, [program_object(build), table] + list(objects.values())
                  + [build.library, "-lm"], self.path)

    def frame_bytes(self, width, display):
        if self.build.major >= 9:
            return width * PIXEL_BYTES_9[display or "RGB565"]
        return width * self.build.depth // 8

    def run(self, options, sources, width, height, display):
        """Runs the program: what it said of each source, and the frames."""
        output = os.path.join(self.folder, "frames.raw")
        command = [self.path] + options + ["-f", output] + (["-c", display] if display else []) + sources
        done = subprocess.run(command, cwd=self.folder, capture_output=True, text=True, timeout=120)
        if done.returncode != 0:
            raise AssertionError("%s ended with %d:\n%s" % (" ".join(command), done.returncode, done.stderr))
        with open(output, "rb") as f:
            raw = f.read()
        size = self.frame_bytes(width, display) * height
        self.log = done.stderr
        return done.stdout.splitlines(), [raw[i: i + size] for i in range(0, len(raw), size)]

    def options(self, size, background, at, recolor, antialias=None):
        told = ["-s", "%dx%d" % size, "-b", "%02x%02x%02x" % background, "-o", "%d,%d" % at,
                "-r", "%02x%02x%02x" % recolor]
        return told + ([] if antialias is None else ["-A", "1" if antialias else "0"])

    def draw(self, sources, size=(16, 16), background=(0, 0, 0), at=(1, 1), recolor=(0, 0, 0), display=None,
             refused_ok=False, antialias=None):
        """Each source drawn alone: its frame, or None where LVGL's decoder
        refused it (a failure of the test unless `refused_ok`). `antialias`
        sets LVGL 8's display driver's anti-aliasing (None: LVGL's default)."""
        sources = [self.source_name(s) for s in sources]
        options = self.options(size, background, at, recolor, antialias)
        said, frames = self.run(options, sources, size[0], size[1], display)
        opened = self.opened(said, sources, refused_ok)
        return [frame if ok else None for frame, ok in zip(frames, opened)]

    def animate(self, sources, duration, times, size=(16, 16), background=(0, 0, 0), at=(1, 1),
                recolor=(0, 0, 0), display=None, antialias=None):
        """The sources as the frames of an lv_animimg that plays them in
        `duration` ms, over and over: the frame shown at each of `times` (ms
        after it starts). An image widget on the display draws them, with
        the display driver's anti-aliasing, where a still is drawn on a
        canvas, which LVGL 8 draws with its own."""
        sources = [self.source_name(s) for s in sources]
        arguments = self.options(size, background, at, recolor, antialias) + ["-a", str(duration), "-t",
                                                                   ",".join(str(t) for t in times)]
        said, frames = self.run(arguments, sources, size[0], size[1], display)
        self.opened(said, sources, False)
        return frames

    @staticmethod
    def source_name(source):
        return source if source.startswith("@") else "A:" + source

    def opened(self, said, sources, refused_ok):
        """Whether LVGL's decoder opened each source, as the program said."""
        words = [line.split(" ", 1) for line in said]
        if [w[1:] for w in words] != [[s] for s in sources] or any(w[0] not in ("opened", "refused") for w in words):
            raise AssertionError("the drawing program said:\n" + "\n".join(said))
        opened = [w[0] == "opened" for w in words]
        if not refused_ok and not all(opened):
            raise AssertionError("LVGL %s refused %s:\n%s" % (self.build, ", ".join(
                s for s, ok in zip(sources, opened) if not ok), self.log))
        return opened


def difference(got, want, width, height):
    """Where two frames of the same display first differ, in words, or None."""
    if got == want:
        return None
    if got is None or want is None or len(got) != len(want):
        return "a frame of %s bytes, not %s" % (None if got is None else len(got), len(want))
    size = len(want) // (width * height)
    at = next(i for i in range(0, len(want), size) if got[i: i + size] != want[i: i + size])
    return "pixel (%d, %d) is %s, not %s" % (at // size % width, at // size // width, got[at: at + size].hex(),
                                             want[at: at + size].hex())


def draw(build, folder, sources, **options):
    """Draws `sources` (Descriptor objects and file names) with a program
    made for them; each one's frame."""
    descriptors = [s for s in sources if isinstance(s, Descriptor)]
    program = Program(build, folder, descriptors)
    return program.draw(["@" + s.name if isinstance(s, Descriptor) else s for s in sources], **options)


def model_screen(build, size, background, display=None, antialias=None):
    """lvglmodel's screen for `build`: its release, depth, byte order and
    chroma key."""
    if build.major >= 9:
        return Screen9(size[0], size[1], background, display or "RGB565")
    return Screen8(size[0], size[1], background, build.depth, build.swap or 0, build.chroma_key(), antialias)
