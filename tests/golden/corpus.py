"""The golden check's corpus: every kind of source that the suites, the
benchmarks and the fuzzers' seeds make, the bitmap test suite's files, PNGs
of every colour type and depth, JPEGs of every kind that libjpeg-turbo
writes, bitmaps of every width, converted files, and damaged ones, written
into one flat folder. The same code writes the same bytes on every run.

Each maker writes the files of one kind, every name starting with the
kind's prefix, and returns notes on what it had to leave out.
"""

import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
for _folder in ("tests/e2e", "tests/corpus", "bench", "fuzz"):
    sys.path.insert(0, str(ROOT / _folder))

from PIL import Image  # noqa: E402

import make_bitmap  # noqa: E402  (bench/)
import make_corpus  # noqa: E402  (tests/corpus/)
import make_pictures  # noqa: E402  (bench/)
import make_seeds  # noqa: E402  (fuzz/)
from bmpfiles import OTHER_PICTURES, expected_output, make_bmp  # noqa: E402
from picturefiles import CHANNELS, chunk, make_bitmap as bitmap_of, make_png, sample_rows  # noqa: E402

# Width and height of the rows-streaming sources: long rows, few of them.
LONG = (4000, 30)
# Chunks that a decoder reads past without applying them.
GAMMA_AND_SRGB = chunk(b"gAMA", struct.pack(">I", 100000)) + chunk(b"sRGB", b"\0")


def write_all(folder, files):
    """Writes {name: bytes} into `folder`."""
    for name, data in files.items():
        (folder / name).write_bytes(data)


def pattern(count, seed):
    """`count` bytes of a pattern that repeats only after 64 KiB."""
    return bytes((seed + 7 * i + 13 * (i >> 8)) & 0xFF for i in range(count))


def rgba_rows(width, height, seed):
    """Rows of (r, g, b, a): a pattern over every level, alpha included."""
    data = pattern(4 * width * height, seed)
    return [[tuple(data[4 * (y * width + x): 4 * (y * width + x) + 4]) for x in range(width)] for y in range(height)]


# ---- the fuzzers' seeds, ImageMagick's bitmaps, the bitmap test suite -------

def seeds(folder):
    """The fuzzers' bitmaps, PNGs, JPEGs, GIFs and WebPs, as fuzz/make_seeds.py makes them."""
    write_all(folder, {"seed-" + name: data for name, data in make_seeds.bitmap_seeds().items()})
    write_all(folder, {"seed-" + name: data for name, data in make_seeds.png_seeds().items()})
    write_all(folder, {"seed-" + name: data for name, data in make_seeds.gif_seeds().items()})
    write_all(folder, {"seed-" + name: data for name, data in make_seeds.webp_seeds().items()})
    for path in sorted((ROOT / "fuzz" / "seeds" / "jpeg").iterdir()):
        (folder / ("seed-" + path.name)).write_bytes(path.read_bytes())
    return []


def magick_bitmaps(folder):
    """ImageMagick's bitmaps of the corpus suite (tests/corpus/make_corpus.py)."""
    # ImageMagick's own binary: a bare "convert" on the PATH may be some other program.
    magick = next(filter(None, map(shutil.which, ("convert-im6.q16", "convert-im6", "magick"))), None)
    if not magick:
        return ["ImageMagick (convert-im6.q16) is not installed: the corpus has no magick-* bitmaps"]
    with tempfile.TemporaryDirectory(dir=folder) as made:
        make_corpus.generate(magick, made)
        for name in sorted(os.listdir(made)):
            os.rename(os.path.join(made, name), folder / ("magick-" + name))
    return []


def bitmap_suite(folder, shared):
    """Every file of the bitmap test suite's g/, q/ and b/, as suite-g-NAME and so on."""
    suite = Path(shared) / "bmpsuite"
    if not (suite / "g").is_dir():
        return ["%s is missing: the corpus has no suite-* files of the bitmap test suite" % suite]
    for sub in ("g", "q", "b"):
        for path in sorted((suite / sub).glob("*.bmp")):
            (folder / ("suite-%s-%s" % (sub, path.name))).write_bytes(path.read_bytes())
    return []


def bench_pictures(folder):
    """The benchmarks' photo of 1920 x 1080 and their 500 icons with alpha (bench/make_pictures.py)."""
    make_pictures.big_picture(str(folder / "bench-big.png"))
    with tempfile.TemporaryDirectory(dir=folder) as made:
        make_pictures.icons(made)
        for name in sorted(os.listdir(made)):
            os.rename(os.path.join(made, name), folder / ("bench-" + name))
    return []


# ---- runs of one colour, for coded rows ---------------------------------------

def flat_areas(width, height):
    """Rows of RGB in flat boxes of three colours, each box 37 pixels wide and 11 high."""
    colours = ((20, 40, 200), (250, 250, 250), (30, 30, 30))
    return [[colours[(x // 37 + y // 11) % 3] for x in range(width)] for y in range(height)]


def bgr_bitmap(rows):
    """A 24-bit bitmap, bottom-up, of rows of RGB."""
    width = len(rows[0])
    padding = b"\0" * (-3 * width % 4)
    pixels = b"".join(bytes(c for r, g, b in row for c in (b, g, r)) + padding for row in reversed(rows))
    return make_bmp(width, len(rows), pixels=pixels)


def runs_of_colour(folder):
    """Pictures of flat areas, as screens are drawn, and runs longer than
    the 128 values that a packet of coded rows holds."""
    flat = flat_areas(160, 48)
    wide = [[(0, 0, 0)] * 131 + [(x, x, x) for x in range(140)]] * 2
    write_all(folder, {"flat-screen.png": make_png(flat, 2, 8), "flat-screen.bmp": bgr_bitmap(flat),
                       "flat-wide-runs.png": make_png(wide, 2, 8), "flat-wide-runs.bmp": bgr_bitmap(wide)})
    return []


# ---- PNG ---------------------------------------------------------------------

PNG_DEPTHS = ((0, (1, 2, 4, 8, 16)), (2, (8, 16)), (3, (1, 2, 4, 8)), (4, (8, 16)), (6, (8, 16)))


def png_of_kind(colour_type, depth, trns, interlaced, width=13, height=11):
    """A PNG of every sample, tRNS where asked (palette: the first entries;
    grey and RGB: the first pixel's value), with gAMA and sRGB chunks."""
    palette = top = None
    if colour_type == 3:
        colours = (1 << depth) - (1 if depth > 1 else 0)
        palette = [tuple((37 * i + k * 91) % 256 for k in range(3)) for i in range(colours)]
        top = colours - 1
    rows = sample_rows(width, height, CHANNELS[colour_type], depth, colour_type * 100 + depth, top)
    trns_chunk = None
    if trns and colour_type == 3:
        trns_chunk = bytes((255 - 40 * i) % 256 for i in range(min(len(palette), 5)))
    elif trns:
        trns_chunk = b"".join(struct.pack(">H", v) for v in rows[0][0])
    return make_png(rows, colour_type, depth, palette, trns_chunk, interlaced, GAMMA_AND_SRGB)


def damaged_pngs(prefix, good):
    """`good`, a PNG of one IDAT chunk, cut short, with a bad CRC, a bad
    Adler-32, a bad bit depth, without its IEND, and only its signature."""
    idat = good.index(b"IDAT")
    length = struct.unpack(">I", good[idat - 4:idat])[0]
    stream = bytearray(good[idat + 4:idat + 4 + length])
    stream[-1] ^= 0x55
    return {
        prefix + "cut.png": good[:idat + 20],
        prefix + "cut-late.png": good[:idat + length],
        prefix + "crc.png": good[:idat + 10] + bytes((good[idat + 10] ^ 0x55,)) + good[idat + 11:],
        prefix + "adler.png": good[:idat - 4] + chunk(b"IDAT", bytes(stream)) + chunk(b"IEND", b""),
        prefix + "depth.png": good[:24] + b"\x03" + good[25:],
        prefix + "no-iend.png": good[:-12],
        prefix + "signature.png": good[:8],
    }


def pngs(folder):
    """Every colour type at every depth, with and without tRNS where it may
    be, plain and interlaced; a photo from Pillow; damaged ones."""
    files = {}
    for colour_type, depths in PNG_DEPTHS:
        for depth in depths:
            for trns in (False, True) if colour_type in (0, 2, 3) else (False,):
                for interlaced in (False, True):
                    name = "png-ct%d-%d%s%s.png" % (colour_type, depth, "-trns" if trns else "",
                                                    "-adam7" if interlaced else "")
                    files[name] = png_of_kind(colour_type, depth, trns, interlaced)
    photo = Image.frombytes("RGB", (301, 203), bytes((i * 7 + i // 301) % 256 for i in range(301 * 203 * 3)))
    out = io.BytesIO()
    photo.save(out, "PNG", optimize=True)
    files["png-photo.png"] = out.getvalue()
    files["png-one-pixel.png"] = make_png([[(9, 99, 199)]], 2, 8)
    files["png-one-column.png"] = make_png([[(y * 20, 255 - y * 20, 7, y * 25)] for y in range(10)], 6, 8)
    files.update(damaged_pngs("png-bad-rgb-", png_of_kind(2, 8, False, False)))
    files.update(damaged_pngs("png-bad-rgba-", png_of_kind(6, 8, False, False)))
    # An index past the palette's end, and a picture over the size limit.
    files["png-bad-index.png"] = make_png([[(0,), (3,)]], 3, 8, palette=[(1, 2, 3), (4, 5, 6)])
    huge = struct.pack(">IIBBBBB", 16385, 16385, 1, 0, 0, 0, 0)
    files["png-bad-huge.png"] = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", huge) + chunk(b"IEND", b"")
    write_all(folder, files)
    return []


# ---- JPEG --------------------------------------------------------------------

JPEG_SIZE = (61, 37)


def jpeg_picture(size=JPEG_SIZE):
    width, height = size
    data = bytes((i * 13 + (i // (3 * width)) * 5) % 256 for i in range(width * height * 3))
    return Image.frombytes("RGB", size, data)


def pillow_jpeg(mode, size=JPEG_SIZE, **options):
    out = io.BytesIO()
    jpeg_picture(size).convert(mode).save(out, "JPEG", **options)
    return out.getvalue()


# libjpeg-turbo's own encoder: what Pillow does not ask of it.
CJPEG_KINDS = {
    "jpeg-restart-rows.jpg": ["-restart", "1"],
    "jpeg-restart-blocks.jpg": ["-restart", "3B"],
    "jpeg-arithmetic.jpg": ["-arithmetic"],
    "jpeg-440.jpg": ["-sample", "1x2"],
    "jpeg-411.jpg": ["-sample", "4x1"],
    "jpeg-sample-3x1.jpg": ["-sample", "3x1"],
    "jpeg-sample-each-its-own.jpg": ["-sample", "2x2,1x2,2x1"],
    "jpeg-rgb.jpg": ["-rgb"],
    "jpeg-grey-progressive-restart.jpg": ["-grayscale", "-progressive", "-restart", "2"],
    "jpeg-optimized.jpg": ["-optimize", "-quality", "100"],
}


def cjpeg(options, size=JPEG_SIZE):
    picture = jpeg_picture(size)
    ppm = b"P6 %d %d 255\n" % size + picture.tobytes()
    return subprocess.run(["cjpeg"] + options, input=ppm, capture_output=True, check=True).stdout


def jpegs(folder):
    """Baseline 4:4:4, 4:2:2 and 4:2:0, grey, progressive, CMYK, odd sizes,
    cjpeg's restart markers, arithmetic coding and other samplings; damaged
    ones and ones over the size limits."""
    files = {
        "jpeg-baseline-420.jpg": pillow_jpeg("RGB", quality=85, subsampling=2),
        "jpeg-baseline-422.jpg": pillow_jpeg("RGB", quality=90, subsampling=1),
        "jpeg-baseline-444.jpg": pillow_jpeg("RGB", quality=95, subsampling=0),
        "jpeg-progressive.jpg": pillow_jpeg("RGB", quality=80, progressive=True),
        "jpeg-grey.jpg": pillow_jpeg("L", quality=90),
        "jpeg-grey-progressive.jpg": pillow_jpeg("L", quality=70, progressive=True),
        "jpeg-cmyk.jpg": pillow_jpeg("CMYK", quality=90),
        "jpeg-one-pixel.jpg": pillow_jpeg("RGB", size=(1, 1)),
        "jpeg-17x9-420.jpg": pillow_jpeg("RGB", size=(17, 9), subsampling=2),
    }
    notes = []
    if shutil.which("cjpeg"):
        files.update({name: cjpeg(options) for name, options in CJPEG_KINDS.items()})
    else:
        notes.append("cjpeg (libjpeg-turbo-progs) is not installed: the corpus has none of %s" %
                     ", ".join(CJPEG_KINDS))
    good = files["jpeg-baseline-420.jpg"]
    scan = good.index(b"\xff\xda")
    sof = good.index(b"\xff\xc0")
    progressive = pillow_jpeg("RGB", quality=80, progressive=True, subsampling=0)
    sof2 = progressive.index(b"\xff\xc2")
    files.update({
        "jpeg-bad-cut.jpg": good[:scan + 200],
        "jpeg-bad-markers.jpg": good[:scan + 100] + b"\xff\xd0" * 8 + good[scan + 116:],
        "jpeg-bad-header-only.jpg": good[:scan],
        "jpeg-bad-start-only.jpg": good[:3],
        "jpeg-bad-huge.jpg": good[:sof + 5] + struct.pack(">HH", 65000, 65000) + good[sof + 9:],
        "jpeg-bad-vast-progressive.jpg": progressive[:sof2 + 5] + struct.pack(">HH", 16000, 16000) +
        progressive[sof2 + 9:],
    })
    write_all(folder, files)
    return notes


# ---- Exif orientation ----------------------------------------------------------

def exif_tiff(orientation, little=True):
    """Exif's TIFF structure: IFD0 with the orientation, a SHORT, alone."""
    order = "<" if little else ">"
    return ((b"II*\0" if little else b"MM\0*") + struct.pack(order + "IH", 8, 1) +
            struct.pack(order + "HHIHH", 0x0112, 3, 1, orientation, 0) + bytes(4))


def exif_pictures(folder):
    """A 13 x 6 picture as a JPEG (APP1 Exif) and a PNG (eXIf) in each of the
    eight orientations, both byte orders; and Exif that cannot be read: a
    value past 8, a structure cut short, an IFD offset outside it."""
    picture = Image.frombytes("RGB", (13, 6), bytes((x * 19 + 10, y * 40 + 5, 250 - x * 9 - y * 15)[c]
                                                    for y in range(6) for x in range(13) for c in range(3)))
    files = {}

    def jpeg(exif):
        out = io.BytesIO()
        picture.save(out, "JPEG", quality=95, subsampling=0, exif=b"Exif\0\0" + exif)
        return out.getvalue()

    def png(exif):
        out = io.BytesIO()
        picture.save(out, "PNG", exif=exif)
        return out.getvalue()
    for orientation in range(1, 9):
        order = "ii" if orientation % 2 else "mm"
        tiff = exif_tiff(orientation, orientation % 2 == 1)
        files["exif-%d-%s.jpg" % (orientation, order)] = jpeg(tiff)
        files["exif-%d-%s.png" % (orientation, order)] = png(tiff)
    files["exif-bad-value.jpg"] = jpeg(exif_tiff(9))
    files["exif-bad-cut.jpg"] = jpeg(exif_tiff(6)[:16])
    files["exif-bad-offset.png"] = png(exif_tiff(6)[:4] + struct.pack("<I", 4000) + exif_tiff(6)[8:])
    write_all(folder, files)
    return []


# ---- bitmaps -------------------------------------------------------------------

def with_field(data, offset, fmt, value):
    return data[:offset] + struct.pack(fmt, value) + data[offset + struct.calcsize(fmt):]


def header_kinds():
    """Bitmaps of each header and pixel kind that the export reads."""
    alpha_pixels = pattern(4 * 7 * 5, 3)
    return {
        "bmp-24-h40.bmp": make_bmp(7, 5, seed=1),
        "bmp-24-h124-gap.bmp": make_bmp(7, 5, info_size=124, offset=14 + 124 + 6, seed=2),
        "bmp-24-h52.bmp": make_bmp(7, 5, info_size=52, offset=14 + 52, seed=3),
        "bmp-24-h56.bmp": make_bmp(7, 5, info_size=56, offset=14 + 56, seed=4),
        "bmp-24-topdown.bmp": make_bmp(7, -5, seed=5),
        "bmp-32-rgb-h124.bmp": make_bmp(7, 5, bits=32, info_size=124, offset=14 + 124, seed=6),
        "bmp-32-bitfields.bmp": bitmap_of(7, 5, 32, pattern(4 * 7 * 5, 7), compression=3,
                                          masks=(0xFF0000, 0xFF00, 0xFF)),
        "bmp-32-alpha-v4.bmp": bitmap_of(7, 5, 32, alpha_pixels, info_size=108, compression=3,
                                         masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)),
        "bmp-32-alpha-v5-topdown.bmp": bitmap_of(7, -5, 32, alpha_pixels, info_size=124, compression=3,
                                                 masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)),
        "bmp-16-565.bmp": bitmap_of(7, 5, 16, pattern(16 * 5, 8), compression=3, masks=(0xF800, 0x07E0, 0x1F)),
    }


def refused_bitmaps():
    """A good 24-bit bitmap with one header field made wrong, each a refusal of its own."""
    good = make_bmp(4, 4, seed=9)
    good32 = bitmap_of(4, 4, 32, pattern(64, 10), compression=3, masks=(0xFF0000, 0xFF00, 0xFF))
    cases = {
        "long-header": with_field(good, 14, "<I", 124)[:100],
        "header-66": with_field(good, 14, "<I", 66),
        "mono-no-palette": with_field(good, 28, "<H", 1),
        "64-bit": with_field(good, 28, "<H", 64),
        "rle-24": with_field(good, 30, "<I", 1),
        "png-inside-not": with_field(good, 30, "<I", 5),
        "masks-24": with_field(good, 30, "<I", 3),
        "masks-apart": with_field(good32, 54, "<I", 0xF00F),
        "masks-cut": with_field(good32[:60], 2, "<I", 60),
        "zero-width": with_field(good, 18, "<i", 0),
        "negative-width": with_field(good, 18, "<i", -4),
        "zero-height": with_field(good, 22, "<i", 0),
        "offset-inside": with_field(good, 10, "<I", 20),
        "offset-beyond": with_field(good, 10, "<I", 5000),
        "rows-missing": good[:54 + 16],
        "huge": make_bmp(20000, 20000, pixels=b""),
    }
    return {"bmp-bad-%s.bmp" % name: data for name, data in cases.items()}


def converter_bitmaps():
    """What bmp565 takes and refuses: every width's row padding, headers of
    other sizes, and files too short, empty or not 24-bit."""
    files = {"bmp-w%d.bmp" % w: make_bmp(w, 3, seed=w) for w in range(1, 10)}
    files.update({
        "bmp-v5.bmp": make_bmp(3, 3, offset=138, info_size=124),
        "bmp-lower.bmp": b"bm" + make_bmp(2, 2)[2:],
        "bmp-short.bmp": make_bmp(2, 2)[:53],
        "bmp-headers-only.bmp": make_bmp(2, 2)[:54],
        "bmp-tail1.bmp": make_bmp(1, 1)[:54] + b"\x01",
        "bmp-empty.bmp": b"",
    })
    files.update({"other-%s.bmp" % kind.replace(" ", "-"): data for kind, data in OTHER_PICTURES.items()})
    return files


def converted_files():
    """Files as bmp565 writes them, for the preview: widths that are and are
    not a multiple of 4, both row orders; and files it cannot take."""
    files = {"conv-%s.bmp" % name: expected_output(source) for name, source in (
        ("4x3", make_bmp(4, 3, seed=11)), ("8x2", make_bmp(8, 2, seed=12)), ("5x3-skewed", make_bmp(5, 3, seed=13)),
        ("4x3-topdown", make_bmp(4, -3, seed=14)), ("1x1", make_bmp(1, 1, seed=15)))}
    good = expected_output(make_bmp(4, 3, seed=11))
    files.update({"conv-bad-short.bmp": good[:60], "conv-bad-odd.bmp": good + b"\x01",
                  "conv-bad-headers-only.bmp": good[:54], "conv-bad-empty.bmp": b"",
                  "conv-bad-not-bmp.bmp": b"PK\3\4" + good[4:]})
    return files


def bitmaps(folder):
    write_all(folder, {**header_kinds(), **refused_bitmaps(), **converter_bitmaps(), **converted_files()})
    return []


# ---- long rows, and what is no picture -------------------------------------------

def long_pictures(folder):
    """Sources of 4000 x 30 pixels of each kind that is read row by row, and
    of those read whole, for the paths that stream rows."""
    width, height = LONG
    rgba = rgba_rows(width, height, 21)
    rgb = [[p[:3] for p in row] for row in rgba]
    make_bitmap.write_bitmap(str(folder / "long-24.bmp"), width, height, seed=5)
    files = {
        "long-32-alpha.bmp": bitmap_of(width, height, 32, pattern(4 * width * height, 22), info_size=108,
                                       compression=3, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)),
        "long-rgb.png": make_png(rgb, 2, 8),
        "long-rgba.png": make_png(rgba, 6, 8),
        "long-grey16-adam7.png": make_png(sample_rows(width, height, 1, 16, 23), 0, 16, interlaced=True),
        "long-palette.png": make_png(sample_rows(width, height, 1, 8, 24, 15), 3, 8,
                                     palette=[(i * 16, 255 - i * 16, i * 5) for i in range(16)]),
    }
    picture = Image.frombytes("RGB", (width, height), bytes(c for row in rgb for p in row for c in p))
    out = io.BytesIO()
    picture.save(out, "JPEG", quality=85)
    files["long-420.jpg"] = out.getvalue()
    files["long-bad-cut.png"] = files["long-rgb.png"][:len(files["long-rgb.png"]) * 9 // 10]
    write_all(folder, files)
    return []


def others(folder):
    """Files that are no picture (one stands for an earlier output that a
    refused run must keep), and one too large to be read whole: a sparse
    file of a PNG's signature and holes up to 1 GiB and a byte."""
    write_all(folder, {"other-notes.txt": b"no picture here\n", "other-empty": b"",
                       "other-earlier-output.txt": b"an earlier output\n",
                       "other-gif.gif": b"GIF89a\x04\x00\x04\x00" + bytes(40)})
    with open(folder / "other-vast.png", "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.truncate((1 << 30) + 1)
    return []


def make(folder, shared, pool):
    """Writes the corpus into `folder`, emptied first, the makers run in
    `pool`; returns the notes on what it left out, sorted."""
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    jobs = [(seeds, (folder,)), (magick_bitmaps, (folder,)), (bitmap_suite, (folder, shared)),
            (bench_pictures, (folder,)), (pngs, (folder,)), (jpegs, (folder,)), (exif_pictures, (folder,)),
            (bitmaps, (folder,)),
            (long_pictures, (folder,)), (runs_of_colour, (folder,)), (others, (folder,))]
    results = [pool.apply_async(maker, args) for maker, args in jobs]
    return sorted(note for result in results for note in result.get())
