"""LVGL libraries for the suites that draw with LVGL: each release of
../shared/lvgl built with this computer's C compiler and an lv_conf.h of
the suites' own, in a cache folder of the build tree, keyed by release and
lv_conf.h, so that a later run, or another suite of the same run, finds
them made. Two suites that ask at once take turns: the second finds the
objects up to date.

Each release has one lv_conf.h that every suite shares unless a case asks
for another setting, so that a run builds few libraries (9.5.0 costs about
26 s of CPU on a current x86-64 core, 8.3.11 about 7 s):

- 9.5.0 at LV_COLOR_DEPTH 16, with the software renderer's every colour
  format, LVGL's RLE and its own LZ4, whole images loaded into memory by
  the binary decoder (without LV_BIN_DECODER_RAM_LOAD every compressed
  image fails to open), and the standard C library's file system as drive
  A: relative to the current folder. LVGL 9's LV_COLOR_DEPTH sets only the
  default format of a display (and its anti-aliasing, off at 8): a display
  of RGB888 or XRGB8888 is set at run time on this same library.
- 8.3.11 at the colour depth and LV_COLOR_16_SWAP that a case asks for (8,
  16 or 32), with the same file system, and LV_COLOR_CHROMA_KEY LVGL's own
  pure green unless the case names another.

Both allocate with the C library (no fixed pool to outgrow) and log
warnings to a callback that the drawing program sets.

    Build("9.5.0", cache)                                 the shared 9.5 library
    Build("8.3.11", cache, 1)                             8.3 with LV_COLOR_16_SWAP 1
    Build("8.3.11", cache, depth=32)                      8.3 at 32-bit colour
    Build("9.5.0", cache, LV_DRAW_BUF_STRIDE_ALIGN=64)    any other setting of lv_conf.h
"""

import fcntl
import hashlib
import os
import re
import shutil
import subprocess

from sharedfiles import SHARED

LVGL = os.path.join(SHARED, "lvgl")
COMPILER = shutil.which("cc")
MAKE = shutil.which("make")
# LVGL's own sources are compiled without warnings, unoptimised, to keep the
# suites' cost small.
LIBRARY_FLAGS = ["-O0", "-w"]
# The machine is shared with other builds: make takes at most this many jobs.
JOBS = min(os.cpu_count() or 2, 6)

# What every lv_conf.h of a release holds, in this order, before the
# options of a case (a name given None is left to LVGL's default).
COMMON = [("LV_ATTRIBUTE_MEM_ALIGN", "__attribute__((aligned(4)))"),
          ("LV_USE_LOG", 1), ("LV_LOG_LEVEL", "LV_LOG_LEVEL_WARN"), ("LV_LOG_PRINTF", 0),
          ("LV_USE_FS_STDIO", 1), ("LV_FS_STDIO_LETTER", "'A'"), ("LV_FS_STDIO_PATH", '""')]
DEFAULTS = {
    9: COMMON + [
        ("LV_USE_STDLIB_MALLOC", "LV_STDLIB_CLIB"),
        ("LV_DRAW_SW_SUPPORT_RGB565", 1), ("LV_DRAW_SW_SUPPORT_RGB565_SWAPPED", 1),
        ("LV_DRAW_SW_SUPPORT_RGB565A8", 1), ("LV_DRAW_SW_SUPPORT_RGB888", 1),
        ("LV_DRAW_SW_SUPPORT_XRGB8888", 1), ("LV_DRAW_SW_SUPPORT_ARGB8888", 1),
        ("LV_DRAW_SW_SUPPORT_ARGB8888_PREMULTIPLIED", 1), ("LV_DRAW_SW_SUPPORT_L8", 1),
        ("LV_DRAW_SW_SUPPORT_AL88", 1), ("LV_DRAW_SW_SUPPORT_A8", 1), ("LV_DRAW_SW_SUPPORT_I1", 1),
        ("LV_USE_RLE", 1), ("LV_USE_LZ4_INTERNAL", 1), ("LV_BIN_DECODER_RAM_LOAD", 1),
        ("LV_USE_ANIMIMG", 1), ("LV_USE_CANVAS", 1)],
    8: COMMON + [("LV_MEM_CUSTOM", 1), ("LV_USE_ANIMIMG", 1), ("LV_USE_CANVAS", 1)],
}
# LVGL 8's chroma key when lv_conf.h names none: pure green.
CHROMA_KEY_8 = 0x00FF00


def missing():
    """Why LVGL cannot be built here, or None."""
    if not os.path.isdir(LVGL):
        return "%s is missing: LVGL's sources are not in this clone" % LVGL
    if not COMPILER or not MAKE:
        return "no host C compiler (cc) or make"
    return None


MISSING = missing()


def uses_private_header(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return re.search(r'#include "(\.\./)*lvgl_private\.h"', f.read()) is not None


class Build:
    """One release of LVGL built with one lv_conf.h: its library, and the
    options that compile a file against its headers. `depth` is
    LV_COLOR_DEPTH, `swap` LV_COLOR_16_SWAP (LVGL 8 at 16-bit colour),
    `options` any other lv_conf.h setting by its name (None leaves LVGL's
    default)."""

    def __init__(self, release, cache, swap=None, depth=16, **options):
        self.release = release
        self.major = int(release.split(".")[0])
        self.swap = swap
        self.depth = depth
        self.options = options
        self.source = os.path.join(LVGL, release)
        settings = [("LV_COLOR_DEPTH", depth)] + DEFAULTS[self.major]
        if swap is not None:
            settings.append(("LV_COLOR_16_SWAP", swap))
        settings = [(n, v) for n, v in settings if n not in options] + sorted(options.items())
        lines = ["#define %s %s" % (name, value) for name, value in settings if value is not None]
        self.conf = "\n".join(["#ifndef LV_CONF_H", "#define LV_CONF_H"] + lines + ["#endif", ""])
        key = hashlib.sha256((release + self.conf + " ".join([COMPILER or ""] + LIBRARY_FLAGS)).encode()).hexdigest()
        self.folder = os.path.join(cache, "lvgl-%s-%s" % (release, key[:12]))
        self.library = os.path.join(self.folder, "liblvgl.a")

    def __str__(self):
        told = [self.release]
        if self.depth != 16:
            told.append("LV_COLOR_DEPTH %d" % self.depth)
        if self.swap is not None:
            told.append("LV_COLOR_16_SWAP %d" % self.swap)
        told += ["%s %s" % item for item in sorted(self.options.items())]
        return " ".join(told)

    def chroma_key(self):
        """LVGL 8's LV_COLOR_CHROMA_KEY as 0xRRGGBB: a case names another
        with LV_COLOR_CHROMA_KEY="lv_color_hex(0xRRGGBB)"."""
        named = self.options.get("LV_COLOR_CHROMA_KEY")
        if named is None:
            return CHROMA_KEY_8
        return int(re.fullmatch(r"lv_color_hex\((0x[0-9a-fA-F]{6})\)", named).group(1), 16)

    def include_options(self):
        return ["-I", self.folder, "-I", self.source, "-DLV_LVGL_H_INCLUDE_SIMPLE"]

    def sources(self):
        """src/**/*.c, less the few files that include the release's top-level
        lvgl_private.h, which ../shared/lvgl does not hold: drivers and test
        helpers of other systems, which the suite's lv_conf.h leaves out."""
        found = []
        for top, _, files in os.walk(os.path.join(self.source, "src")):
            for name in files:
                path = os.path.join(top, name)
                if name.endswith(".c") and not uses_private_header(path):
                    found.append(os.path.relpath(path, self.source))
        return sorted(found)

    def write_makefile(self):
        """lv_conf.h (rewritten only when it changes, so that make finds the
        objects up to date) and the rules that make the library of it."""
        os.makedirs(self.folder, exist_ok=True)
        conf = os.path.join(self.folder, "lv_conf.h")
        written = None
        if os.path.exists(conf):
            with open(conf) as f:
                written = f.read()
        if written != self.conf:
            with open(conf, "w") as f:
                f.write(self.conf)
        objects = " ".join("obj/" + s[:-2] + ".o" for s in self.sources())
        flags = " ".join(LIBRARY_FLAGS + ["-I", self.folder, "-I", self.source])
        with open(os.path.join(self.folder, "Makefile"), "w") as f:
            f.write("OBJECTS := %s\n\nliblvgl.a: $(OBJECTS)\n\trm -f $@ && ar rcs $@ $(OBJECTS)\n\n"
                    "obj/%%.o: %s/%%.c lv_conf.h\n\t@mkdir -p $(@D)\n\t%s %s -c $< -o $@\n"
                    % (objects, self.source, COMPILER, flags))


def build_libraries(builds, cache):
    """Every build at once, through one make that shares its jobs among them,
    while no other suite builds in `cache`."""
    os.makedirs(cache, exist_ok=True)
    with open(os.path.join(cache, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        names = []
        for build in builds:
            build.write_makefile()
            if os.path.basename(build.folder) not in names:
                names.append(os.path.basename(build.folder))
        with open(os.path.join(cache, "Makefile"), "w") as f:
            f.write(".PHONY: all %s\nall: %s\n" % (" ".join(names), " ".join(names)))
            f.write("".join("%s:\n\t+$(MAKE) -s -C %s\n" % (n, n) for n in names))
        made = subprocess.run([MAKE, "-s", "-j%d" % JOBS, "-C", cache], capture_output=True, text=True)
    if made.returncode != 0:
        raise AssertionError("LVGL did not build:\n" + made.stdout[-4000:] + made.stderr[-4000:])
