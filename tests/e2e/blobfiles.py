"""Tables of pictures and run-length coded rows as the manual page of
bmp565-export lays them out, written here: the B565 table that the export
writes, and B5T2, whose header and entries carry their sizes and whose coded
pictures may carry a row index. For the suites that give them to the device
library, and for the fuzzers' seeds.

A picture is a Picture(width, height, format, data); its planes of rows
follow from the kind in the format's low byte."""

import collections
import struct

B565, B5T2 = b"B565", b"B5T2"
B565_HEAD, B565_ENTRY = 8, 20
B5T2_HEAD, B5T2_ENTRY = 20, 28
RGB565, ALPHA_PLANE, INTERLEAVED = 1, 2, 3
BIG, BOTTOM_UP, CODED = 1 << 8, 1 << 9, 1 << 10
# The bytes of a value of each plane of each kind.
PLANES = {RGB565: (2,), ALPHA_PLANE: (2, 1), INTERLEAVED: (3,)}

Picture = collections.namedtuple("Picture", "width height format data")


def plane_sizes(fmt):
    return PLANES[fmt & 0xFF]


def code_row(values, size):
    """One row of values of `size` bytes as packets: a run wherever one is
    shorter than its values as literals, at most 128 values a literal."""
    items = [values[i: i + size] for i in range(0, len(values), size)]
    out, x = b"", 0
    least_run = 2 if size >= 2 else 3
    while x < len(items):
        run = 1
        while x + run < len(items) and run < 129 and items[x + run] == items[x]:
            run += 1
        if run >= least_run:
            out += bytes((run + 126,)) + items[x]
            x += run
            continue
        end = x + 1
        while end < len(items) and end - x < 128:
            ahead = 1
            while end + ahead < len(items) and ahead < least_run and items[end + ahead] == items[end]:
                ahead += 1
            if ahead >= least_run:
                break
            end += 1
        out += bytes((end - x - 1,)) + b"".join(items[x:end])
        x = end
    return out


def code_picture(values, width, height, fmt):
    """The uncoded values of a picture of `fmt`'s kind as coded rows, plane
    after plane."""
    out, at = b"", 0
    for size in plane_sizes(fmt):
        for _ in range(height):
            out += code_row(values[at: at + width * size], size)
            at += width * size
    return out


def row_starts(coded, width, height, fmt):
    """Where each coded row of each plane starts, walking its packets."""
    starts, at = [], 0
    for size in plane_sizes(fmt):
        for _ in range(height):
            starts.append(at)
            done = 0
            while done < width:
                control = coded[at]
                count = control + 1 if control < 128 else control - 126
                at += 1 + (count * size if control < 128 else size)
                done += count
    return starts


def row_index(picture, every):
    """The row index of a coded picture: rows 0, every, 2 x every ... of each
    plane, 4 bytes each."""
    starts = row_starts(picture.data, picture.width, picture.height, picture.format)
    chosen = [starts[plane * picture.height + y] for plane in range(len(plane_sizes(picture.format)))
              for y in range(0, picture.height, every)]
    return struct.pack("<%dI" % len(chosen), *chosen)


def aligned(offset, align=4):
    return (offset + align - 1) // align * align


def b565(pictures):
    """A B565 table of the pictures, each one's data aligned to 4."""
    end = B565_HEAD + B565_ENTRY * len(pictures)
    table, data = B565 + struct.pack("<I", len(pictures)), b""
    for p in pictures:
        offset = aligned(end + len(data))
        data += bytes(offset - end - len(data)) + p.data
        table += struct.pack("<5I", offset, len(p.data), p.width, p.height, p.format)
    return table + data


def b5t2(pictures, every=0, version=1, header_extra=b"", entry_extra=b""):
    """A B5T2 table of the pictures, each one's data aligned to 4, and where
    `every` is set, each coded picture's row index after its data. Fields of
    a later version may follow the header's (`header_extra`) and each entry's
    (`entry_extra`), multiples of 4 bytes."""
    head = B5T2_HEAD + len(header_extra)
    entry_size = B5T2_ENTRY + len(entry_extra)
    end = head + entry_size * len(pictures)
    entries, data = b"", b""
    for p in pictures:
        offset = aligned(end + len(data))
        data += bytes(offset - end - len(data)) + p.data
        index_offset, interval = 0, 0
        if every and p.format & CODED:
            index_offset, interval = aligned(end + len(data)), every
            data += bytes(index_offset - end - len(data)) + row_index(p, every)
        entries += struct.pack("<7I", offset, len(p.data), p.width, p.height, p.format, index_offset,
                               interval) + entry_extra
    header = B5T2 + struct.pack("<4I", version, head, entry_size, len(pictures)) + header_extra
    return header + entries + data


def entries(blob):
    """The pictures of a table of either layout, each with its data."""
    if blob[:4] == B565:
        count, head, entry_size = struct.unpack_from("<I", blob, 4)[0], B565_HEAD, B565_ENTRY
    elif blob[:4] == B5T2:
        head, entry_size, count = struct.unpack_from("<3I", blob, 8)
    else:
        raise ValueError("no table: %r" % blob[:8])
    found = []
    for i in range(count):
        offset, size, width, height, fmt = struct.unpack_from("<5I", blob, head + entry_size * i)
        found.append(Picture(width, height, fmt, blob[offset: offset + size]))
    return found
