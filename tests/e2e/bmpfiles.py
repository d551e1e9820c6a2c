"""Bitmaps made byte by byte, and the converted file each must give, worked
out independently of the tool."""

import struct


def make_bmp(width, height, bits=24, offset=54, info_size=40, seed=0, pixels=None):
    """Headers of the given geometry, then `pixels`: by default rows padded to
    four bytes of a counting pattern that starts at `seed`."""
    if pixels is None:
        row = (width * bits + 31) // 32 * 4
        pixels = bytes((seed + 7 * i) & 0xFF for i in range(row * abs(height)))
    info = struct.pack("<IiiHHIIiiII", info_size, width, height, 1, bits, 0, len(pixels), 2835, 2835, 0, 0)
    info += bytes(info_size - 40)
    head = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return (head + info).ljust(offset, b"\0") + pixels


def expected_output(source):
    """54 header bytes, then for each whole group b, g, r from byte 54 on the
    16-bit value rrrrrggggggbbbbb, low byte first."""
    out = bytearray(source[:54])
    body = source[54:]
    for i in range(0, len(body) - 2, 3):
        b, g, r = body[i], body[i + 1], body[i + 2]
        out += struct.pack("<H", (r >> 3) << 11 | (g >> 2) << 5 | b >> 3)
    return bytes(out)


# The first bytes of a file of each picture format other than a 24-bit
# bitmap: the pictures that no output of the tools may replace.
OTHER_PICTURES = {
    "32-bit bitmap": make_bmp(4, 4, bits=32),
    "16-bit bitmap": make_bmp(4, 4, bits=16),
    "8-bit bitmap": make_bmp(4, 4, bits=8),
    "PNG": b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR" + bytes(40),
    "JPEG": b"\xff\xd8\xff\xe0\0\x10JFIF\0" + bytes(40),
    "GIF87a": b"GIF87a\x04\0\x04\0" + bytes(40),
    "GIF89a": b"GIF89a\x04\0\x04\0" + bytes(40),
    "WebP": b"RIFF\x30\0\0\0WEBPVP8L" + bytes(40),
}
