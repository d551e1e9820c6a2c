"""LVGL's image descriptors and binary image files, written here byte by
byte from an lvglmodel.Image, for the suites that draw them with LVGL:

    descriptor(9, "logo", image)          C source defining lv_image_dsc_t logo
    bin_file(9, image)                    the bytes of logo.bin
    descriptor(9, "logo", image, compress="rle")   its data in LVGL's RLE (or "lz4")

The layouts are those of LVGL's headers and decoders:

- LVGL 9.5's file: the 12 bytes of lv_image_header_t, little-endian (byte 0
  the magic 0x19, 1 the colour format, 2-3 the flags, 4-5 the width, 6-7
  the height, 8-9 the stride, 10-11 reserved, zero), then the data;
- LVGL 8.3's file: lv_img_header_t, one little-endian 32-bit word (colour
  format in bits 0-4, zero in 5-9, width in 10-20, height in 21-31), then
  the data;
- a compressed LVGL 9 image: LV_IMAGE_FLAGS_COMPRESSED (0x08) in the flags,
  and as its data three little-endian 32-bit words (the method, 1 RLE or 2
  LZ4, in bits 0-3; the count of compressed bytes that follow, which LVGL
  checks; the size of the data decompressed) and then those bytes.
  lv_bin_decoder.c decompresses into a buffer of the header's size, stride
  and format (palette and alpha plane included), the blocks of its RLE the
  format's pixel size in bytes, two for RGB565A8.

The descriptors are written as C that compiles as C99 and as C++11 and
later with -Wall -Wextra -pedantic: an aggregate initialiser of every
member in its order of declaration (LVGL 9's header reversed under
LV_BIG_ENDIAN_SYSTEM, its `reserved` and `reserved_2` pointers given), and
a declaration through LV_IMAGE_DECLARE (LV_IMG_DECLARE) before the
definition, which gives the const object external linkage in C++.
"""

import ctypes
import ctypes.util
import struct

from lvglmodel import FORMATS_8, FORMATS_9

MAGIC = 0x19
FLAGS_PREMULTIPLIED = 0x01
FLAGS_COMPRESSED = 0x08
METHODS = {"rle": 1, "lz4": 2}


def header_9(image, flags=0):
    """lv_image_header_t of LVGL 9 as its 12 bytes."""
    return struct.pack("<BBHHHHH", MAGIC, FORMATS_9[image.name].code, flags, image.width, image.height,
                       image.row_bytes(9), 0)


def header_8(image):
    """lv_img_header_t of LVGL 8 as its 4 bytes."""
    return struct.pack("<I", FORMATS_8[image.name].code | image.width << 10 | image.height << 21)


def rle_block(image):
    """The bytes of one block of LVGL's RLE for this image's format."""
    if image.name == "RGB565A8":
        return 2
    return (FORMATS_9[image.name].bpp + 7) // 8


def rle(data, block):
    """LVGL's RLE (lv_rle.c), coded greedily: a control byte below 0x80
    repeats the one block that follows it that many times, one with bit 7
    set copies (byte & 0x7F) blocks; never 0 or 0x80. A last block that the
    data does not fill is padded with zeros and always copied, as LVGL's
    decoder writes only its first bytes from a copy (and skips it in a
    repeat)."""
    padded = data + bytes(-len(data) % block)
    blocks = [padded[i: i + block] for i in range(0, len(padded), block)]
    partial = len(data) % block != 0
    out = bytearray()
    literal = []

    def flush():
        while literal:
            taken, literal[:] = literal[:127], literal[127:]
            out.append(0x80 | len(taken))
            out.extend(b"".join(taken))

    i = 0
    while i < len(blocks):
        run = 1
        last = len(blocks) - 1 if partial else len(blocks)
        while i + run < last and run < 127 and blocks[i + run] == blocks[i]:
            run += 1
        if run >= 2:
            flush()
            out.append(run)
            out.extend(blocks[i])
        else:
            run = 1
            literal.append(blocks[i])
        i += run
    flush()
    return bytes(out)


def lz4(data):
    """The LZ4 block format of liblz4 (LZ4_compress_HC at its highest
    level), which LVGL decodes with LZ4_decompress_safe."""
    library = LZ4
    if library is None:
        raise RuntimeError("liblz4 is not installed (Debian: liblz4-1)")
    bound = library.LZ4_compressBound(len(data))
    out = ctypes.create_string_buffer(bound)
    size = library.LZ4_compress_HC(data, out, len(data), bound, 12)
    if size <= 0:
        raise RuntimeError("LZ4_compress_HC failed")
    return out.raw[:size]


def load_lz4():
    name = ctypes.util.find_library("lz4")
    if not name:
        return None
    library = ctypes.CDLL(name)
    library.LZ4_compressBound.argtypes = [ctypes.c_int]
    library.LZ4_compress_HC.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_int]
    return library


LZ4 = load_lz4()


def compressed(image, method):
    """The data of a compressed LVGL 9 image: its three words, then the
    coded bytes."""
    if method == "rle":
        coded = rle(image.data, rle_block(image))
    else:
        coded = lz4(image.data)
    return struct.pack("<III", METHODS[method], len(coded), len(image.data)) + coded


def image_data(release, image, compress=None, flags=0):
    """The header's flags and the data of the image as LVGL reads it; a
    premultiplied image says so in its flags too, as LVGL's own draw
    buffers of that format do."""
    image.checked(release)
    if image.name == "ARGB8888_PREMULTIPLIED":
        flags |= FLAGS_PREMULTIPLIED
    if compress is None:
        return flags, image.data
    if release != 9:
        raise ValueError("LVGL 8 has no compressed images")
    return flags | FLAGS_COMPRESSED, compressed(image, compress)


def bin_file(release, image, compress=None, flags=0, depth=16):
    """The bytes of the image's .bin file."""
    if release == 9:
        flags, data = image_data(9, image, compress, flags)
        return header_9(image, flags) + data
    image.checked(8, depth)
    return header_8(image) + image.data


def c_bytes(data):
    return "".join(("\n    " if i % 16 == 0 else " ") + "0x%02x," % b for i, b in enumerate(data))


def descriptor(release, name, image, compress=None, flags=0, depth=16):
    """A C file that defines the descriptor `name` of the image."""
    if release == 9:
        flags, data = image_data(9, image, compress, flags)
        cf = "LV_COLOR_FORMAT_" + image.name
        stride = image.row_bytes(9)
        header = ("#if LV_BIG_ENDIAN_SYSTEM\n    {0, %d, %d, %d, %d, %s, LV_IMAGE_HEADER_MAGIC},\n#else\n"
                  "    {LV_IMAGE_HEADER_MAGIC, %s, %d, %d, %d, %d, 0},\n#endif\n"
                  % (stride, image.height, image.width, flags, cf, cf, flags, image.width, image.height, stride))
        tail = "    sizeof(%s_map),\n    %s_map,\n    NULL,\n    NULL,\n" % (name, name)
        kind, declare = "lv_image_dsc_t", "LV_IMAGE_DECLARE(%s);\n" % name
    else:
        image.checked(8, depth)
        data = image.data
        cf = "LV_IMG_CF_" + image.name
        header = ("#if LV_BIG_ENDIAN_SYSTEM\n    {%d, %d, 0, 0, %s},\n#else\n    {%s, 0, 0, %d, %d},\n#endif\n"
                  % (image.height, image.width, cf, cf, image.width, image.height))
        tail = "    sizeof(%s_map),\n    %s_map,\n" % (name, name)
        # LVGL 8's macro holds its own semicolon.
        kind, declare = "lv_img_dsc_t", "LV_IMG_DECLARE(%s)\n" % name
    return ("#include <stddef.h>\n#include <stdint.h>\n#include \"lvgl.h\"\n\n"
            "static const LV_ATTRIBUTE_MEM_ALIGN uint8_t %s_map[] = {%s\n};\n\n%s\n"
            "const %s %s = {\n%s%s};\n" % (name, c_bytes(data), declare, kind, name, header, tail))

