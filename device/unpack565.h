/*
 * unpack565.h: the pictures of a table that bmp565-export writes, and the
 * rows that it run-length codes (--table, --compress=rle), read as firmware
 * reads them.
 *
 * The reader works on the data where they lie in memory (flash, or a C
 * array), allocates nothing and needs only <stddef.h> and <stdint.h>: it
 * builds freestanding, as C99 or as C++11. A coded picture is decoded a row
 * at a time into the caller's buffer of one row: nothing more is needed.
 * Every read is checked against the size the caller gives: a damaged, cut or
 * hostile blob gives a status other than UNPACK565_OK and nothing outside
 * the blob is read, nor anything outside the row buffer written, whatever
 * the fields hold, with a 16-, 32- or 64-bit size_t alike.
 *
 * Every field of a table is 4 bytes, little-endian. There are two layouts.
 *
 * B565, the table that earlier versions of bmp565-export wrote:
 *   byte 0             "B565"
 *   byte 4             N, the number of pictures
 *   byte 8 + 20 * i    picture i: offset, size, width, height, format
 *
 * B5T2, the table that bmp565-export writes (H = 20, E = 28), whose header
 * and entries carry their own sizes, so that later versions append fields
 * that a reader of this one passes over:
 *   byte 0             "B5T2"
 *   byte 4             the version: 1; a reader refuses a later one, which
 *                      changes what these fields mean (fields appended to
 *                      the header or the entries do not change it)
 *   byte 8             H, the header's size in bytes: 20 or more, a
 *                      multiple of 4; the entries start there
 *   byte 12            E, an entry's size in bytes: 28 or more, a multiple
 *                      of 4
 *   byte 16            N, the number of pictures
 *   byte 20 ... H - 1  fields of later versions: the loop count of an
 *                      animation comes first, at byte 20
 *   byte H + E * i     picture i:
 *     entry byte 0       offset, size, width, height, format, as in B565
 *     entry byte 20      the row index's offset from the blob's start
 *                        (0 without one)
 *     entry byte 24      R, the rows between two rows of the index (0: no
 *                        index)
 *     entry byte 28 ...  fields of later versions: an animation frame's x,
 *                        y and delay in milliseconds come first, at entry
 *                        bytes 28, 32 and 36 (its width and height are the
 *                        picture's)
 *
 * Each picture's offset is that of its data from the blob's start, and its
 * size their bytes. The format's bits: 0-7 the kind of value, 8 each value
 * high byte first, 9 rows bottom-up, 10 rows run-length coded; the others
 * are 0 (later versions may give them a meaning: a reader refuses a bit it
 * does not know). The kinds, and the planes of rows that their data hold,
 * each plane `height` rows of `width` values:
 *   kind 1  RGB565 values, 2 bytes each
 *   kind 2  RGB565 values, 2 bytes each, then the alpha plane, 1 byte each
 *   kind 3  each RGB565 value's 2 bytes and its alpha, 3 bytes each
 * and from kind 4 on, the colour formats of bmp565-export(1)'s
 * --color-format, one plane each, uncoded (a coded one is refused), each
 * row ceil(width x bits / 8) bytes (its stride), starting on a byte; pixels
 * below a byte fill it from its most significant bit:
 *   kind 4  RGB332, 8 bits        kind 10  AL88, 16 bits: grey, then alpha
 *   kind 5  RGB666, 24 bits       kind 11  A8, 8 bits
 *   kind 6  RGB888, 24 bits       kind 12  A4, 4 bits
 *   kind 7  XRGB8888, 32 bits     kind 13  A2, 2 bits
 *   kind 8  ARGB8888, 32 bits     kind 14  A1, 1 bit
 *   kind 9  L8, 8 bits            kind 15  mono, 1 bit
 * where bit 8 gives the bytes of RGB888's, XRGB8888's and ARGB8888's values
 * high byte first (R, G, B; A, R, G, B), and without it low byte first.
 * Later versions add kinds from 16 on (indexed colour whose palette leads
 * the picture's data); a reader refuses a kind it does not know. Rows are
 * counted as they are stored: with bit 9, the first row is the picture's
 * bottom one. An uncoded picture's size is the bytes of a row of all its
 * planes (width x the bytes of a pixel, or the stride) x height.
 *
 * Coded rows: each row of each plane on its own, as packets of a control
 * byte C and
 *   C = 0x00..0x7F  C + 1 values as they are (1 to 128)
 *   C = 0x80..0xFF  one value, repeated C - 126 times (2 to 129)
 * where a value is its bytes as the uncoded row holds them. No packet
 * crosses the end of a row, and the data end with the last row's packets.
 * A row of w values of s bytes takes at most w * s + (w + 127) / 128 bytes.
 *
 * The row index of a coded picture (B5T2 only) lets firmware start at a
 * row in the middle of the picture without decoding the rows above it: for
 * each plane, the offsets of rows 0, R, 2R, ... from the picture's data
 * (4 bytes each, ceil(height / R) of them), the first plane's first.
 */
#ifndef UNPACK565_H
#define UNPACK565_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define UNPACK565_KIND_RGB565 1u
#define UNPACK565_KIND_ALPHA_PLANE 2u
#define UNPACK565_KIND_INTERLEAVED 3u
#define UNPACK565_KIND_RGB332 4u
#define UNPACK565_KIND_RGB666 5u
#define UNPACK565_KIND_RGB888 6u
#define UNPACK565_KIND_XRGB8888 7u
#define UNPACK565_KIND_ARGB8888 8u
#define UNPACK565_KIND_L8 9u
#define UNPACK565_KIND_AL88 10u
#define UNPACK565_KIND_A8 11u
#define UNPACK565_KIND_A4 12u
#define UNPACK565_KIND_A2 13u
#define UNPACK565_KIND_A1 14u
#define UNPACK565_KIND_MONO 15u
#define UNPACK565_KIND_MASK 0xFFu
#define UNPACK565_BIG_ENDIAN 0x100u
#define UNPACK565_BOTTOM_UP 0x200u
#define UNPACK565_CODED 0x400u

/* Every call returns one of these: OK, or what is wrong with the data or
 * with the call. */
enum unpack565_status {
    UNPACK565_OK,
    UNPACK565_NOT_TABLE,  /* shorter than its header and entries, no B565 or B5T2, or sizes that do not hold */
    UNPACK565_NO_PICTURE, /* an index at or beyond the count */
    UNPACK565_OUTSIDE,    /* a picture's data, or its row index, beyond the blob's end */
    UNPACK565_SHORT,      /* the coded data end before the picture does */
    UNPACK565_CROSSING,   /* a packet that goes past the end of its row */
    UNPACK565_KIND,       /* a kind of value, or a format bit, that it does not know */
    UNPACK565_VERSION,    /* a B5T2 table of a later version */
    UNPACK565_SIZE,       /* a width or height of 0, or an uncoded picture whose size is not its rows' bytes x h */
    UNPACK565_TOO_WIDE,   /* a row that does not fit in the caller's row buffer, or in a size_t */
    UNPACK565_TRAILING,   /* bytes after the last coded row */
    UNPACK565_INDEX,      /* a row index that does not hold: a row past the data, or one the rows before do not end at */
    UNPACK565_NO_ROW      /* a row or plane beyond the picture's, every row already read, or a coded row asked for
                             where it lies */
};

/* An opened table. Made by unpack565_open; its fields are to be read, not set. */
struct unpack565_table {
    const uint8_t *blob;
    size_t size;
    uint32_t count;       /* the number of pictures */
    uint32_t version;     /* 0 for B565, else B5T2's version */
    size_t entries;       /* where the first entry starts */
    uint32_t entry_size;
};

/* A picture checked for decoding. Made by unpack565_get or unpack565_describe
 * (and unpack565_use_index); its fields are to be read, not set. */
struct unpack565_picture {
    const uint8_t *data;  /* the picture's data, where they lie */
    size_t size;          /* their bytes */
    uint32_t offset;      /* their offset from the blob's start; 0 for a picture without a table */
    uint32_t width;
    uint32_t height;
    uint32_t format;
    uint32_t kind;        /* format & UNPACK565_KIND_MASK */
    unsigned planes;      /* 1, or 2 for an alpha plane */
    size_t stride;        /* the bytes of a row of the first plane, uncoded: for the colour formats' kinds,
                             ceil(width x bits / 8) */
    const uint8_t *index; /* the row index, or NULL */
    uint32_t interval;    /* R, the rows between two rows of the index; 0 without one */
};

/* Where a reading of rows stands: `plane`, `y`, `row_bytes` and
 * `value_size` are those of the row that unpack565_next decodes next
 * (`plane` is `planes` once every row has been read). Made by
 * unpack565_start; its fields are to be read, not set. */
struct unpack565_rows {
    const uint8_t *data;  /* the picture's data and their end */
    const uint8_t *end;
    const uint8_t *next;  /* where the next row starts */
    const uint8_t *index;
    uint32_t interval;
    uint32_t width;
    uint32_t height;
    uint32_t kind;
    uint32_t y;
    unsigned plane;
    unsigned planes;
    int coded;
    size_t row_bytes;
    size_t value_size;
    uint32_t to_mark;     /* rows to the next row of the index */
};

/*
 * Opens the table at the start of the `size` bytes at `blob`, of either
 * layout: checks its magic, its version and that its header and every entry
 * lie within `size` (not the pictures: unpack565_get checks each one).
 * Returns OK, NOT_TABLE or VERSION; `table` is set only on OK.
 */
enum unpack565_status unpack565_open(struct unpack565_table *table, const uint8_t *blob, size_t size);

/*
 * Picture `index` (from 0) of an opened table, checked as unpack565_describe
 * checks a picture, and its data and row index checked to lie inside the
 * blob. Returns OK, NO_PICTURE (an index at or beyond the count), OUTSIDE,
 * INDEX (a row index on an uncoded picture, or an offset without an
 * interval), or what unpack565_describe returns; `picture` is set only on OK.
 */
enum unpack565_status unpack565_get(const struct unpack565_table *table, uint32_t index,
                                    struct unpack565_picture *picture);

/*
 * A picture without a table: the `size` bytes at `data` of `width` x
 * `height` pixels in `format` (a C array of the c format, its kind given by
 * the caller, or the format field of a c table's entry). Returns OK; SIZE for
 * a width or height of 0, or an uncoded picture whose size is not height x
 * the bytes of a row of all its planes; KIND for a kind or a format bit it
 * does not know, or a colour format's kind coded; TOO_WIDE where a row's bytes do
 * not fit in a size_t. A coded picture's rows are checked as they are read
 * (unpack565_check checks them all). `picture` is set only on OK.
 */
enum unpack565_status unpack565_describe(struct unpack565_picture *picture, const uint8_t *data, size_t size,
                                         uint32_t width, uint32_t height, uint32_t format);

/*
 * Gives a coded picture the row index of the `size` bytes at `index`, one of
 * every `interval` rows (the table's R): ceil(height / interval) offsets a
 * plane, 4 bytes each, little-endian. Returns OK, or INDEX for an uncoded
 * picture, an interval of 0, or an index shorter than that (bytes after it
 * are left alone). Each offset is checked when it is used.
 */
enum unpack565_status unpack565_use_index(struct unpack565_picture *picture, const uint8_t *index, size_t size,
                                          uint32_t interval);

/* The bytes of a value of plane `plane` (from 0) of a picture of `kind` (1
 * for the kinds of pixels below a byte, whose rows are read as bytes); 0
 * where it has no such plane, or for a kind it does not know. */
size_t unpack565_value_size(uint32_t kind, unsigned plane);

/* The bits of a pixel of `kind` in all its planes: 16 for RGB565, 24 with
 * its alpha, 1 to 32 for the colour formats' kinds; 0 for a kind it does not
 * know. */
unsigned unpack565_pixel_bits(uint32_t kind);

/*
 * Starts reading the rows of `picture`, coded or not, at row `y` of plane
 * `plane`, as stored: through the row index where the picture has one, else
 * by passing over the rows before it, each checked as unpack565_next checks
 * it. Returns OK, NO_ROW (a row or plane beyond the picture's), or what
 * passing over the rows found (SHORT, CROSSING, INDEX). `rows` is set only
 * on OK; `picture` may go once it is.
 */
enum unpack565_status unpack565_start(struct unpack565_rows *rows, const struct unpack565_picture *picture,
                                      unsigned plane, uint32_t y);

/*
 * Decodes the next row into `row`, which has room for `room` bytes: the
 * width's values of the plane's value size (the stride of a colour format's
 * kind), as the uncoded row holds them.
 * After a plane's last row comes the next plane's first. Returns OK; NO_ROW
 * once every row has been read; TOO_WIDE where the row does not fit in
 * `room`; SHORT, CROSSING or INDEX where the coded row does not hold. On any
 * status but OK the reading stays where it was, nothing is read beyond the
 * picture's data and nothing written beyond the row; where the data are at
 * fault, part of `row` may have been written.
 */
enum unpack565_status unpack565_next(struct unpack565_rows *rows, uint8_t *row, size_t room);

/*
 * Passes over the rows not yet read, checking each one, and the data's end:
 * OK where the data end with the last row; TRAILING where bytes follow it;
 * SHORT, CROSSING or INDEX as unpack565_next finds them. The reading is at
 * its end after OK, where it was after anything else.
 */
enum unpack565_status unpack565_finish(struct unpack565_rows *rows);

/* Checks every row of `picture` and the end of its data, as unpack565_start
 * at row 0 and unpack565_finish do: once at start-up for a blob of an
 * external flash, for instance. */
enum unpack565_status unpack565_check(const struct unpack565_picture *picture);

/*
 * Row `y` of plane `plane` of an uncoded picture, where it lies: `*row` is
 * set to its first byte (its bytes are the width times the plane's value
 * size; for a colour format's kind, the picture's stride, its pixels packed).
 * Returns OK, or NO_ROW for a row or plane beyond the picture's, or
 * for any row of a coded picture (whose rows are read with unpack565_start
 * and unpack565_next).
 */
enum unpack565_status unpack565_row_at(const struct unpack565_picture *picture, unsigned plane, uint32_t y,
                                       const uint8_t **row);

#ifdef __cplusplus
}
#endif

#endif /* UNPACK565_H */
