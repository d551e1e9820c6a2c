"""bmp565-export --format=lvgl checked against LVGL itself: each release of
../shared/lvgl built with this computer's C compiler and an lv_conf.h of the
suite's own at 16-bit colour (8.3.11 twice, with LV_COLOR_16_SWAP 0 and 1),
exported descriptors compiled against it, drawn by its software renderer on a
display whose flush callback copies into memory, and every pixel of the
frame compared with the picture's packing worked out here; a table of them
in one file drawn through its entries too. Beside them, the
build checks of the exported files (#error in words), the limits of each
version and the usage errors.

    test_lvgl.py [unittest options] --export EXPORT --lvgl-cache FOLDER --tool EMULATOR... BMP565

The libraries are built once a run, all at once (make -j), in FOLDER, keyed by
release and lv_conf.h: a later run of the same build tree finds them made.
Where ../shared/lvgl is missing or there is no C compiler, the drawing cases
skip and say so. The exporter may be a Windows build run through its
emulator: what it writes is compiled here by the host's compiler all the same.
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from bmptool import take_option  # noqa: E402

CACHE = os.path.abspath(take_option("--lvgl-cache"))
from test_export import ExportTest, USAGE, expected_raw, make_source, random_picture  # noqa: E402
from test_steps import with_alpha_source  # noqa: E402
from lvglbuild import COMPILER, LVGL, MISSING, Build, build_libraries  # noqa: E402
from sharedfiles import needs_shared  # noqa: E402

# Strict, as a firmware build compiles its own files.
STRICT = ["-Wall", "-Wextra", "-Werror", "-pedantic"]
# A screen colour that RGB565 holds exactly, around every drawn picture.
BACKGROUND = (0x10, 0x20, 0x30)
BUILDS = {"9": Build("9.5.0", CACHE), "8 swap 0": Build("8.3.11", CACHE, 0),
          "8 swap 1": Build("8.3.11", CACHE, 1)}


# The program that draws: for each of the IMAGE_COUNT descriptors IMAGE(i)
# named NAME(i) that images.inc gives, a frame of
# FRAME_W x FRAME_H pixels of RGB565 painted BACKGROUND with the image drawn
# at (1, 1); printed as the image's name, the address of its data modulo 4096
# and the frame's bytes in hex. LVGL 9 draws through an image widget on a
# display whose flush callback copies into the frame. LVGL 8.3's image widget
# never draws a picture one pixel wide or high (its tiling loops stop at
# `x1 < x2`), so there a canvas of the frame's size draws each image.
DRAW = r"""
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include "lvgl.h"
#include "images.inc"

static uint8_t frame[FRAME_H][2 * FRAME_W];

#if LVGL_VERSION_MAJOR >= 9
typedef lv_image_dsc_t dsc_t;
static uint8_t buffer[2 * FRAME_W * FRAME_H] __attribute__((aligned(64)));
static lv_display_t *display;
static lv_obj_t *image;

static void flush(lv_display_t *flushed, const lv_area_t *area, uint8_t *pixels) {
    int32_t y, width = lv_area_get_width(area);
    for (y = area->y1; y <= area->y2; ++y)
        memcpy(&frame[y][2 * area->x1], pixels + 2 * width * (y - area->y1), 2 * width);
    lv_display_flush_ready(flushed);
}

static void open_display(void) {
    lv_obj_t *screen;
    display = lv_display_create(FRAME_W, FRAME_H);
    lv_display_set_color_format(display, LV_COLOR_FORMAT_RGB565);
    lv_display_set_buffers(display, buffer, NULL, sizeof buffer, LV_DISPLAY_RENDER_MODE_FULL);
    lv_display_set_flush_cb(display, flush);
    screen = lv_screen_active();
    lv_obj_set_style_bg_color(screen, lv_color_hex(BACKGROUND), 0);
    lv_obj_set_style_bg_opa(screen, LV_OPA_COVER, 0);
    image = lv_image_create(screen);
    lv_obj_set_pos(image, 1, 1);
}

static void show(const dsc_t *dsc) {
    lv_image_set_src(image, dsc);
    lv_obj_invalidate(lv_screen_active());
    lv_refr_now(display);
}
#else
typedef lv_img_dsc_t dsc_t;
static lv_color_t buffer[FRAME_W * FRAME_H], canvas_buffer[FRAME_W * FRAME_H];
static lv_disp_draw_buf_t draw_buffer;
static lv_disp_drv_t driver;
static lv_obj_t *canvas;

static void flush(lv_disp_drv_t *flushed, const lv_area_t *area, lv_color_t *pixels) {
    (void)area;
    (void)pixels;
    lv_disp_flush_ready(flushed);
}

static void open_display(void) {
    lv_disp_draw_buf_init(&draw_buffer, buffer, NULL, FRAME_W * FRAME_H);
    lv_disp_drv_init(&driver);
    driver.hor_res = FRAME_W;
    driver.ver_res = FRAME_H;
    driver.flush_cb = flush;
    driver.draw_buf = &draw_buffer;
    lv_disp_drv_register(&driver);
    canvas = lv_canvas_create(lv_scr_act());
    lv_canvas_set_buffer(canvas, canvas_buffer, FRAME_W, FRAME_H, LV_IMG_CF_TRUE_COLOR);
}

static void show(const dsc_t *dsc) {
    lv_draw_img_dsc_t how;
    lv_draw_img_dsc_init(&how);
    lv_canvas_fill_bg(canvas, lv_color_hex(BACKGROUND), LV_OPA_COVER);
    lv_canvas_draw_img(canvas, 1, 1, dsc, &how);
    memcpy(frame, canvas_buffer, sizeof frame);
}
#endif

int main(void) {
    size_t i, x, y;
    lv_init();
    open_display();
    for (i = 0; i < IMAGE_COUNT; ++i) {
        const dsc_t *dsc = IMAGE(i);
        memset(frame, 0xA5, sizeof frame);
        show(dsc);
        printf("%s %lu ", NAME(i), (unsigned long)((uintptr_t)dsc->data % 4096));
        for (y = 0; y < FRAME_H; ++y)
            for (x = 0; x < 2 * FRAME_W; ++x) printf("%02x", frame[y][x]);
        printf("\n");
    }
    return 0;
}
"""


def rgb565(r, g, b):
    return (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3


def framed(picture, width, height, byte_order):
    """The frame LVGL should show: BACKGROUND, the picture at (1, 1)."""
    pack = "<H" if byte_order == "little" else ">H"
    rows = [[rgb565(*BACKGROUND)] * width for _ in range(height)]
    for y, row in enumerate(picture):
        for x, (r, g, b, _) in enumerate(row):
            rows[y + 1][x + 1] = rgb565(r, g, b)
    return b"".join(struct.pack(pack, v) for row in rows for v in row)


def framed_values(values, width, frame):
    """The frame LVGL should show: BACKGROUND, and at (1, 1) the rows of
    `width` values, two bytes each, as the frame holds them."""
    frame_width, frame_height = frame
    rows = [bytearray(struct.pack("<H", rgb565(*BACKGROUND)) * frame_width) for _ in range(frame_height)]
    for y in range(len(values) // (2 * width)):
        rows[y + 1][2: 2 + 2 * width] = values[2 * width * y: 2 * width * (y + 1)]
    return b"".join(rows)


def blob_entries(blob):
    """A raw table's entries: (offset, size, width, height, format) each, of
    the entries whose place and size its B5T2 header gives."""
    head, entry, count = struct.unpack_from("<3I", blob, 8)
    return [struct.unpack_from("<5I", blob, head + entry * i) for i in range(count)]


# The pictures drawn by every build: widths odd and even, one pixel, one row.
PICTURES = [(1, 1), (3, 2), (8, 5), (70, 4), (1, 9)]


@needs_shared(LVGL, "LVGL's sources are")
class LvglTest(ExportTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if not MISSING:
            build_libraries(BUILDS.values(), CACHE)

    def setUp(self):
        super().setUp()
        if MISSING:
            self.skipTest(MISSING)

    def compile(self, build, sources, output, std="-std=c99", link=True, ok=True):
        command = [COMPILER, std] + STRICT + build.include_options() + ["-I", self.dir]
        if link:
            command += sources + [build.library, "-lm", "-o", output]
        else:
            command += ["-c"] + sources + ["-o", output]
        done = subprocess.run(command, cwd=self.dir, capture_output=True, text=True, timeout=300)
        if ok:
            self.assertEqual(done.returncode, 0, " ".join(command) + "\n" + done.stderr)
        return done

    def draw(self, build, exports):
        """Compiles the exported files (name to its options, the picture
        being the name's .bmp) and the drawing program against `build`;
        gives each name's data address modulo 4096 and frame."""
        # LVGL 8's macro holds its own semicolon.
        declare = "LV_IMAGE_DECLARE(%s);\n" if build.major >= 9 else "LV_IMG_DECLARE(%s)\n"
        names = list(exports)
        images = ("".join(declare % n for n in names)
                  + "static const void *const images[] = {%s};\n" % ", ".join("&" + n for n in names)
                  + "static const char *const names[] = {%s};\n" % ", ".join('"%s"' % n for n in names)
                  + "#define IMAGE_COUNT (sizeof images / sizeof images[0])\n"
                  "#define IMAGE(i) images[i]\n#define NAME(i) names[i]\n")
        for name, options in exports.items():
            self.assertExported("--format=lvgl", "--lvgl=%d" % build.major, *options, name + ".bmp", name + ".c")
        drawn = self.run_drawing(build, images, [name + ".c" for name in names])
        self.assertEqual(sorted(drawn), sorted(names))
        return drawn

    def run_drawing(self, build, images, sources):
        """Compiles each exported C file of `sources` on its own, and the
        drawing program with `images` as its images.inc, against `build`;
        gives each drawn name's data address modulo 4096 and frame."""
        self.write("images.inc", images.encode())
        self.write("draw.c", DRAW.encode())
        size = ["-DFRAME_W=%d" % self.frame[0], "-DFRAME_H=%d" % self.frame[1],
                "-DBACKGROUND=0x%02x%02x%02x" % BACKGROUND]
        objects = []
        for source in sources:
            self.compile(build, [source], source[:-2] + ".o", link=False)
            objects.append(source[:-2] + ".o")
        self.compile(build, size + ["draw.c"] + objects, "draw", std="-std=gnu99")
        shown = subprocess.run([self.path("draw")], capture_output=True, text=True, timeout=120)
        self.assertEqual((shown.returncode, shown.stderr), (0, ""))
        drawn = {}
        for line in shown.stdout.splitlines():
            name, offset, pixels = line.split()
            drawn[name] = (int(offset), bytes.fromhex(pixels))
        return drawn

    def pictures(self):
        """Each picture as name.bmp; name to picture."""
        self.frame = (max(w for w, _ in PICTURES) + 2, max(h for _, h in PICTURES) + 2)
        made = {}
        for n, (width, height) in enumerate(PICTURES):
            name = "pic_%dx%d" % (width, height)
            made[name] = random_picture(width, height, seed=n)
            self.write(name + ".bmp", make_source(made[name], bits=24 if n % 2 else 32))
        return made


class Drawn(LvglTest):
    """LVGL draws each opaque picture as exported, pixel for pixel."""

    # The build, the byte order it is drawn in, and the byte order of its frame.
    CASES = [("9", "little", "little"), ("9", "big", "little"), ("8 swap 0", "little", "little"),
             ("8 swap 1", "big", "big")]

    def test_every_colour_format_and_byte_order(self):
        for key, order, frame_order in self.CASES:
            build = BUILDS[key]
            with self.subTest(build=str(build), byte_order=order):
                pictures = self.pictures()
                drawn = self.draw(build, {name: ["--byte-order=" + order] for name in pictures})
                for name, picture in pictures.items():
                    want = framed(picture, self.frame[0], self.frame[1], frame_order)
                    self.assertEqual(drawn[name][1], want, name)

    def test_a_table_drawn_through_its_entries(self):
        """A table of pictures in one C file, compiled on its own: the drawing
        program declares the table as the file's comment says (its enum, its
        struct, the extern table) and draws each entry's descriptor, pixel for
        pixel the picture's data in a raw table of the same pictures."""
        for key in ("9", "8 swap 0"):
            build = BUILDS[key]
            with self.subTest(build=str(build)):
                sources = [name + ".bmp" for name in list(self.pictures())[1:4]]
                self.assertExported("--format=lvgl", "--lvgl=%d" % build.major, *sources, "ui.c")
                self.assertExported("--format=raw", *sources, "ui.bin")
                text = self.read("ui.c").decode()
                types = [re.search(r"\n(%s \{\n.*?\n\};\n)" % kind, text, re.S).group(1)
                         for kind in ("enum ui_index", "struct ui_image")]
                images = "".join(types) + ("extern const struct ui_image ui_images[UI_COUNT];\n"
                                           "#define IMAGE_COUNT ((size_t)UI_COUNT)\n"
                                           "#define IMAGE(i) ui_images[i].image\n#define NAME(i) ui_images[i].name\n")
                drawn = self.run_drawing(build, images, ["ui.c"])
                self.assertEqual(list(drawn), [source[:-4] for source in sources])
                blob = self.read("ui.bin")
                for source, (offset, size, width, _, _) in zip(sources, blob_entries(blob)):
                    want = framed_values(blob[offset: offset + size], width, self.frame)
                    self.assertEqual(drawn[source[:-4]][1], want, source)

    # The build, the byte order, and the colour formats with alpha that it draws.
    ALPHA_CASES = [("9", "little", ["plane"]), ("8 swap 0", "little", ["plane", "interleaved"]),
                   ("8 swap 1", "big", ["plane", "interleaved"])]

    def test_alpha_drawn_over_the_background(self):
        """LVGL blends with its own rounding: every channel within two display
        steps of (c * a + b * (255 - a)) / 255 over BACKGROUND, where the
        frame outside the picture is BACKGROUND exactly."""
        for key, order, layouts in self.ALPHA_CASES:
            build = BUILDS[key]
            with self.subTest(build=str(build), byte_order=order):
                pictures = self.pictures()
                exports = {}
                for name, picture in pictures.items():
                    self.write(name + ".bmp", with_alpha_source(picture))
                    for layout in layouts:
                        shutil.copy(self.path(name + ".bmp"), self.path("%s_%s.bmp" % (layout, name)))
                        exports["%s_%s" % (layout, name)] = ["--alpha=" + layout, "--byte-order=" + order]
                drawn = self.draw(build, exports)
                for name, options in exports.items():
                    picture = pictures[name.split("_", 1)[1]]
                    self.assertBlended(drawn[name][1], picture, order if build.major == 8 else "little", name)

    def assertBlended(self, frame, picture, frame_order, name):
        pack = "<%dH" if frame_order == "little" else ">%dH"
        width, height = self.frame
        shown = struct.unpack(pack % (width * height), frame)
        for y in range(height):
            for x in range(width):
                inside = 1 <= x <= len(picture[0]) and 1 <= y <= len(picture)
                pixel = picture[y - 1][x - 1] if inside else BACKGROUND + (0,)
                value = shown[y * width + x]
                for code, top, c, b in ((value >> 11, 31, pixel[0], BACKGROUND[0]),
                                        (value >> 5 & 63, 63, pixel[1], BACKGROUND[1]),
                                        (value & 31, 31, pixel[2], BACKGROUND[2])):
                    a = pixel[3] if inside else 0
                    want = (c * a + b * (255 - a)) / 255
                    self.assertLessEqual(abs(code * 255 / top - want), 2 * 255 / top,
                                         "%s at (%d, %d): %04x" % (name, x, y, value))

    def test_alignment_and_section_beside_lvgls_attributes(self):
        """LV_ATTRIBUTE_MEM_ALIGN of the suite's lv_conf.h is 4: --align asks
        for more, --section places the array, and LVGL draws it the same."""
        if not shutil.which("objdump"):
            self.skipTest("objdump is not installed (Debian: binutils)")
        for key in ("9", "8 swap 0"):
            build = BUILDS[key]
            with self.subTest(build=str(build)):
                picture = self.pictures()["pic_3x2"]
                for name in ("placed", "aligned"):
                    shutil.copy(self.path("pic_3x2.bmp"), self.path(name + ".bmp"))
                drawn = self.draw(build, {"placed": ["--align=256", "--section=.pictures"],
                                          "aligned": ["--align=64"], "pic_3x2": []})
                self.assertEqual((drawn["placed"][0] % 256, drawn["aligned"][0] % 64), (0, 0))
                for name in ("placed", "aligned", "pic_3x2"):
                    self.assertEqual(drawn[name][1], framed(picture, self.frame[0], self.frame[1], "little"), name)
                listed = subprocess.run(["objdump", "-t", self.path("draw")], capture_output=True, text=True).stdout
                where = {f[-1]: f[-3] for f in (line.split() for line in listed.splitlines()) if len(f) >= 5}
                self.assertEqual((where["placed_map"], where["aligned_map"]), (".pictures", ".rodata"))

    def test_a_picture_named_as_lvgls_own_is_drawn(self):
        """lv_color_white.png would define lv_color_white, which LVGL declares:
        the default name keeps clear of LVGL's lv_ and LV_."""
        for key in ("9", "8 swap 0"):
            build = BUILDS[key]
            with self.subTest(build=str(build)):
                picture = self.pictures()["pic_3x2"]
                shutil.copy(self.path("pic_3x2.bmp"), self.path("lv_color_white.bmp"))
                self.assertExported("--format=lvgl", "--lvgl=%d" % build.major, "lv_color_white.bmp",
                                    "lv_color_white.c")
                declare = "LV_IMAGE_DECLARE(%s);\n" if build.major >= 9 else "LV_IMG_DECLARE(%s)\n"
                images = (declare % "img_lv_color_white" + "#define IMAGE_COUNT 1\n"
                          "#define IMAGE(i) (&img_lv_color_white)\n#define NAME(i) \"img_lv_color_white\"\n")
                drawn = self.run_drawing(build, images, ["lv_color_white.c"])
                self.assertEqual(drawn["img_lv_color_white"][1],
                                 framed(picture, self.frame[0], self.frame[1], "little"))

    def test_the_other_include_of_lvgl(self):
        """Without LV_LVGL_H_INCLUDE_SIMPLE the file includes "lvgl/lvgl.h"."""
        build = BUILDS["9"]
        os.makedirs(self.path("include"))
        os.symlink(build.source, self.path(os.path.join("include", "lvgl")))
        self.write("s.bmp", make_source(random_picture(3, 2, seed=1)))
        self.assertExported("--format=lvgl", "s.bmp", "s.c")
        command = [COMPILER, "-std=c99"] + STRICT + ["-I", build.folder, "-I", self.path("include"), "-c", "s.c",
                                                     "-o", "s.o"]
        done = subprocess.run(command, cwd=self.dir, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)


class BuildChecks(LvglTest):
    """A file compiled where LVGL cannot draw it as exported stops the build
    with #error and a sentence."""

    def test_mismatches_are_told_in_words(self):
        self.write("s.bmp", make_source(random_picture(3, 2, seed=1)))
        cases = [
            (["--lvgl=8"], "8 swap 1", "-std=c99",
             "logo holds its pixels low byte first: build LVGL with LV_COLOR_16_SWAP 0, or export the picture "
             "with --byte-order=big"),
            (["--lvgl=8", "--byte-order=big"], "8 swap 0", "-std=c99",
             "logo holds its pixels high byte first: build LVGL with LV_COLOR_16_SWAP 1, or export the picture "
             "with --byte-order=little"),
            (["--lvgl=8"], "9", "-std=c99", "logo is an image of LVGL 8: export it with --lvgl=9 for LVGL 9"),
            (["--lvgl=9"], "8 swap 0", "-std=c99", "logo is an image of LVGL 9: export it with --lvgl=8 for LVGL 8"),
            (["--lvgl=9"], "9", "-xc++", "logo is defined with C99's designated initialisers: compile it as C"),
        ]
        for options, key, language, sentence in cases:
            with self.subTest(options=options, build=str(BUILDS[key]), language=language):
                self.assertExported("--format=lvgl", *options, "s.bmp", "logo.c")
                done = self.compile(BUILDS[key], ["logo.c"], "logo.o", std=language, link=False, ok=False)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn('#error "%s"' % sentence, done.stderr)

    def headers_at_depth(self, depth):
        """LVGL 8's own headers at LV_COLOR_DEPTH `depth`, its library unbuilt."""
        build = Build("8.3.11", CACHE, 0)
        build.folder = self.path("conf%d" % depth)
        os.makedirs(build.folder, exist_ok=True)
        with open(os.path.join(build.folder, "lv_conf.h"), "w") as f:
            f.write(build.conf.replace("LV_COLOR_DEPTH 16", "LV_COLOR_DEPTH %d" % depth))
        return build

    def test_lvgl8_built_for_another_colour_depth(self):
        """LVGL 8's own headers at another colour depth than the image's: the
        file says the one it needs; a mask compiles at every depth."""
        self.write("s.bmp", make_source(random_picture(3, 2, seed=1)))
        self.write("a.bmp", with_alpha_source(random_picture(3, 2, seed=2)))
        cases = [("rgb565", 32, 16), ("rgb565", 8, 16), ("rgb332", 16, 8), ("rgb332", 32, 8),
                 ("xrgb8888", 16, 32), ("argb8888", 8, 32)]
        for n, (colour, depth, needed) in enumerate(cases):
            with self.subTest(colour=colour, depth=depth):
                name = "logo%d" % n
                source = "a.bmp" if colour == "argb8888" else "s.bmp"
                self.assertExported("--format=lvgl", "--lvgl=8", "--color-format=" + colour, "--name=" + name,
                                    source, name + ".c")
                done = self.compile(self.headers_at_depth(depth), [name + ".c"], name + ".o", link=False, ok=False)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn('#error "%s holds %d-bit pixels: build LVGL with LV_COLOR_DEPTH %d"'
                              % (name, needed, needed), done.stderr)
        for depth in (8, 16, 32):
            for colour in ("a8", "a1"):
                with self.subTest(colour=colour, depth=depth):
                    name = "mask_%s_%d" % (colour, depth)
                    self.assertExported("--format=lvgl", "--lvgl=8", "--color-format=" + colour, "--name=" + name,
                                        "a.bmp", name + ".c")
                    self.compile(self.headers_at_depth(depth), [name + ".c"], name + ".o", link=False)


class Limits(ExportTest):
    """A picture larger than the version's descriptor holds is refused before
    anything is written; the largest that fits is exported."""

    CASES = [("8", 2048, 1, "its 2048 x 1 pixels are more than an LVGL 8 image holds: at most 2047 x 2047"),
             ("8", 1, 2048, "its 1 x 2048 pixels are more than an LVGL 8 image holds: at most 2047 x 2047"),
             ("8", 2047, 1, None), ("8", 1, 2047, None),
             ("9", 32768, 1, "its 32768 x 1 pixels are more than an LVGL 9 image holds: at most 32767 x 65535, a "
                             "row's 2 bytes a pixel counted in 16 bits"),
             ("9", 1, 65536, "its 1 x 65536 pixels are more than an LVGL 9 image holds: at most 32767 x 65535, a "
                             "row's 2 bytes a pixel counted in 16 bits"),
             ("9", 32767, 1, None), ("9", 1, 65535, None)]

    def test_limits_of_each_version(self):
        self.write("out.c", b"an earlier output")
        for version, width, height, reason in self.CASES:
            with self.subTest(version=version, width=width, height=height):
                self.write("s.bmp", make_source([[(1, 2, 3, 0)] * width] * height))
                args = ["--format=lvgl", "--lvgl=" + version, "s.bmp", "out.c"]
                if reason:
                    got = self.export(*args)
                    self.assertEqual(got, (1, b"", b"bmp565-export: s.bmp: " + reason.encode() + b"\n"))
                    self.assertEqual(self.read("out.c"), b"an earlier output")
                    continue
                self.assertExported(*args)
                text = self.read("out.c")
                self.assertIn(b".header.w = %d,\n    .header.h = %d,\n" % (width, height), text)
                self.assertEqual(len(re.findall(rb"0x[0-9a-f]{2},", text)), 2 * width * height)
                self.write("out.c", b"an earlier output")


class Text(ExportTest):
    """The exported file's bytes and fields, read as a compiler reads them."""

    def test_bytes_fields_and_name(self):
        picture = random_picture(5, 3, seed=4)
        self.write("s.bmp", make_source(picture))
        cases = [(["--lvgl=9"], "little", "LV_COLOR_FORMAT_RGB565", "lv_image_dsc_t"),
                 (["--byte-order=big"], "big", "LV_COLOR_FORMAT_RGB565_SWAPPED", "lv_image_dsc_t"),
                 (["--lvgl=8"], "little", "LV_IMG_CF_TRUE_COLOR", "lv_img_dsc_t"),
                 (["--lvgl=8", "--byte-order=big"], "big", "LV_IMG_CF_TRUE_COLOR", "lv_img_dsc_t")]
        for options, order, colour_format, kind in cases:
            with self.subTest(options=options):
                text = self.assertExported("--format=lvgl", "--name=splash", *options, "s.bmp")
                data = bytes(int(b, 16) for b in re.findall(rb"0x([0-9a-f]{2}),", text))
                self.assertEqual(data, expected_raw(picture, order))
                self.assertIn(b"\nconst %s splash = {\n" % kind.encode(), text)
                self.assertIn(b".header.cf = %s,\n" % colour_format.encode(), text)
                self.assertIn(b"uint8_t splash_map[] = {\n", text)
                if kind == "lv_image_dsc_t":
                    self.assertIn(b".header.stride = 10,\n", text)
                self.assertTrue(text.endswith(b"    .data_size = sizeof(splash_map),\n    .data = splash_map,\n};\n"))


    def test_default_names_keep_clear_of_lvgls(self):
        """LVGL names its own functions, types and macros lv_ and LV_: an lvgl
        export's default name that would start so gets img_ before it, as a
        leading digit does; a c export keeps it."""
        self.write("lv_color_white.bmp", make_source(random_picture(3, 2, seed=1)))
        self.write("s.bmp", make_source(random_picture(2, 2, seed=2)))
        cases = [(["lv_color_white.bmp"], b"const lv_image_dsc_t img_lv_color_white = {"),
                 (["--lvgl=8", "lv_color_white.bmp"], b"const lv_img_dsc_t img_lv_color_white = {"),
                 (["s.bmp", "LV_Logo.c"], b"const lv_image_dsc_t img_LV_Logo = {"),
                 (["s.bmp", "lv.c"], b"uint8_t img_lv_map[] = {"),
                 (["lv_color_white.bmp", "s.bmp", "ui.c"], b'{"img_lv_color_white", 3, 2,'),
                 (["lv_color_white.bmp", "s.bmp", "lv_ui.c"], b"enum img_lv_ui_index {\n    IMG_LV_UI_IMG_LV_COLOR_WHITE,")]
        for args, wanted in cases:
            with self.subTest(args=args):
                if args[-1].endswith(".c"):
                    self.assertExported("--format=lvgl", *args)
                    text = self.read(args[-1])
                else:
                    text = self.assertExported("--format=lvgl", *args)
                self.assertIn(wanted, text)
                self.assertNotRegex(text, rb"(dsc_t|uint8_t|enum|struct) (lv|LV)_")
        self.assertIn(b"lv_color_white[", self.assertExported("lv_color_white.bmp"))

    def test_alpha_formats_hold_what_raw_holds(self):
        """The descriptor's colour format, stride and bytes with alpha: the
        bytes are those of the raw export of the same options."""
        self.write("a.bmp", with_alpha_source(random_picture(5, 3, seed=6)))
        cases = [(["--lvgl=9", "--alpha=plane"], "LV_COLOR_FORMAT_RGB565A8"),
                 (["--lvgl=8", "--alpha=plane"], "LV_IMG_CF_RGB565A8"),
                 (["--lvgl=8", "--alpha=plane", "--byte-order=big"], "LV_IMG_CF_RGB565A8"),
                 (["--lvgl=8", "--alpha=interleaved"], "LV_IMG_CF_TRUE_COLOR_ALPHA"),
                 (["--lvgl=8", "--alpha=interleaved", "--byte-order=big"], "LV_IMG_CF_TRUE_COLOR_ALPHA")]
        for options, colour_format in cases:
            with self.subTest(options=options):
                text = self.assertExported("--format=lvgl", *options, "a.bmp")
                data = bytes(int(b, 16) for b in re.findall(rb"0x([0-9a-f]{2}),", text))
                self.assertEqual(data, self.assertExported("--format=raw", *options[1:], "a.bmp"))
                self.assertEqual(len(data), 3 * 15)
                self.assertIn(b".header.cf = %s,\n" % colour_format.encode(), text)
                if "--lvgl=9" in options:
                    self.assertIn(b".header.stride = 10,\n", text)


class Usage(ExportTest):
    def test_usage_errors(self):
        self.write("s.bmp", make_source(random_picture(3, 2, seed=1)))
        self.write("out.c", b"an earlier output")
        cases = [
            (["--format=lvgl", "--progmem", "s.bmp", "out.c"], b"--progmem does not go with the lvgl format: LVGL "
             b"reads an image's pixels as ordinary memory, never through pgm_read_word()"),
            (["--format=lvgl", "--linkage=extern", "s.bmp", "out.c"], b"--linkage does not go with the lvgl format: "
             b"the descriptor is always an external definition in its own C file"),
            (["--linkage=static", "--format=lvgl", "--lvgl=8", "s.bmp", "out.c"], b"--linkage does not go with the "
             b"lvgl format: the descriptor is always an external definition in its own C file"),
            (["--format=lvgl", "--rows=bottom-up", "s.bmp", "out.c"],
             b"--rows=bottom-up does not go with the lvgl format: LVGL draws rows top-down"),
            (["--format=lvgl", "--lvgl=7", "s.bmp", "out.c"], b"--lvgl takes 9 or 8, not '7'"),
            (["--lvgl=8", "s.bmp", "out.c"], b"--lvgl is only for the lvgl format"),
            (["--lvgl=9", "--format=raw", "s.bmp", "out.c"], b"--lvgl is only for the lvgl format"),
            (["--format=gif", "s.bmp", "out.c"], b"--format takes c, raw, bmp or lvgl, not 'gif'"),
            (["--format=lvgl", "--name=int", "s.bmp", "out.c"], b"--name: 'int' is a C or C++ keyword"),
        ]
        lvgls = (b"--name: '%s' is a name of LVGL's kind: the lvgl format takes none that starts with lv_ or LV_ "
                 b"(in any case), nor lv, whose array would be lv_map, since LVGL names its own functions, types "
                 b"and macros so")
        for name, options in [(b"lv_color_white", []), (b"LV_LOGO", ["--lvgl=8"]), (b"Lv_x", []), (b"lv", [])]:
            cases.append((["--format=lvgl"] + options + ["--name=" + name.decode(), "s.bmp", "out.c"], lvgls % name))
        for args, error in cases:
            with self.subTest(args=args):
                self.assertRefused(args, 2, b"bmp565-export: " + error + b"\n" + USAGE)

    def test_what_the_lvgl_format_takes(self):
        """--name, --align and --section; --lvgl before or after --format."""
        self.write("s.bmp", make_source(random_picture(3, 2, seed=1)))
        for args in (["--lvgl=8", "--format=lvgl"], ["--format=lvgl", "--lvgl", "8"]):
            with self.subTest(args=args):
                self.assertIn(b"const lv_img_dsc_t s = {", self.assertExported(*args, "s.bmp"))
        # LVGL's own kind of name is for the lvgl format only.
        self.assertIn(b"lv_x[LV_X_WIDTH * LV_X_HEIGHT]", self.assertExported("--name=lv_x", "s.bmp"))
        text = self.assertExported("--format=lvgl", "--name=x", "--align=8", "--section=.ext", "s.bmp")
        self.assertIn(b"static const _Alignas(8) LV_ATTRIBUTE_MEM_ALIGN LV_ATTRIBUTE_LARGE_CONST uint8_t x_map[] "
                      b"__attribute__((section(\".ext\"))) = {\n", text)


if __name__ == "__main__":
    unittest.main()
