"""Pictures that the suites and the fuzzers' seeds write themselves, byte by
byte: PNG of any colour type, depth and interlacing, bitmaps of every kind
that bmp565-export reads, GIF frames of every kind (their LZW codes given or
made of literals), and WebP files assembled from chunks."""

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


# ---- GIF ---------------------------------------------------------------------------

INTERLACED_PASSES = [(0, 8), (4, 8), (2, 4), (1, 2)]


def interlaced_order(height):
    """The rows of an interlaced frame in the order they are stored."""
    return [y for start, step in INTERLACED_PASSES for y in range(start, height, step)]


def literal_codes(indices, code_size):
    """LZW codes of `indices` as literals only: a clear code first and again
    before the codes would widen, the end code last."""
    clear = 1 << code_size
    run = clear - 2
    codes = []
    for i in range(0, len(indices), run):
        codes += [clear] + list(indices[i:i + run])
    return codes + [clear + 1]


def pack_codes(codes, code_size):
    """The codes packed low bit first, each as wide as a decoder reads it (a
    code wider after each code read past the width's last, a clear code
    starting over), in sub-blocks of up to 255 bytes and the empty one."""
    clear = 1 << code_size
    value = bits = 0
    data = bytearray()

    def restart():
        return code_size + 1, 1 << (code_size + 1), clear + 2

    width, widest, running = restart()
    for code in codes:
        value |= code << bits
        bits += width
        while bits >= 8:
            data.append(value & 0xFF)
            value >>= 8
            bits -= 8
        if running < 4097:
            running += 1
            if running > widest and width < 12:
                widest <<= 1
                width += 1
        if code == clear:
            width, widest, running = restart()
    if bits:
        data.append(value & 0xFF)
    return sub_blocks(bytes(data))


def sub_blocks(data):
    return b"".join(bytes((len(data[i:i + 255]),)) + data[i:i + 255] for i in range(0, len(data), 255)) + b"\0"


def colour_table(colours):
    """The table padded to a power of two of at least 2 entries, and the size field."""
    bits = 1
    while (1 << bits) < len(colours):
        bits += 1
    padded = list(colours) + [(0, 0, 0)] * ((1 << bits) - len(colours))
    return b"".join(bytes(c) for c in padded), bits - 1


def gif_frame(rect, indices=None, palette=None, disposal=0, transparent=None, delay=0, interlaced=False,
              codes=None, code_size=None, control=True):
    """One frame: its rectangle (x, y, width, height), its indices row by row
    (or its LZW `codes` as given), a local palette, and what its graphic
    control block says (none where `control` is false)."""
    return dict(rect=rect, indices=indices, palette=palette, disposal=disposal, transparent=transparent, delay=delay,
                interlaced=interlaced, codes=codes, code_size=code_size, control=control)


def graphic_control(disposal=0, transparent=None, delay=0):
    flags = disposal << 2 | (1 if transparent is not None else 0)
    return b"!\xf9\x04" + struct.pack("<BHB", flags, delay, transparent or 0) + b"\0"


def netscape_loops(count):
    return b"!\xff\x0bNETSCAPE2.0\x03\x01" + struct.pack("<H", count) + b"\0"


def frame_bytes(frame, global_colours):
    x, y, width, height = frame["rect"]
    out = graphic_control(frame["disposal"], frame["transparent"], frame["delay"]) if frame["control"] else b""
    flags = 0x40 if frame["interlaced"] else 0
    table = b""
    colours = global_colours
    if frame["palette"]:
        table, size = colour_table(frame["palette"])
        flags |= 0x80 | size
        colours = frame["palette"]
    out += b"," + struct.pack("<HHHHB", x, y, width, height, flags) + table
    code_size = frame["code_size"] or max(2, (max(len(colours), 2) - 1).bit_length())
    codes = frame["codes"]
    if codes is None:
        rows = [frame["indices"][r * width:(r + 1) * width] for r in range(height)]
        order = interlaced_order(height) if frame["interlaced"] else range(height)
        codes = literal_codes([i for r in order for i in rows[r]], code_size)
    return out + bytes((code_size,)) + pack_codes(codes, code_size)


def make_gif(width, height, frames, palette=None, loops=None, extensions=b"", trailer=True):
    """A GIF89a of the given screen, global palette (none where None), loop
    count (no NETSCAPE2.0 block where None), blocks put before the first
    frame, and frames; `trailer` false leaves its last byte off."""
    flags = 0
    table = b""
    if palette:
        table, size = colour_table(palette)
        flags = 0x80 | size
    data = b"GIF89a" + struct.pack("<HHBBB", width, height, flags, 0, 0) + table
    if loops is not None:
        data += netscape_loops(loops)
    data += extensions
    data += b"".join(frame_bytes(frame, palette or []) for frame in frames)
    return data + (b";" if trailer else b"")


# ---- WebP --------------------------------------------------------------------------

def riff_chunk(kind, body):
    return kind + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def webp_chunks(data):
    """The chunks of a WebP file after its RIFF header, as (kind, body)."""
    chunks = []
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        chunks.append((kind, data[at + 8:at + 8 + size]))
        at += 8 + size + size % 2
    return chunks


def riff_webp(chunks):
    body = b"WEBP" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def anmf(still, x, y, duration, blend=True, dispose=False):
    """An animation frame of the still WebP `still` (its image chunks, ALPH
    too), placed at (x, y), which must be even."""
    image = b"".join(riff_chunk(kind, body) for kind, body in webp_chunks(still) if kind != b"VP8X")
    width, height = webp_size(still)
    flags = (0 if blend else 2) | (1 if dispose else 0)
    head = (struct.pack("<I", x // 2)[:3] + struct.pack("<I", y // 2)[:3] + struct.pack("<I", width - 1)[:3] +
            struct.pack("<I", height - 1)[:3] + struct.pack("<I", duration)[:3] + bytes((flags,)))
    return riff_chunk(b"ANMF", head + image)


def webp_size(still):
    """The width and height of a still WebP made by Pillow (VP8L or VP8, in a VP8X or not)."""
    for kind, body in webp_chunks(still):
        if kind == b"VP8X":
            return (1 + int.from_bytes(body[4:7], "little"), 1 + int.from_bytes(body[7:10], "little"))
        if kind == b"VP8L":
            bits = int.from_bytes(body[1:5], "little")
            return (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1
        if kind == b"VP8 ":
            return struct.unpack("<H", body[6:8])[0] & 0x3FFF, struct.unpack("<H", body[8:10])[0] & 0x3FFF
    raise ValueError("no image chunk")


def make_webp_animation(width, height, frames, loops=0, background=0xFFFFFFFF, alpha=True):
    """An animated WebP of a canvas of the given size and ANMF chunks."""
    flags = 0x02 | (0x10 if alpha else 0)
    vp8x = bytes((flags, 0, 0, 0)) + struct.pack("<I", width - 1)[:3] + struct.pack("<I", height - 1)[:3]
    anim = struct.pack("<IH", background, loops)
    return riff_webp([riff_chunk(b"VP8X", vp8x), riff_chunk(b"ANIM", anim)] + list(frames))
