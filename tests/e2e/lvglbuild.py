"""LVGL libraries for the suites that draw with LVGL: each release of
../shared/lvgl built with this computer's C compiler and an lv_conf.h at
16-bit colour, in a cache folder of the build tree, keyed by release and
lv_conf.h, so that a later run, or another suite of the same run, finds
them made. Two suites that ask at once take turns: the second finds the
objects up to date.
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
    options that compile a file against its headers."""

    def __init__(self, release, cache, swap=None):
        self.release = release
        self.major = int(release.split(".")[0])
        self.swap = swap
        self.source = os.path.join(LVGL, release)
        lines = ["#define LV_COLOR_DEPTH 16", "#define LV_ATTRIBUTE_MEM_ALIGN __attribute__((aligned(4)))"]
        if swap is not None:
            lines.append("#define LV_COLOR_16_SWAP %d" % swap)
        self.conf = "\n".join(["#ifndef LV_CONF_H", "#define LV_CONF_H"] + lines + ["#endif", ""])
        key = hashlib.sha256((release + self.conf + " ".join([COMPILER] + LIBRARY_FLAGS)).encode()).hexdigest()
        self.folder = os.path.join(cache, "lvgl-%s-%s" % (release, key[:12]))
        self.library = os.path.join(self.folder, "liblvgl.a")

    def __str__(self):
        return self.release + ("" if self.swap is None else " LV_COLOR_16_SWAP %d" % self.swap)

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
        if not os.path.exists(conf) or open(conf).read() != self.conf:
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
            names.append(os.path.basename(build.folder))
        with open(os.path.join(cache, "Makefile"), "w") as f:
            f.write(".PHONY: all %s\nall: %s\n" % (" ".join(names), " ".join(names)))
            f.write("".join("%s:\n\t+$(MAKE) -s -C %s\n" % (n, n) for n in names))
        made = subprocess.run([MAKE, "-s", "-j%d" % (os.cpu_count() or 2), "-C", cache], capture_output=True,
                              text=True)
    if made.returncode != 0:
        raise AssertionError("LVGL did not build:\n" + made.stdout[-4000:] + made.stderr[-4000:])
