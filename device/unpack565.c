/*
 * unpack565.c: the table reader and row decoder of unpack565.h.
 *
 * Every length is checked before the bytes it covers are touched, by
 * comparing it with what remains (a difference of two pointers into the same
 * data, or a size less an offset already checked), never by adding to a
 * pointer first: a field of 0xFFFFFFF0 cannot wrap an address or a size_t.
 */
#include "unpack565.h"

#define HEAD_B565 8u
#define ENTRY_B565 20u
#define HEAD_B5T2 20u
#define ENTRY_B5T2 28u
#define VERSION_B5T2 1u
#define LONGEST_LITERAL 128u
#define KNOWN_BITS (UNPACK565_KIND_MASK | UNPACK565_BIG_ENDIAN | UNPACK565_BOTTOM_UP | UNPACK565_CODED)
#define WIDEST_VALUE 3u

static uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static int has_magic(const uint8_t *blob, char third, char fourth)
{
    return blob[0] == 'B' && blob[1] == '5' && blob[2] == (uint8_t)third && blob[3] == (uint8_t)fourth;
}

/* The version, the entries' place and size, and the count of a B5T2 header
 * of `size` bytes or more. */
static enum unpack565_status open_b5t2(struct unpack565_table *table, const uint8_t *blob, size_t size)
{
    uint32_t version = le32(blob + 4), head = le32(blob + 8), entry = le32(blob + 12);

    if (version == 0)
        return UNPACK565_NOT_TABLE;
    if (version > VERSION_B5T2)
        return UNPACK565_VERSION;
    if (head < HEAD_B5T2 || head % 4 != 0 || head > size || entry < ENTRY_B5T2 || entry % 4 != 0)
        return UNPACK565_NOT_TABLE;
    table->version = version;
    table->entries = head;
    table->entry_size = entry;
    table->count = le32(blob + 16);
    return UNPACK565_OK;
}

enum unpack565_status unpack565_open(struct unpack565_table *table, const uint8_t *blob, size_t size)
{
    struct unpack565_table opened;

    if (size >= HEAD_B565 && has_magic(blob, '6', '5')) {
        opened.version = 0;
        opened.entries = HEAD_B565;
        opened.entry_size = ENTRY_B565;
        opened.count = le32(blob + 4);
    } else if (size >= HEAD_B5T2 && has_magic(blob, 'T', '2')) {
        enum unpack565_status status = open_b5t2(&opened, blob, size);

        if (status != UNPACK565_OK)
            return status;
    } else {
        return UNPACK565_NOT_TABLE;
    }
    /* Every entry inside the blob: count x entry size <= what follows the header. */
    if ((size - opened.entries) / opened.entry_size < opened.count)
        return UNPACK565_NOT_TABLE;
    opened.blob = blob;
    opened.size = size;
    *table = opened;
    return UNPACK565_OK;
}

/* The bits of a pixel of the colour formats' kinds, from kind 4 on. */
static const uint8_t colour_bits[] = {8, 24, 24, 32, 32, 8, 16, 8, 4, 2, 1, 1};
#define FIRST_COLOUR_KIND UNPACK565_KIND_RGB332
#define LAST_COLOUR_KIND UNPACK565_KIND_MONO

static int colour_kind(uint32_t kind)
{
    return kind >= FIRST_COLOUR_KIND && kind <= LAST_COLOUR_KIND;
}

unsigned unpack565_pixel_bits(uint32_t kind)
{
    if (kind == UNPACK565_KIND_RGB565)
        return 16u;
    if (kind == UNPACK565_KIND_ALPHA_PLANE || kind == UNPACK565_KIND_INTERLEAVED)
        return 24u;
    return colour_kind(kind) ? colour_bits[kind - FIRST_COLOUR_KIND] : 0u;
}

size_t unpack565_value_size(uint32_t kind, unsigned plane)
{
    if (colour_kind(kind)) {
        unsigned bits = colour_bits[kind - FIRST_COLOUR_KIND];

        return plane != 0 ? 0u : bits < 8u ? 1u : bits / 8u;
    }
    if (kind == UNPACK565_KIND_RGB565)
        return plane == 0 ? 2u : 0u;
    if (kind == UNPACK565_KIND_ALPHA_PLANE)
        return plane == 0 ? 2u : plane == 1 ? 1u : 0u;
    if (kind == UNPACK565_KIND_INTERLEAVED)
        return plane == 0 ? 3u : 0u;
    return 0;
}

/* Whether `count` things of `each` bytes fit in a size_t. */
static int fits_size(uint32_t count, size_t each)
{
    return count <= (size_t)-1 / each;
}

/* The bytes of a pixel in all the planes of `kind`; for a kind of pixels
 * below a byte, 1. */
static size_t pixel_bytes(uint32_t kind)
{
    size_t bytes = 0;
    unsigned plane;

    for (plane = 0; unpack565_value_size(kind, plane) != 0; ++plane)
        bytes += unpack565_value_size(kind, plane);
    return bytes;
}

/* The bytes of a row of `width` pixels of plane `plane` of `kind`, which
 * fit in a size_t: ceil(width * bits / 8), each row starting on a byte. */
static size_t plane_row_bytes(uint32_t kind, unsigned plane, uint32_t width)
{
    unsigned bits = unpack565_pixel_bits(kind);

    if (colour_kind(kind) && bits < 8u) {
        uint32_t per_byte = 8u / bits;

        return (size_t)(width / per_byte + (width % per_byte != 0 ? 1u : 0u));
    }
    return (size_t)width * unpack565_value_size(kind, plane);
}

/* The bytes of a row of every plane together. */
static size_t all_planes_row_bytes(uint32_t kind, uint32_t width)
{
    size_t bytes = 0;
    unsigned plane;

    for (plane = 0; unpack565_value_size(kind, plane) != 0; ++plane)
        bytes += plane_row_bytes(kind, plane, width);
    return bytes;
}

enum unpack565_status unpack565_describe(struct unpack565_picture *picture, const uint8_t *data, size_t size,
                                         uint32_t width, uint32_t height, uint32_t format)
{
    uint32_t kind = format & UNPACK565_KIND_MASK;
    size_t row_bytes;

    if (width == 0 || height == 0)
        return UNPACK565_SIZE;
    if ((format & ~(uint32_t)KNOWN_BITS) != 0 || pixel_bytes(kind) == 0)
        return UNPACK565_KIND;
    /* The colour formats' rows are not coded. */
    if (colour_kind(kind) && (format & UNPACK565_CODED) != 0)
        return UNPACK565_KIND;
    /* A row of every plane together: each plane's row fits in a size_t then. */
    if (!fits_size(width, colour_kind(kind) ? pixel_bytes(kind) : WIDEST_VALUE))
        return UNPACK565_TOO_WIDE;
    row_bytes = all_planes_row_bytes(kind, width);
    if ((format & UNPACK565_CODED) == 0 && (size % row_bytes != 0 || size / row_bytes != height))
        return UNPACK565_SIZE;
    picture->data = data;
    picture->size = size;
    picture->offset = 0;
    picture->width = width;
    picture->height = height;
    picture->format = format;
    picture->kind = kind;
    picture->planes = unpack565_value_size(kind, 1) != 0 ? 2u : 1u;
    picture->stride = plane_row_bytes(kind, 0, width);
    picture->index = NULL;
    picture->interval = 0;
    return UNPACK565_OK;
}

/* The rows of the index of each plane: ceil(height / interval). */
static uint32_t indexed_rows(uint32_t height, uint32_t interval)
{
    return (height - 1u) / interval + 1u;
}

enum unpack565_status unpack565_use_index(struct unpack565_picture *picture, const uint8_t *index, size_t size,
                                          uint32_t interval)
{
    if ((picture->format & UNPACK565_CODED) == 0 || interval == 0 ||
        size / 4u / picture->planes < indexed_rows(picture->height, interval))
        return UNPACK565_INDEX;
    picture->index = index;
    picture->interval = interval;
    return UNPACK565_OK;
}

enum unpack565_status unpack565_get(const struct unpack565_table *table, uint32_t index,
                                    struct unpack565_picture *picture)
{
    struct unpack565_picture got;
    const uint8_t *p;
    uint32_t offset, size, index_offset = 0, interval = 0;
    enum unpack565_status status;

    if (index >= table->count)
        return UNPACK565_NO_PICTURE;
    /* open() has checked that every entry lies inside the blob. */
    p = table->blob + table->entries + (size_t)index * table->entry_size;
    offset = le32(p);
    size = le32(p + 4);
    if (offset > table->size || size > table->size - offset)
        return UNPACK565_OUTSIDE;
    status = unpack565_describe(&got, table->blob + offset, size, le32(p + 8), le32(p + 12), le32(p + 16));
    if (status != UNPACK565_OK)
        return status;
    got.offset = offset;
    if (table->version != 0) {
        index_offset = le32(p + 20);
        interval = le32(p + 24);
    }
    if (interval != 0) {
        if ((got.format & UNPACK565_CODED) == 0)
            return UNPACK565_INDEX;
        if (index_offset > table->size ||
            unpack565_use_index(&got, table->blob + index_offset, table->size - index_offset, interval) !=
                UNPACK565_OK)
            return UNPACK565_OUTSIDE;
    } else if (index_offset != 0) {
        return UNPACK565_INDEX;
    }
    *picture = got;
    return UNPACK565_OK;
}

/* Sets the reading at the first row of `plane`, which the picture has. */
static void enter_plane(struct unpack565_rows *rows, unsigned plane)
{
    rows->plane = plane;
    rows->y = 0;
    rows->value_size = unpack565_value_size(rows->kind, plane);
    rows->row_bytes = plane_row_bytes(rows->kind, plane, rows->width);
    rows->to_mark = rows->interval;
}

/* Where the index puts row `y` (a multiple of the interval) of `plane`:
 * NULL where it lies at or past the data's end. */
static const uint8_t *indexed_row(const struct unpack565_rows *rows, unsigned plane, uint32_t y)
{
    size_t entry = (size_t)plane * indexed_rows(rows->height, rows->interval) + y / rows->interval;
    uint32_t offset = le32(rows->index + 4u * entry);

    return offset < (size_t)(rows->end - rows->data) ? rows->data + offset : NULL;
}

/*
 * The inner loops move a word at a time: with GCC and Clang through
 * __builtin_memcpy of a constant size, which becomes one load or store where
 * the processor takes unaligned words (a Cortex-M3 or M4, x86) and byte
 * moves where it does not, and calls no library; with other compilers, or
 * where UNPACK565_BYTE_MOVES is defined (the tests build both), byte by byte.
 * Literals lie at any offset, after their control byte. The packet loop is
 * one template, made a function of its own for each value size so that the
 * compiler knows the size (INLINE asks GCC and Clang to do so at -Os too).
 */
#if (defined(__GNUC__) || defined(__clang__)) && !defined(UNPACK565_BYTE_MOVES)
#define MOVE(out, in, bytes) __builtin_memcpy((out), (in), (bytes))
#define INLINE static inline __attribute__((always_inline))
#else
#define MOVE(out, in, bytes) move_bytes((out), (in), (bytes))
#define INLINE static
static void move_bytes(void *out, const void *in, size_t bytes)
{
    uint8_t *to = (uint8_t *)out;
    const uint8_t *from = (const uint8_t *)in;

    while (bytes-- > 0)
        *to++ = *from++;
}
#endif

/* Copies `count` values of `value_size` bytes (1 to 3): whole words, then
 * what is left, which for values of 2 bytes is one value or none. One value,
 * the commonest literal of a photo, is moved at once. */
INLINE void copy(uint8_t *out, const uint8_t *in, size_t count, size_t value_size)
{
    size_t bytes = count * value_size;
    uint8_t *const words_end = out + (bytes & ~(size_t)3);

    if (count == 1 && value_size > 1) {
        MOVE(out, in, value_size);
        return;
    }
    /* Tested at the end, as -Os otherwise does not. */
    if (out != words_end) {
        do {
            MOVE(out, in, 4);
            out += 4;
            in += 4;
        } while (out != words_end);
    }
    if (value_size == 2) {
        if ((bytes & 2) != 0)
            MOVE(out, in, 2);
    } else {
        for (bytes &= 3; bytes != 0; --bytes)
            *out++ = *in++;
    }
}

/* Fills `count` values (a run's: 2 or more) of `value_size` bytes (1 to 3)
 * with the one at `value`, a word at a time: a word holds 4 values of 1 byte
 * or 2 of 2, and 3 words 4 values of 3 (fewer than 4 are moved one by one). A
 * word of equal halves, or of equal bytes, is the same in either byte order. */
INLINE void fill(uint8_t *out, const uint8_t *value, size_t count, size_t value_size)
{
    uint32_t word, words[3];
    uint16_t half;
    uint8_t *words_end;

    if (value_size == 1) {
        word = value[0] * 0x01010101u;
        for (words_end = out + (count & ~(size_t)3); out != words_end; out += 4)
            MOVE(out, &word, 4);
        for (count &= 3; count != 0; --count)
            *out++ = value[0];
    } else if (value_size == 2) {
        MOVE(&half, value, 2);
        word = half | (uint32_t)half << 16;
        /* Two values, the commonest run of a photo, are one word. */
        if (count == 2) {
            MOVE(out, &word, 4);
            return;
        }
        /* At least 3 values: a word at least. */
        words_end = out + 2 * (count & ~(size_t)1);
        do {
            MOVE(out, &word, 4);
            out += 4;
        } while (out != words_end);
        if ((count & 1) != 0)
            MOVE(out, &half, 2);
    } else if (count < 4) {
        for (; count != 0; --count, out += 3)
            MOVE(out, value, 3);
    } else {
        uint8_t *pattern = (uint8_t *)words;

        MOVE(pattern, value, 3);
        MOVE(pattern + 3, value, 3);
        MOVE(pattern + 6, value, 3);
        MOVE(pattern + 9, value, 3);
        for (words_end = out + 3 * (count & ~(size_t)3); out != words_end; out += 12)
            MOVE(out, words, 12);
        copy(out, pattern, count & 3, 3);
    }
}

/*
 * Decodes the coded row at `*at` of `row_bytes` bytes of values of
 * `value_size` into `row` (or only checks it, where `write` is 0), the data
 * ending at `end`; `*at` moves past the row on OK only. Where `checked` is 0
 * the caller has made sure that the data hold as many bytes as the row can
 * take, and only the row's end is checked.
 */
INLINE enum unpack565_status decode_values(const uint8_t **at, const uint8_t *end, uint8_t *row,
                                           size_t row_bytes, size_t value_size, int write, int checked)
{
    const uint8_t *in = *at;
    size_t left = row_bytes;

    /* A row has a value at least: the test goes at the loop's end. */
    do {
        size_t count, bytes;

        if (checked && in == end)
            return UNPACK565_SHORT;
        count = *in++;
        if (count < LONGEST_LITERAL) {
            ++count;
            bytes = count * value_size;
            if (bytes > left)
                return UNPACK565_CROSSING;
            if (checked && bytes > (size_t)(end - in))
                return UNPACK565_SHORT;
            if (write)
                copy(row, in, count, value_size);
            in += bytes;
        } else {
            count -= LONGEST_LITERAL - 2u;
            bytes = count * value_size;
            if (bytes > left)
                return UNPACK565_CROSSING;
            if (checked && value_size > (size_t)(end - in))
                return UNPACK565_SHORT;
            if (write)
                fill(row, in, count, value_size);
            in += value_size;
        }
        left -= bytes;
        if (write)
            row += bytes;
    } while (left != 0);
    *at = in;
    return UNPACK565_OK;
}

static enum unpack565_status decode_bytes(const uint8_t **at, uint8_t *row, size_t row_bytes)
{
    return decode_values(at, NULL, row, row_bytes, 1, 1, 0);
}

static enum unpack565_status decode_pairs(const uint8_t **at, uint8_t *row, size_t row_bytes)
{
    return decode_values(at, NULL, row, row_bytes, 2, 1, 0);
}

static enum unpack565_status decode_triples(const uint8_t **at, uint8_t *row, size_t row_bytes)
{
    return decode_values(at, NULL, row, row_bytes, 3, 1, 0);
}

static enum unpack565_status decode_checked(const uint8_t **at, const uint8_t *end, uint8_t *row, size_t row_bytes,
                                            size_t value_size)
{
    return decode_values(at, end, row, row_bytes, value_size, row != NULL, 1);
}

/*
 * Decodes the coded row at `*at` of `width` values of `value_size` bytes into
 * `row`, or only checks it where `row` is NULL. A row takes at most a control
 * byte and a value's bytes for each of its values (every packet a literal of
 * one value): where the data hold that much, no packet of the row can go past
 * their end, and the loops for each value size that check only the row's end
 * decode it.
 */
static enum unpack565_status decode_row(const uint8_t **at, const uint8_t *end, uint8_t *row, uint32_t width,
                                        size_t value_size)
{
    size_t row_bytes = (size_t)width * value_size, held = (size_t)(end - *at);

    if (row == NULL || held < row_bytes || held - row_bytes < width)
        return decode_checked(at, end, row, row_bytes, value_size);
    if (value_size == 1)
        return decode_bytes(at, row, row_bytes);
    if (value_size == 2)
        return decode_pairs(at, row, row_bytes);
    return decode_triples(at, row, row_bytes);
}

/* Reads the next row into `row`, or passes over it where `row` is NULL; a
 * row is left to read. */
static enum unpack565_status step(struct unpack565_rows *rows, uint8_t *row)
{
    const uint8_t *next = rows->next;
    unsigned plane = rows->plane;
    uint32_t y = rows->y + 1u;
    int marked;

    if (!rows->coded) {
        if (row != NULL)
            copy(row, next, rows->row_bytes, 1);
        next += rows->row_bytes;
    } else {
        enum unpack565_status status = decode_row(&next, rows->end, row, rows->width, rows->value_size);

        if (status != UNPACK565_OK)
            return status;
    }
    if (y == rows->height) {
        ++plane;
        y = 0;
    }
    /* Where the row reached is one of the index, the rows read must end where it says. */
    marked = rows->interval != 0 && (y == 0 || rows->to_mark == 1u);
    if (marked && plane < rows->planes && indexed_row(rows, plane, y) != next)
        return UNPACK565_INDEX;
    rows->next = next;
    if (y == 0) {
        if (plane < rows->planes)
            enter_plane(rows, plane);
        else
            rows->plane = plane;
    } else {
        rows->y = y;
        if (rows->interval != 0)
            rows->to_mark = marked ? rows->interval : rows->to_mark - 1u;
    }
    return UNPACK565_OK;
}

enum unpack565_status unpack565_start(struct unpack565_rows *rows, const struct unpack565_picture *picture,
                                      unsigned plane, uint32_t y)
{
    struct unpack565_rows started;
    uint32_t from = 0;

    if (plane >= picture->planes || y >= picture->height)
        return UNPACK565_NO_ROW;
    started.data = picture->data;
    started.end = picture->data + picture->size;
    started.index = picture->index;
    started.interval = picture->interval;
    started.width = picture->width;
    started.height = picture->height;
    started.kind = picture->kind;
    started.planes = picture->planes;
    started.coded = (picture->format & UNPACK565_CODED) != 0;
    enter_plane(&started, 0);
    started.next = picture->data;
    if (!started.coded) {
        /* Each plane's rows follow those of the planes before it. */
        for (from = 0; from < plane; ++from)
            started.next += (size_t)picture->height * plane_row_bytes(started.kind, from, started.width);
        enter_plane(&started, plane);
        started.next += (size_t)y * started.row_bytes;
        started.y = y;
    } else if (started.interval != 0) {
        from = y - y % started.interval;
        started.next = indexed_row(&started, plane, from);
        if (started.next == NULL)
            return UNPACK565_INDEX;
        enter_plane(&started, plane);
        started.y = from;
    }
    while (started.plane < plane || started.y < y) {
        enum unpack565_status status = step(&started, NULL);

        if (status != UNPACK565_OK)
            return status;
    }
    *rows = started;
    return UNPACK565_OK;
}

enum unpack565_status unpack565_next(struct unpack565_rows *rows, uint8_t *row, size_t room)
{
    if (rows->plane == rows->planes)
        return UNPACK565_NO_ROW;
    if (rows->row_bytes > room)
        return UNPACK565_TOO_WIDE;
    return step(rows, row);
}

enum unpack565_status unpack565_finish(struct unpack565_rows *rows)
{
    struct unpack565_rows rest = *rows;

    while (rest.plane < rest.planes) {
        enum unpack565_status status = step(&rest, NULL);

        if (status != UNPACK565_OK)
            return status;
    }
    if (rest.next != rest.end)
        return UNPACK565_TRAILING;
    *rows = rest;
    return UNPACK565_OK;
}

enum unpack565_status unpack565_check(const struct unpack565_picture *picture)
{
    struct unpack565_rows rows;
    enum unpack565_status status = unpack565_start(&rows, picture, 0, 0);

    return status != UNPACK565_OK ? status : unpack565_finish(&rows);
}

enum unpack565_status unpack565_row_at(const struct unpack565_picture *picture, unsigned plane, uint32_t y,
                                       const uint8_t **row)
{
    struct unpack565_rows rows;
    enum unpack565_status status;

    if ((picture->format & UNPACK565_CODED) != 0)
        return UNPACK565_NO_ROW;
    status = unpack565_start(&rows, picture, plane, y);
    if (status == UNPACK565_OK)
        *row = rows.next;
    return status;
}
