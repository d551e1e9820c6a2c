"""Pictures that the suites and the fuzzers' seeds write themselves, byte by
byte: PNG of any colour type, depth and interlacing, and bitmaps of every
kind that bmp565-export reads."""

import struct
import zlib

CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def pack_row(pixels, depth):
    """Samples of one row, big-endian at 16 bits, the leftmost in the high bits below 8."""
    samples = [s for pixel in pixels for s in pixel]
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    bits = "".join(format(s, "0%db" % depth) for s in samples)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def scanlines(rows, depth, interlaced):
    """Each row after filter byte 0; the seven Adam7 passes where interlaced."""
    passes = ADAM7 if interlaced else [(0, 0, 1, 1)]
    out = b""
    for x0, y0, dx, dy in passes:
        sub = [row[x0::dx] for row in rows[y0::dy]]
        if sub and sub[0]:
            out += b"".join(b"\0" + pack_row(row, depth) for row in sub)
    return out


def make_png(rows, colour_type, depth, palette=None, trns=None, interlaced=False, extra=b""):
    height, width = len(rows), len(rows[0])
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 1 if interlaced else 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra
    if palette:
        data += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        data += chunk(b"tRNS", trns)
    return data + chunk(b"IDAT", zlib.compress(scanlines(rows, depth, interlaced))) + chunk(b"IEND", b"")


def sample_rows(width, height, channels, depth, seed, top=None):
    top = (1 << depth) - 1 if top is None else top
    state = seed
    rows = []
    for _ in range(height):
        row = []
        for _ in range(width):
            pixel = []
            for _ in range(channels):
                state = (state * 1103515245 + 12345) & 0x7FFFFFFF
                pixel.append((state >> 8) % (top + 1))
            row.append(tuple(pixel))
        rows.append(row)
    return rows




def flat_screen(width, height):
    """Rows of (red, green, blue, alpha) of a screen of flat areas: a
    background, a bar and a button, as user interfaces are drawn."""
    def colour(x, y):
        if y < height // 5:
            return (20, 40, 200, 255)
        if width // 4 <= x < 3 * width // 4 and height // 2 <= y < 3 * height // 4:
            return (250, 250, 250, 255)
        return (30, 30, 30, 255)
    return [[colour(x, y) for x in range(width)] for y in range(height)]


def make_bitmap(width, height, bits, pixels, info_size=40, compression=0, masks=(), palette=()):
    """Headers, then masks (after a 40-byte header, or inside a longer one),
    the palette (blue, green, red entries; three bytes after a 12-byte
    header) and `pixels` as stored."""
    if info_size == 12:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", info_size, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                           0, 0)[:info_size]
        info = info.ljust(info_size, b"\0")
    mask_bytes = b"".join(struct.pack("<I", m) for m in masks)
    if info_size == 40:
        info += mask_bytes
    elif masks:
        info = info[:40] + mask_bytes + info[40 + len(mask_bytes):]
    entry = 3 if info_size == 12 else 4
    table = b"".join(struct.pack("<I", c)[:entry] for c in palette)
    offset = 14 + len(info) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + table + pixels
