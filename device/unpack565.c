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

size_t unpack565_value_size(uint32_t kind, unsigned plane)
{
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

/* The bytes of a pixel in all the planes of `kind`. */
static size_t pixel_bytes(uint32_t kind)
{
    size_t bytes = 0;
    unsigned plane;

    for (plane = 0; unpack565_value_size(kind, plane) != 0; ++plane)
        bytes += unpack565_value_size(kind, plane);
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
    /* A row of every plane together: each plane's row fits in a size_t then. */
    if (!fits_size(width, WIDEST_VALUE))
        return UNPACK565_TOO_WIDE;
    row_bytes = (size_t)width * pixel_bytes(kind);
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
    picture->stride = (size_t)width * unpack565_value_size(kind, 0);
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
    rows->row_bytes = (size_t)rows->width * rows->value_size;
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

/* Fills `count` values of 2 bytes, `a` then `b` each. */
static void fill2(uint8_t *out, uint8_t a, uint8_t b, size_t count)
{
    size_t i;

    for (i = 0; i < count; ++i) {
        out[2 * i] = a;
        out[2 * i + 1] = b;
    }
}

static void fill(uint8_t *out, const uint8_t *value, size_t value_size, size_t count)
{
    size_t i, j;

    if (value_size == 1) {
        for (i = 0; i < count; ++i)
            out[i] = value[0];
    } else if (value_size == 2) {
        fill2(out, value[0], value[1], count);
    } else {
        for (i = 0; i < count; ++i)
            for (j = 0; j < value_size; ++j)
                out[i * value_size + j] = value[j];
    }
}

static void copy(uint8_t *out, const uint8_t *in, size_t bytes)
{
    size_t i;

    for (i = 0; i < bytes; ++i)
        out[i] = in[i];
}

/*
 * Decodes the coded row at `*at` of `row_bytes` bytes of values of
 * `value_size` into `row` (or only checks it where `row` is NULL), the data
 * ending at `end`; `*at` moves past the row on OK only.
 */
static enum unpack565_status decode_row(const uint8_t **at, const uint8_t *end, uint8_t *row, size_t row_bytes,
                                        size_t value_size)
{
    const uint8_t *in = *at;
    size_t done = 0;

    while (done < row_bytes) {
        unsigned control;
        size_t bytes;

        if (in == end)
            return UNPACK565_SHORT;
        control = *in++;
        if (control < LONGEST_LITERAL) {
            bytes = (control + 1u) * value_size;
            if (bytes > row_bytes - done)
                return UNPACK565_CROSSING;
            if (bytes > (size_t)(end - in))
                return UNPACK565_SHORT;
            if (row != NULL)
                copy(row + done, in, bytes);
            in += bytes;
        } else {
            bytes = (control - (LONGEST_LITERAL - 2u)) * value_size;
            if (bytes > row_bytes - done)
                return UNPACK565_CROSSING;
            if (value_size > (size_t)(end - in))
                return UNPACK565_SHORT;
            if (row != NULL)
                fill(row + done, in, value_size, bytes / value_size);
            in += value_size;
        }
        done += bytes;
    }
    *at = in;
    return UNPACK565_OK;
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
            copy(row, next, rows->row_bytes);
        next += rows->row_bytes;
    } else {
        enum unpack565_status status = decode_row(&next, rows->end, row, rows->row_bytes, rows->value_size);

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
            started.next += (size_t)picture->height * started.width * unpack565_value_size(started.kind, from);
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
