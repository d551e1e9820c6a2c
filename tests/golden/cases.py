"""The golden check's cases: some ninety sets of bmp565-export's options,
each over the sources that reach its paths, tables of several sources and of
one, usage errors, and bmp565 and bmp565-preview over what they take and
refuse.

A case id is SET/SOURCE (or SET/NAME for a case of its own): stable from
run to run, so that the list of intended differences can name cases by
glob. Cases are built from the names in the corpus; a source that the
corpus lacks (a missing encoder, no bitmap test suite) leaves its cases out.
"""

import collections
import fnmatch
from dataclasses import dataclass

EXPORT, CONVERTER, PREVIEW = "bmp565-export", "bmp565", "bmp565-preview"


@dataclass(frozen=True)
class Case:
    """One run: `program` with `args` in a fresh folder that holds
    `inputs`, (path in the folder, corpus name) pairs; standard input is the
    corpus file `stdin`, or empty where it is None."""
    id: str
    program: str
    args: tuple
    inputs: tuple = ()
    stdin: str = None


# ---- the sources ----------------------------------------------------------------

def pick(names, *patterns):
    """The names matching any of the glob `patterns`, sorted, each once."""
    return sorted({name for name in names for p in patterns if fnmatch.fnmatchcase(name, p)})


def groups(names):
    """The groups of sources that the option sets take, from the corpus's names."""
    variety = pick(names, *VARIETY)
    return {
        # Every picture and every refusal: each decoder's every path, through the two main writers.
        "all": [n for n in sorted(names) if not n.startswith(("bench-", "conv-"))],
        # A source of each kind of picture, and a few refusals: for every step and writer.
        "variety": variety,
        "variety+long": sorted(set(variety) | set(pick(names, "long-*"))),
        "alpha": pick(names, *ALPHA),
        # For options that place or name the output and do not look at the pixels.
        "few": pick(names, *FEW),
        "few+long": sorted(set(pick(names, *FEW)) | set(pick(names, "long-*"))),
        # The few sources large enough to be worth streaming, and the benchmarks' photo.
        "large": pick(names, "long-*", "bench-big.png"),
        # JPEGs and PNGs whose Exif data gives an orientation, or fails to.
        "exif": pick(names, "exif-*", "seed-exif_*"),
        # What a refused run must leave as it found it.
        "refused": pick(names, "png-bad-*", "jpeg-bad-*", "jpeg-cmyk.jpg", "bmp-bad-*", "other-*", "suite-b-*",
                        "long-bad-*"),
    }


VARIETY = [
    "seed-pal1.bmp", "seed-pal2.bmp", "seed-pal4_short.bmp", "seed-pal8_topdown.bmp", "seed-rle8.bmp", "seed-rle4.bmp",
    "seed-os2_12.bmp", "seed-rgb555.bmp", "seed-argb4444_v4.bmp", "seed-rgb10a2_v5.bmp", "seed-rle24_os2.bmp",
    "seed-huffman_os2.bmp", "seed-png_inside.bmp", "seed-alphabitfields.bmp",
    "bmp-24-h40.bmp", "bmp-24-h124-gap.bmp", "bmp-24-topdown.bmp", "bmp-32-rgb-h124.bmp", "bmp-32-bitfields.bmp",
    "bmp-32-alpha-v4.bmp", "bmp-32-alpha-v5-topdown.bmp", "bmp-16-565.bmp", "bmp-w1.bmp", "bmp-w5.bmp",
    "magick-w3-h124-topdown.bmp", "magick-w6-h108.bmp", "magick-bits8.bmp",
    "suite-g-pal8.bmp", "suite-g-rgb32bf.bmp", "suite-g-pal4rle.bmp", "suite-q-rgba32-1.bmp", "suite-q-rgba16-4444.bmp",
    "suite-q-rgb24jpeg.bmp", "suite-q-rgb24png.bmp",
    "png-ct0-1.png", "png-ct0-4-adam7.png", "png-ct0-8-trns.png", "png-ct0-16-trns-adam7.png", "png-ct2-8.png",
    "png-ct2-8-trns.png", "png-ct2-16-adam7.png", "png-ct3-2-adam7.png", "png-ct3-4.png", "png-ct3-8-trns.png",
    "png-ct4-8.png", "png-ct4-16-adam7.png", "png-ct6-8.png", "png-ct6-8-adam7.png", "png-ct6-16.png",
    "png-photo.png", "png-one-pixel.png", "png-one-column.png", "flat-*",
    "jpeg-baseline-420.jpg", "jpeg-baseline-422.jpg", "jpeg-baseline-444.jpg", "jpeg-progressive.jpg", "jpeg-grey.jpg",
    "jpeg-17x9-420.jpg", "jpeg-one-pixel.jpg", "jpeg-restart-rows.jpg", "jpeg-rgb.jpg",
    "png-bad-rgb-cut.png", "png-bad-rgba-crc.png", "jpeg-bad-cut.jpg", "jpeg-cmyk.jpg", "bmp-bad-zero-width.bmp",
    "other-notes.txt",
]

ALPHA = [
    "png-ct4-*", "png-ct6-*", "png-ct0-*-trns*", "png-ct2-*-trns*", "png-ct3-*-trns*", "png-one-column.png",
    "bmp-32-alpha-*", "seed-argb4444_v4.bmp", "seed-rgb10a2_v5.bmp", "seed-alphabitfields.bmp", "suite-q-rgba*",
    "long-rgba.png", "long-32-alpha.bmp", "bench-icon007.png",
    # Opaque ones, whose alpha is all 255.
    "png-ct2-8.png", "bmp-24-h40.bmp", "jpeg-baseline-420.jpg", "png-bad-rgba-cut.png",
]

FEW = ["bmp-24-h40.bmp", "png-ct6-8.png", "jpeg-baseline-444.jpg", "png-bad-rgb-crc.png", "bench-icon007.png"]


# ---- bmp565-export, one source a case ---------------------------------------------

# (set, options, group, output): the set's options over each source of the group, written to output.
SINGLE_SETS = [
    # The formats, each byte order and row order.
    ("c", ["--format=c"], "all", "out.h"),
    ("raw", ["--format=raw"], "all", "out.raw"),
    ("bmp", ["--format=bmp"], "variety+long", "out.bmp"),
    ("lvgl9", ["--format=lvgl"], "variety+long", "out.c"),
    ("lvgl8", ["--format=lvgl", "--lvgl=8"], "variety+long", "out.c"),
    ("c-big", ["--byte-order=big"], "variety+long", "out.h"),
    ("raw-big-bottom-up", ["--format=raw", "--byte-order=big", "--rows=bottom-up"], "variety+long", "out.raw"),
    ("c-bottom-up", ["--rows=bottom-up"], "variety", "out.h"),
    ("bmp-bottom-up", ["--format=bmp", "--rows=bottom-up"], "variety", "out.bmp"),
    ("lvgl9-big", ["--format=lvgl", "--byte-order=big"], "few", "out.c"),
    ("lvgl8-big", ["--format=lvgl", "--lvgl=8", "--byte-order=big"], "few", "out.c"),
    # The format from the output's name.
    ("named-h", [], "few", "out.h"),
    ("named-bin", [], "few", "out.bin"),
    ("named-raw", [], "few", "Out.RAW"),
    ("named-bmp", [], "few", "OUT.BMP"),
    ("named-bare", [], "few", "picture"),
    ("named-odd", [], "few", "9-lives.dat"),
    # The picture steps.
    ("rotate90-raw", ["--format=raw", "--rotate=90"], "variety+long", "out.raw"),
    ("rotate180-c", ["--rotate=180"], "variety", "out.h"),
    ("rotate270-bmp", ["--format=bmp", "--rotate=270"], "variety+long", "out.bmp"),
    ("flip-horizontal-raw", ["--format=raw", "--flip=horizontal"], "variety+long", "out.raw"),
    ("flip-vertical-lvgl", ["--format=lvgl", "--flip=vertical"], "variety", "out.c"),
    ("rotate90-flip-vertical-bmp-bottom-up", ["--format=bmp", "--rotate=90", "--flip=vertical", "--rows=bottom-up"],
     "few+long", "out.bmp"),
    ("background-raw", ["--format=raw", "--background=20A0FF"], "alpha", "out.raw"),
    ("background-bmp", ["--format=bmp", "--background=#fFfFfF"], "alpha", "out.bmp"),
    ("alpha-plane-c", ["--alpha=plane"], "alpha", "out.h"),
    ("alpha-interleaved-raw", ["--format=raw", "--alpha=interleaved"], "alpha", "out.raw"),
    ("alpha-plane-raw-big-bottom-up", ["--format=raw", "--alpha=plane", "--byte-order=big", "--rows=bottom-up"],
     "alpha", "out.raw"),
    ("alpha-interleaved-c-rotate90", ["--alpha=interleaved", "--rotate=90"], "alpha", "out.h"),
    ("alpha-plane-lvgl9", ["--format=lvgl", "--alpha=plane"], "alpha", "out.c"),
    ("alpha-interleaved-lvgl8", ["--format=lvgl", "--lvgl=8", "--alpha=interleaved"], "alpha", "out.c"),
    ("alpha-plane-lvgl8-big", ["--format=lvgl", "--lvgl=8", "--alpha=plane", "--byte-order=big"], "few", "out.c"),
    ("quantize-truncate-c", ["--quantize=truncate"], "few", "out.h"),
    ("quantize-round-raw", ["--format=raw", "--quantize=round"], "variety+long", "out.raw"),
    ("quantize-ordered-raw", ["--format=raw", "--quantize=ordered"], "variety+long", "out.raw"),
    ("quantize-diffusion-raw", ["--format=raw", "--quantize=diffusion"], "variety+long", "out.raw"),
    ("quantize-ordered-alpha-plane-lvgl9", ["--format=lvgl", "--quantize=ordered", "--alpha=plane"], "alpha", "out.c"),
    ("every-step-raw", ["--format=raw", "--rotate=270", "--flip=horizontal", "--background=102030",
                        "--quantize=diffusion", "--rows=bottom-up", "--byte-order=big"], "variety", "out.raw"),
    ("large-steps-c", ["--rotate=90", "--quantize=diffusion"], "large", "out.h"),
    ("orientation-stored-raw", ["--format=raw", "--orientation=stored"], "exif", "out.raw"),
    ("orientation-steps-c", ["--rotate=90", "--flip=horizontal"], "exif", "out.h"),
    ("orientation-stdout-raw", ["--format=raw"], "exif", "-"),
    # The crop and the tiles are of the picture as shown: 6 x 13 where it is turned across, 13 x 6 otherwise.
    ("orientation-crop-raw", ["--format=raw", "--crop=0,0,6,7"], "exif", "out.raw"),
    ("orientation-crop-tiles-c", ["--crop=1,0,4,6", "--tiles=2x3", "--rotate=90"], "exif", "out.h"),
    # The size and alpha steps.
    ("crop-raw", ["--format=raw", "--crop=1,0,2,1"], "variety", "out.raw"),
    ("crop-rotate90-c", ["--crop=0,1,3,2", "--rotate=90"], "few", "out.h"),
    ("resize-raw", ["--format=raw", "--resize=7x5"], "variety+long", "out.raw"),
    ("resize-kept-width-c", ["--resize=9x"], "variety", "out.h"),
    ("resize-kept-height-bmp", ["--format=bmp", "--resize=x40"], "few", "out.bmp"),
    ("resize-srgb-catmull-rom-raw", ["--format=raw", "--resize=x9", "--resize-space=srgb", "--filter=catmull-rom"],
     "variety", "out.raw"),
    ("resize-triangle-alpha-plane-c", ["--alpha=plane", "--resize=13x11", "--filter=triangle"], "alpha", "out.h"),
    ("resize-mitchell-big-c", ["--byte-order=big", "--resize=3x3", "--filter=mitchell"], "few", "out.h"),
    ("fit-rotate90-raw", ["--format=raw", "--rotate=90", "--fit=6x8"], "variety", "out.raw"),
    ("fit-cubic-bspline-lvgl9", ["--format=lvgl", "--fit=12x12", "--filter=cubic-bspline"], "few", "out.c"),
    ("fill-box-bmp", ["--format=bmp", "--fill=5x5", "--filter=box"], "variety", "out.bmp"),
    ("fill-srgb-rle-c", ["--compress=rle", "--fill=16x4", "--resize-space=srgb"], "few", "out.h"),
    ("large-fit-c", ["--fit=64x64"], "large", "out.h"),
    ("alpha-bleed-c", ["--alpha-bleed"], "alpha", "out.h"),
    ("alpha-bleed-raw-alpha-plane", ["--format=raw", "--alpha=plane", "--alpha-bleed"], "alpha", "out.raw"),
    ("premultiply-raw-alpha-interleaved", ["--format=raw", "--alpha=interleaved", "--premultiply"], "alpha",
     "out.raw"),
    ("premultiply-bleed-fit-lvgl9", ["--format=lvgl", "--alpha=plane", "--premultiply", "--alpha-bleed",
                                     "--fit=8x8"], "alpha", "out.c"),
    ("tiles-c", ["--tiles=2x2"], "few", "out.h"),
    ("tiles-raw-one-pixel", ["--format=raw", "--tiles=1x1", "--crop=0,0,3,2"], "variety", "out.raw"),
    ("crop-tiles-rotate-lvgl8", ["--format=lvgl", "--lvgl=8", "--crop=0,0,4,2", "--tiles=2x2", "--rotate=90"], "few",
     "out.c"),
    # The colour formats.
    ("l8-c", ["--color-format=l8"], "variety", "out.h"),
    ("l8-bmp", ["--format=bmp", "--color-format=l8"], "variety", "out.bmp"),
    ("l8-raw-keyed-ordered", ["--format=raw", "--color-format=l8", "--chroma-key=808080", "--quantize=ordered"], "alpha",
     "out.raw"),
    ("rgb565-c-bgr-keyed", ["--channel-order=bgr", "--chroma-key=ff00ff"], "alpha", "out.h"),
    ("rgb565-raw-keyed-big", ["--format=raw", "--chroma-key=000000", "--byte-order=big"], "alpha", "out.raw"),
    ("rgb332-c", ["--color-format=rgb332"], "variety", "out.h"),
    ("rgb332-raw-bgr-ordered", ["--format=raw", "--color-format=rgb332", "--channel-order=bgr", "--quantize=ordered"],
     "variety", "out.raw"),
    ("rgb666-raw-keyed", ["--format=raw", "--color-format=rgb666", "--chroma-key=102030"], "alpha", "out.raw"),
    ("rgb666-c-bgr-diffusion", ["--color-format=rgb666", "--channel-order=bgr", "--quantize=diffusion"], "few",
     "out.h"),
    ("rgb888-bmp", ["--format=bmp", "--color-format=rgb888"], "variety", "out.bmp"),
    ("rgb888-c-big-bgr", ["--color-format=rgb888", "--byte-order=big", "--channel-order=bgr"], "few", "out.h"),
    ("xrgb8888-bmp-bottom-up", ["--format=bmp", "--color-format=xrgb8888", "--rows=bottom-up"], "variety", "out.bmp"),
    ("xrgb8888-c-big-keyed", ["--color-format=xrgb8888", "--byte-order=big", "--chroma-key=FFFFFF"], "alpha", "out.h"),
    ("argb8888-bmp", ["--format=bmp", "--color-format=argb8888"], "alpha", "out.bmp"),
    ("argb8888-c-big-bgr-luma", ["--color-format=argb8888", "--byte-order=big", "--channel-order=bgr",
                                 "--alpha-from=luma"], "few", "out.h"),
    ("al88-c", ["--color-format=al88"], "alpha", "out.h"),
    ("al88-raw-luma", ["--format=raw", "--color-format=al88", "--alpha-from=luma"], "few", "out.raw"),
    ("a8-c", ["--color-format=a8"], "variety", "out.h"),
    ("a8-raw-luma-diffusion", ["--format=raw", "--color-format=a8", "--alpha-from=luma", "--quantize=diffusion"],
     "few", "out.raw"),
    ("a4-raw-lsb-ordered", ["--format=raw", "--color-format=a4", "--bit-order=lsb", "--quantize=ordered"], "alpha",
     "out.raw"),
    ("a2-c-round", ["--color-format=a2", "--quantize=round"], "alpha", "out.h"),
    ("a4-raw-fit-rotate90", ["--format=raw", "--color-format=a4", "--fit=8x8", "--rotate=90"], "alpha", "out.raw"),
    ("a1-c-progmem-luma", ["--color-format=a1", "--progmem", "--alpha-from=luma"], "few", "out.h"),
    ("mono-c", ["--color-format=mono"], "variety", "out.h"),
    ("mono-bmp", ["--format=bmp", "--color-format=mono"], "variety", "out.bmp"),
    ("mono-raw-pages-invert", ["--format=raw", "--color-format=mono", "--mono-layout=pages", "--invert"], "variety",
     "out.raw"),
    ("mono-raw-lsb-threshold", ["--format=raw", "--color-format=mono", "--bit-order=lsb", "--threshold=90"], "few",
     "out.raw"),
    ("mono-raw-diffusion", ["--format=raw", "--color-format=mono", "--quantize=diffusion"], "variety+long", "out.raw"),
    ("mono-c-pages-rotate90-ordered", ["--color-format=mono", "--mono-layout=pages", "--rotate=90",
                                       "--quantize=ordered"], "large", "out.h"),
    ("l8-lvgl", ["--format=lvgl", "--color-format=l8"], "variety", "out.c"),
    ("argb8888-lvgl-aligned", ["--format=lvgl", "--color-format=argb8888", "--align=64"], "alpha", "out.c"),
    ("a1-lvgl-luma", ["--format=lvgl", "--color-format=a1", "--alpha-from=luma"], "few", "out.c"),
    ("a4-lvgl-ordered", ["--format=lvgl", "--color-format=a4", "--quantize=ordered"], "alpha", "out.c"),
    ("a8-lvgl8", ["--format=lvgl", "--lvgl=8", "--color-format=a8"], "alpha", "out.c"),
    ("a2-lvgl8-luma", ["--format=lvgl", "--lvgl=8", "--color-format=a2", "--alpha-from=luma"], "few", "out.c"),
    ("rgb332-lvgl8-diffusion", ["--format=lvgl", "--lvgl=8", "--color-format=rgb332", "--quantize=diffusion"],
     "variety", "out.c"),
    ("argb8888-lvgl8", ["--format=lvgl", "--lvgl=8", "--color-format=argb8888"], "alpha", "out.c"),
    ("rgb332-lvgl8-alpha", ["--format=lvgl", "--lvgl=8", "--color-format=rgb332", "--alpha=interleaved"], "alpha",
     "out.c"),
    ("xrgb8888-lvgl8-key", ["--format=lvgl", "--lvgl=8", "--color-format=xrgb8888", "--chroma-key=00FF00"], "alpha",
     "out.c"),
    ("rgb565-lvgl8-key-big", ["--format=lvgl", "--lvgl=8", "--chroma-key=FF00FF", "--byte-order=big"], "alpha",
     "out.c"),
    # Coded rows.
    ("rle-c", ["--compress=rle"], "variety+long", "out.h"),
    ("rle-raw", ["--format=raw", "--compress=rle"], "variety+long", "out.raw"),
    ("rle-raw-alpha-plane", ["--format=raw", "--compress=rle", "--alpha=plane"], "alpha", "out.raw"),
    ("rle-c-alpha-interleaved-big", ["--compress=rle", "--alpha=interleaved", "--byte-order=big"], "alpha", "out.h"),
    ("rle-raw-bottom-up-steps", ["--format=raw", "--compress=rle", "--rows=bottom-up", "--rotate=180",
                                 "--quantize=ordered"], "few+long", "out.raw"),
    ("rle-c-row-index", ["--compress=rle", "--row-index=4", "--alpha=plane"], "alpha", "out.h"),
    ("stdout-rle-c", ["--compress=rle", "--alpha=interleaved"], "few+long", "-"),
    # Where the array goes, and its name.
    ("align-c", ["--align=64"], "few", "out.h"),
    ("align-1-c", ["--align=1"], "few", "out.h"),
    ("align-lvgl", ["--format=lvgl", "--align=4096"], "few", "out.c"),
    ("section-c", ["--section=.ext_flash"], "few", "out.h"),
    ("section-lvgl", ["--format=lvgl", "--section=.sdram$1,a-b"], "few", "out.c"),
    ("progmem-c", ["--progmem"], "few", "out.h"),
    ("progmem-rle-c", ["--progmem", "--compress=rle"], "few", "out.h"),
    ("linkage-extern-c", ["--linkage=extern"], "few", "out.h"),
    ("linkage-static-c", ["--linkage=static", "--align=16", "--section=.pictures"], "few", "out.h"),
    ("linkage-extern-rle-alpha-c", ["--linkage=extern", "--compress=rle", "--alpha=plane"], "few", "out.h"),
    ("name-c", ["--name=logo"], "few", "out.h"),
    ("name-lvgl", ["--format=lvgl", "--name=splash_9"], "few", "out.c"),
    ("named-from-output-c", [], "few", "My Picture-1.h"),
    ("named-keyword-c", [], "few", "int.h"),
    # Standard output, and SOURCE alone.
    ("stdout-c", ["--format=c"], "variety", "-"),
    ("stdout-raw", ["--format=raw"], "variety+long", "-"),
    ("stdout-bmp", ["--format=bmp"], "few", "-"),
    ("stdout-lvgl-alpha", ["--format=lvgl", "--alpha=plane"], "few", "-"),
    ("stdout-rle-raw", ["--format=raw", "--compress=rle"], "few", "-"),
    ("source-alone", [], "few", None),
]


def single_cases(group_names):
    cases = []
    for name, options, group, output in SINGLE_SETS:
        for source in group_names[group]:
            operands = [source] if output is None else [source, output]
            cases.append(Case("%s/%s" % (name, source), EXPORT, tuple(options + operands), ((source, source),)))
    return cases


def refusal_cases(group_names):
    """A refused source leaves an earlier output as it was."""
    earlier = ("out.h", "other-earlier-output.txt")
    return [Case("keeps-output/%s" % source, EXPORT, (source, "out.h"), ((source, source), earlier))
            for source in group_names["refused"]]


def standard_input_cases(names):
    """SOURCE - : the source read from standard input, refused ones too."""
    sources = pick(names, *FEW, "png-ct3-8-trns.png", "seed-rle8.bmp", "jpeg-progressive.jpg", "long-rgb.png",
                   "bmp-bad-offset-beyond.bmp", "other-empty")
    sets = [("stdin-c", ["-", "out.h"]), ("stdin-raw-stdout", ["--format=raw", "-", "-"]),
            ("stdin-lvgl-stdout", ["--format=lvgl", "-"])]
    return [Case("%s/%s" % (name, source), EXPORT, tuple(args), stdin=source)
            for name, args in sets for source in sources]


# ---- bmp565-export, many sources in one output -------------------------------------

def table_groups(names):
    """{group: [(path in the folder, corpus name)]}: sources for one table each."""
    mixed = pick(names, "bmp-24-h40.bmp", "png-ct2-8.png", "jpeg-baseline-420.jpg", "bmp-32-alpha-v4.bmp",
                 "png-ct6-8.png", "magick-w3-h124.bmp", "seed-rle4.bmp", "png-one-pixel.png", "flat-screen.bmp",
                 "flat-wide-runs.png")
    alpha = pick(names, "png-ct6-8.png", "png-ct4-16.png", "png-ct3-8-trns.png", "bmp-32-alpha-v4.bmp",
                 "png-ct2-8.png", "bench-icon007.png")
    # Sources that hold alpha, as the formats of alpha alone take them.
    masks = [n for n in alpha if n != "png-ct2-8.png"]
    bad = mixed[:2] + pick(names, "png-bad-rgb-crc.png") + mixed[2:]
    icons = pick(names, "bench-icon*.png")
    same = pick(names, "png-ct2-8.png")
    found = {
        "mixed": [(n, n) for n in mixed],
        "alpha": [(n, n) for n in alpha],
        "masks": [(n, n) for n in masks],
        "one": [(n, n) for n in mixed[:1]],
        "bad-one": [(n, n) for n in bad],
        "long": [(n, n) for n in pick(names, "long-rgb.png", "long-24.bmp", "long-420.jpg")],
        "icons": [(n, n) for n in icons],
        # Two sources of one name in two folders, and names that are no identifier.
        "same-names": [("a/icon.png", n) for n in same] + [("b/icon.png", n) for n in same] +
                      [("9 x.png", n) for n in same] + [("int.png", n) for n in same],
    }
    return {group: sources for group, sources in found.items() if sources}


# (set, options, groups, output)
TABLE_SETS = [
    ("table-c", ["--table"], ("mixed", "one", "bad-one", "same-names", "long"), "out.h"),
    ("table-raw", ["--table", "--format=raw"], ("mixed", "one", "bad-one", "long", "icons"), "out.raw"),
    ("table-lvgl9", ["--table", "--format=lvgl"], ("mixed", "one", "same-names"), "out.c"),
    ("table-lvgl8", ["--table", "--format=lvgl", "--lvgl=8"], ("mixed",), "out.c"),
    ("table-implicit-c", [], ("mixed",), "out.h"),
    ("table-raw-align64", ["--format=raw", "--align=64"], ("mixed",), "out.raw"),
    ("table-c-alpha-plane", ["--alpha=plane"], ("alpha",), "out.h"),
    ("table-raw-alpha-interleaved", ["--format=raw", "--alpha=interleaved"], ("alpha",), "out.raw"),
    ("table-lvgl9-alpha-plane", ["--format=lvgl", "--alpha=plane"], ("alpha",), "out.c"),
    ("table-c-big-bottom-up", ["--byte-order=big", "--rows=bottom-up"], ("mixed",), "out.h"),
    ("table-c-rle", ["--compress=rle"], ("mixed", "one"), "out.h"),
    ("table-raw-rle", ["--format=raw", "--compress=rle"], ("mixed", "long"), "out.raw"),
    ("table-raw-rle-alpha-plane", ["--format=raw", "--compress=rle", "--alpha=plane"], ("alpha",), "out.raw"),
    ("table-c-steps", ["--rotate=90", "--flip=horizontal", "--quantize=ordered"], ("mixed",), "out.h"),
    ("table-c-placed", ["--linkage=extern", "--section=.pictures", "--align=8", "--name=pictures"], ("mixed",),
     "out.h"),
    ("table-c-stdout", [], ("mixed",), "-"),
    ("table-raw-stdout", ["--format=raw", "--table"], ("one",), "-"),
    ("table-c-note", ["--table"], ("alpha", "icons"), "out.h"),
    ("table-c-fit", ["--fit=8x8"], ("mixed", "alpha"), "out.h"),
    ("table-raw-crop-tiles", ["--format=raw", "--crop=0,0,2,2", "--tiles=1x1"], ("mixed", "alpha"), "out.raw"),
    ("table-c-tiles-names", ["--tiles=1x1", "--crop=0,0,2,1"], ("same-names", "alpha"), "out.h"),
    ("table-stdout-tiles", ["--tiles=1x1", "--crop=0,0,1,2"], ("one",), "-"),
    ("table-raw-rle-row-index", ["--format=raw", "--compress=rle", "--row-index=4", "--alpha=plane"],
     ("alpha", "long"), "out.raw"),
    ("table-c-rle-row-index", ["--compress=rle", "--row-index=3", "--linkage=extern"], ("mixed",), "out.h"),
    ("table-raw-rle-stdout", ["--format=raw", "--compress=rle", "--row-index=2"], ("mixed",), "-"),
    ("table-c-a4", ["--color-format=a4"], ("alpha", "masks"), "out.h"),
    ("table-c-xrgb8888-extern", ["--color-format=xrgb8888", "--linkage=extern"], ("mixed",), "out.h"),
    ("table-c-mono-bottom-up", ["--color-format=mono", "--rows=bottom-up"], ("mixed", "icons"), "out.h"),
    ("table-lvgl9-l8", ["--format=lvgl", "--color-format=l8"], ("mixed",), "out.c"),
    ("table-lvgl9-argb8888-tiles", ["--format=lvgl", "--color-format=argb8888", "--tiles=1x1", "--crop=0,0,2,1"],
     ("alpha",), "out.c"),
    ("table-lvgl8-a4", ["--format=lvgl", "--lvgl=8", "--color-format=a4"], ("masks",), "out.c"),
    ("table-lvgl8-rgb332-alpha", ["--format=lvgl", "--lvgl=8", "--color-format=rgb332", "--alpha=interleaved"],
     ("alpha",), "out.c"),
    ("table-raw-l8", ["--format=raw", "--color-format=l8"], ("mixed", "icons"), "out.raw"),
    ("table-raw-rgb888-big", ["--format=raw", "--color-format=rgb888", "--byte-order=big"], ("mixed",), "out.raw"),
    ("table-raw-a1-crop-tiles", ["--format=raw", "--color-format=a1", "--crop=0,0,2,2", "--tiles=1x1"], ("masks",),
     "out.raw"),
    ("table-c-al88-tiles", ["--color-format=al88", "--tiles=1x1", "--crop=0,0,2,1"], ("alpha",), "out.h"),
]


def table_cases(names):
    found = table_groups(names)
    cases = []
    for name, options, wanted, output in TABLE_SETS:
        for group in (g for g in wanted if g in found):
            sources = found[group]
            paths = [path for path, _ in sources]
            cases.append(Case("%s/%s" % (name, group), EXPORT, tuple(options + paths + [output]), tuple(sources)))
    return cases


# ---- usage errors and refused combinations ------------------------------------------

# (name, arguments); each runs in a folder holding in.png and an earlier out.h.
USAGE_CASES = [
    ("nothing", []),
    ("options-alone", ["--rows=top-down"]),
    ("help", ["--help"]), ("help-short", ["-h"]), ("help-prefix", ["--he"]),
    ("help-and-more", ["in.png", "-h", "--bogus"]),
    ("help-value", ["--help=yes", "in.png"]), ("version", ["--version"]), ("version-and-more", ["--version", "in.png"]),
    ("unknown-long", ["--bogus", "in.png", "out.h"]), ("unknown-short", ["-x", "in.png", "out.h"]),
    ("ambiguous-prefix", ["--al=4", "in.png", "out.h"]),
    ("prefixes", ["--form=raw", "--byte=big", "--row", "bottom-up", "in.png", "o"]),
    ("options-after-operands", ["in.png", "o", "--format", "raw", "--rows", "bottom-up"]),
    ("last-one-wins", ["--format=c", "--rows=bottom-up", "in.png", "--format=raw", "--rows=top-down", "o"]),
    ("double-dash", ["--format=raw", "--", "in.png", "--out"]),
    ("missing-value", ["in.png", "out.h", "--format"]),
    ("bad-format", ["--format=png", "in.png", "out.h"]), ("bad-lvgl", ["--format=lvgl", "--lvgl=7", "in.png", "o.c"]),
    ("bad-byte-order", ["--byte-order=middle", "in.png", "out.h"]), ("bad-rows", ["--rows", "sideways", "in.png"]),
    ("bad-rotate", ["--rotate=45", "in.png", "out.h"]), ("bad-rotate-0", ["--rotate=0", "in.png", "out.h"]),
    ("bad-flip", ["--flip=diagonal", "in.png", "out.h"]),
    ("bad-background-short", ["--background=12345", "in.png", "out.h"]),
    ("bad-background-digits", ["--background=#GG0000", "in.png", "out.h"]),
    ("bad-alpha", ["--alpha=both", "in.png", "out.h"]), ("bad-quantize", ["--quantize=fancy", "in.png", "out.h"]),
    ("bad-compress", ["--compress=lz4", "in.png", "out.h"]), ("bad-linkage", ["--linkage=weak", "in.png", "out.h"]),
    ("bad-align-3", ["--align=3", "in.png", "out.h"]), ("bad-align-8192", ["--align=8192", "in.png", "out.h"]),
    ("bad-align-hex", ["--align=0x10", "in.png", "out.h"]), ("bad-align-empty", ["--align=", "in.png", "out.h"]),
    ("bad-section-space", ["--section=.ext flash", "in.png", "out.h"]),
    ("bad-section-quote", ["--section=a\"b", "in.png", "out.h"]),
    ("flag-value", ["--progmem=yes", "in.png", "out.h"]), ("table-value", ["--table=1", "in.png", "out.h"]),
    ("name-digit", ["--name=1abc", "in.png", "out.h"]), ("name-dash", ["--name=a-b", "in.png", "out.h"]),
    ("name-empty", ["--name=", "in.png", "out.h"]), ("name-keyword", ["--name=int", "in.png", "out.h"]),
    ("name-keyword-cxx", ["--name=bitor", "in.png", "out.h"]), ("name-taken", ["--name=uint16_t", "in.png", "out.h"]),
    ("name-taken-stdout", ["--name=stdout", "in.png", "out.h"]),
    ("name-reserved", ["--name=__LINE__", "in.png", "out.h"]),
    ("name-reserved-tail", ["--name=logo_", "in.png", "out.h"]),
    ("lvgl-without-format", ["--lvgl=8", "in.png", "out.h"]),
    ("lvgl-progmem", ["--format=lvgl", "--progmem", "in.png", "o.c"]),
    ("lvgl-linkage", ["--format=lvgl", "--linkage=static", "in.png", "o.c"]),
    ("lvgl-bottom-up", ["--format=lvgl", "--rows=bottom-up", "in.png", "o.c"]),
    ("lvgl-compress", ["--format=lvgl", "--compress=rle", "in.png", "o.c"]),
    ("lvgl9-alpha-interleaved", ["--format=lvgl", "--alpha=interleaved", "in.png", "o.c"]),
    ("lvgl9-alpha-plane-big", ["--format=lvgl", "--alpha=plane", "--byte-order=big", "in.png", "o.c"]),
    ("bmp-table", ["--format=bmp", "--table", "in.png", "o.bmp"]), ("bmp-many", ["in.png", "in.png", "o.bmp"]),
    ("bmp-compress", ["--compress=rle", "in.png", "o.bmp"]), ("bmp-big", ["--byte-order=big", "in.png", "o.bmp"]),
    ("bmp-alpha", ["--format=bmp", "--alpha=plane", "in.png", "o"]),
    ("raw-name", ["--name=logo", "--format=raw", "in.png", "out.h"]), ("bin-name", ["--name=logo", "in.png", "o.bin"]),
    ("raw-align", ["--align=4", "in.png", "o.bin"]), ("raw-table-align", ["--table", "--align=16", "in.png", "o.raw"]),
    ("raw-table-name", ["--table", "--name=x", "in.png", "o.raw"]),
    ("raw-section", ["--section=.pictures", "--format=raw", "in.png", "out.h"]),
    ("bmp-progmem", ["--progmem", "in.png", "o.bmp"]), ("raw-linkage", ["--linkage=extern", "in.png", "o.raw"]),
    ("progmem-section", ["--progmem", "--section=.pictures", "in.png", "out.h"]),
    ("alpha-background", ["--alpha=plane", "--background=000000", "in.png", "out.h"]),
    ("colour-bad", ["--color-format=rgb555", "in.png", "out.h"]),
    ("colour-bad-threshold", ["--color-format=mono", "--threshold=256", "in.png", "out.h"]),
    ("colour-table", ["--color-format=l8", "in.png", "in.png", "out.h"]),
    ("colour-lvgl8", ["--format=lvgl", "--lvgl=8", "--color-format=a8", "in.png", "o.c"]),
    ("colour-lvgl8-rgb888", ["--format=lvgl", "--lvgl=8", "--color-format=rgb888", "in.png", "o.c"]),
    ("colour-lvgl8-l8", ["--format=lvgl", "--lvgl=8", "--color-format=l8", "in.png", "o.c"]),
    ("colour-lvgl8-al88", ["--format=lvgl", "--lvgl=8", "--color-format=al88", "in.png", "o.c"]),
    ("colour-lvgl8-big", ["--format=lvgl", "--lvgl=8", "--color-format=argb8888", "--byte-order=big", "in.png",
                          "o.c"]),
    ("colour-lvgl-mono", ["--format=lvgl", "--color-format=mono", "in.png", "o.c"]),
    ("colour-lvgl-rgb332", ["--format=lvgl", "--color-format=rgb332", "in.png", "o.c"]),
    ("colour-lvgl-big", ["--format=lvgl", "--color-format=rgb888", "--byte-order=big", "in.png", "o.c"]),
    ("colour-compress", ["--color-format=mono", "--compress=rle", "in.png", "out.h"]),
    ("colour-bit-order-l8", ["--color-format=l8", "--bit-order=lsb", "in.png", "out.h"]),
    ("colour-bmp-a8", ["--color-format=a8", "in.png", "o.bmp"]),
    ("colour-pages-bottom-up", ["--color-format=mono", "--mono-layout=pages", "--rows=bottom-up", "in.png", "o"]),
    ("colour-key-alpha-format", ["--color-format=argb8888", "--chroma-key=000000", "in.png", "out.h"]),
    ("colour-a8-of-opaque", ["--color-format=a8", "in.png", "out.h"]),
    ("no-such-source", ["missing.png", "out.h"]), ("source-folder", [".", "out.h"]),
    ("output-folder", ["in.png", "."]), ("output-missing-folder", ["in.png", "no/such/out.h"]),
    ("output-is-source", ["in.png", "in.png"]), ("output-is-source-in-table", ["in.png", "out.h", "out.h"]),
    ("bad-crop-zero", ["--crop=0,0,0,1", "in.png", "out.h"]), ("bad-crop-three", ["--crop=1,2,3", "in.png", "out.h"]),
    ("bad-crop-beyond", ["--crop=268435457,0,1,1", "in.png", "out.h"]),
    ("crop-outside", ["--crop=0,0,100000,1", "in.png", "out.h"]),
    ("bad-resize-zero", ["--resize=0x4", "in.png", "out.h"]), ("bad-resize-x", ["--resize=x", "in.png", "out.h"]),
    ("bad-resize-big", ["--resize=16385x", "in.png", "out.h"]), ("bad-fit-kept", ["--fit=4x", "in.png", "out.h"]),
    ("bad-fill-upper", ["--fill=4X4", "in.png", "out.h"]), ("bad-tiles", ["--tiles=0x0", "in.png", "out.h"]),
    ("resize-fit", ["--resize=4x4", "--fit=4x4", "in.png", "out.h"]),
    ("fit-fill", ["--fill=4x4", "--fit=4x4", "in.png", "out.h"]),
    ("filter-alone", ["--filter=box", "in.png", "out.h"]), ("bad-filter", ["--filter=lanczos", "in.png", "out.h"]),
    ("resize-space-alone", ["--resize-space=srgb", "in.png", "out.h"]),
    ("bad-resize-space", ["--resize-space=rgb", "--fit=2x2", "in.png", "out.h"]),
    ("premultiply-no-alpha", ["--premultiply", "in.png", "out.h"]),
    ("premultiply-bmp", ["--premultiply", "in.png", "o.bmp"]), ("tiles-bmp", ["--tiles=1x1", "in.png", "o.bmp"]),
    ("tiles-not-whole", ["--tiles=1000x1", "in.png", "out.h"]),
    ("resize-beyond", ["--resize=16384x", "--crop=0,0,1,16", "in.png", "out.h"]),
    ("alpha-bleed-value", ["--alpha-bleed=1", "in.png", "out.h"]),
    ("ambiguous-fi", ["--fi=4x4", "in.png", "out.h"]),
    ("output-is-source-renamed", ["in.png", "in.png", "in.png"]),
    ("standard-input-twice", ["-", "-", "o.bin"]), ("empty-source", ["", "out.h"]), ("empty-output", ["in.png", ""]),
    ("row-index-uncoded", ["--row-index=4", "in.png", "in.png", "o.bin"]),
    ("row-index-single-raw", ["--compress=rle", "--row-index=4", "in.png", "o.bin"]),
    ("row-index-zero", ["--compress=rle", "--row-index=0", "in.png", "out.h"]),
    ("row-index-c", ["--compress=rle", "--row-index=5", "in.png", "o.h"]),
]


def usage_cases(names):
    if "png-ct2-8.png" not in names:
        return []
    inputs = (("in.png", "png-ct2-8.png"), ("out.h", "other-earlier-output.txt"))
    return [Case("usage/" + name, EXPORT, tuple(args), inputs) for name, args in USAGE_CASES]


# ---- bmp565 and bmp565-preview -------------------------------------------------------

def converter_cases(names):
    """bmp565 SRC DST over every bitmap and a few other files; bmp565 SRC
    (DST from SRC's name) over each width; the odd operands."""
    sources = pick(names, "*.bmp", "png-ct2-8.png", "jpeg-grey.jpg", "other-notes.txt", "other-empty")
    cases = [Case("convert/" + n, CONVERTER, (n, "dst.bmp"), ((n, n),)) for n in sources]
    defaults = pick(names, "bmp-w*.bmp", "magick-w4-h124-topdown.bmp", "bmp-short.bmp", "other-32-bit-bitmap.bmp")
    cases += [Case("convert-default/" + n, CONVERTER, (n,), ((n, n),)) for n in defaults]
    if "bmp-w5.bmp" in names:
        w5 = (("a.bmp", "bmp-w5.bmp"),)
        odd = [("same-file", ("a.bmp", "a.bmp")), ("dst-exists", ("a.bmp", "b.bmp")), ("no-such-source", ("x.bmp",)),
               ("three-operands", ("a.bmp", "b.bmp", "c.bmp")), ("dst-missing-folder", ("a.bmp", "no/b.bmp")),
               ("dst-folder", ("a.bmp", ".")), ("source-folder", (".", "b.bmp")), ("option", ("--help",)),
               ("no-extension", ("a", "b"))]
        laid = {"dst-exists": w5 + (("b.bmp", "other-earlier-output.txt"),), "no-extension": (("a", "bmp-w5.bmp"),)}
        cases += [Case("convert-odd/" + name, CONVERTER, args, laid.get(name, w5)) for name, args in odd]
    return cases


def directory_cases(names):
    """bmp565 with no operand, in folders of bitmaps it takes and skips."""
    takes = [(n, n) for n in pick(names, "bmp-w*.bmp", "magick-w2-h40.bmp", "bmp-v5.bmp")]
    skips = [(n, n) for n in pick(names, "other-*.bmp", "bmp-short.bmp", "bmp-empty.bmp", "seed-rgb32.bmp")]
    odd_names = [(path, "bmp-w3.bmp") for path in ("UPPER.BMP", "mixed.BmP", "w3_s.bmp", ".bmp", "x.bmp.txt",
                                                 "sub/inner.bmp", "folder.bmp/inner.bmp")]
    folders = {"mixed": takes + skips, "takes-all": takes, "skips-all": skips, "names": odd_names, "empty": []}
    if "bmp-w3.bmp" not in names:
        del folders["names"]
    return [Case("directory/" + name, CONVERTER, (), tuple(inputs)) for name, inputs in folders.items()]


def preview_cases(names):
    """bmp565-preview over converted files and what it refuses, to a file, to
    standard output and from standard input; its usage."""
    sources = pick(names, "conv-*", "bmp-w4.bmp", "png-ct2-8.png", "other-notes.txt")
    cases = [Case("preview/" + n, PREVIEW, (n, "p.bmp"), ((n, n),)) for n in sources]
    cases += [Case("preview-stdout/" + n, PREVIEW, (n, "-"), ((n, n),)) for n in pick(names, "conv-*")]
    cases += [Case("preview-stdin/" + n, PREVIEW, ("-", "p.bmp"), stdin=n) for n in pick(names, "conv-4x3.bmp",
                                                                                     "conv-bad-short.bmp")]
    usage = [("nothing", ()), ("one", ("a.bmp",)), ("three", ("a.bmp", "b.bmp", "c.bmp")), ("help", ("--help",)),
             ("help-short", ("-h",)), ("unknown", ("--bogus", "a.bmp", "b.bmp")), ("version", ("--version",)),
             ("same-file", ("a.bmp", "a.bmp")), ("output-folder", ("a.bmp", "."))]
    inputs = (("a.bmp", "conv-4x3.bmp"),) if "conv-4x3.bmp" in names else ()
    return cases + [Case("preview-usage/" + name, PREVIEW, args, inputs) for name, args in usage]


def all_cases(names):
    """Every case over the corpus `names`, sorted by id; ValueError where two share an id."""
    group_names = groups(names)
    cases = (single_cases(group_names) + refusal_cases(group_names) + standard_input_cases(names) +
             table_cases(names) + usage_cases(names) + converter_cases(names) + directory_cases(names) +
             preview_cases(names))
    twice = sorted(name for name, count in collections.Counter(case.id for case in cases).items() if count > 1)
    if twice:
        raise ValueError("case ids used twice: %s" % twice)
    return sorted(cases, key=lambda case: case.id)
