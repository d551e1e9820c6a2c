/*
 * The device library (device/unpack565.h, device/read565.h) against blobs,
 * coded rows and converted files made byte by byte here: every layout, every
 * packet, and every damaged, cut or hostile field the readers must refuse.
 * Plain C99 with a C library, so that the same program runs on this computer
 * (64-bit and, built with -m32, 32-bit) and on an emulated Cortex-M4.
 *
 * Each blob the readers are given is copied into a heap block of exactly its
 * size, and each row buffer is one of exactly its room followed by guard
 * bytes: under AddressSanitizer a read past a blob's end, or a write past a
 * row's, stops the program; without it the guard bytes still show a write.
 *
 * It prints a line for each failed check, then "N passed, N failed", and
 * exits with 1 where any check failed.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "read565.h"
#include "unpack565.h"

static unsigned long passed, failed;

static void check(int ok, const char *what, const char *file, int line)
{
    if (ok) {
        ++passed;
        return;
    }
    ++failed;
    printf("%s:%d: failed: %s\n", file, line, what);
}

static void check_status(int got, int want, const char *what, const char *file, int line)
{
    if (got == want) {
        ++passed;
        return;
    }
    ++failed;
    printf("%s:%d: failed: %s gave %d, not %d\n", file, line, what, got, want);
}

#define CHECK(condition) check((condition) != 0, #condition, __FILE__, __LINE__)
#define CHECK_STATUS(call, want) check_status((int)(call), (int)(want), #call, __FILE__, __LINE__)

/* ---- blobs, built byte by byte ------------------------------------------ */

#define BLOB_ROOM 20000u

struct blob {
    uint8_t bytes[BLOB_ROOM];
    size_t size;
};

static void put8(struct blob *b, unsigned value)
{
    b->bytes[b->size++] = (uint8_t)value;
}

static void set32(struct blob *b, size_t at, uint32_t value)
{
    b->bytes[at] = (uint8_t)value;
    b->bytes[at + 1] = (uint8_t)(value >> 8);
    b->bytes[at + 2] = (uint8_t)(value >> 16);
    b->bytes[at + 3] = (uint8_t)(value >> 24);
}

static void put32(struct blob *b, uint32_t value)
{
    set32(b, b->size, value);
    b->size += 4;
}

static void put_bytes(struct blob *b, const uint8_t *bytes, size_t count)
{
    memcpy(b->bytes + b->size, bytes, count);
    b->size += count;
}

static void put_magic(struct blob *b, const char *magic)
{
    put_bytes(b, (const uint8_t *)magic, 4);
}

/* A picture of a table: its fields and data, and its row index (coded
 * pictures: the offsets of every `interval`th row of each plane). */
struct fixture {
    uint32_t width, height, format;
    const uint8_t *data;
    size_t size;
    const uint32_t *index;
    size_t index_count;
    uint32_t interval;
};

/* Pads the blob to 4 bytes, then adds the picture's data, and sets the
 * entry's first fields at `entry` (both layouts): offset, size, width,
 * height, format. */
static void put_picture(struct blob *b, size_t entry, const struct fixture *picture)
{
    while (b->size % 4 != 0)
        put8(b, 0);
    set32(b, entry, (uint32_t)b->size);
    set32(b, entry + 4, (uint32_t)picture->size);
    set32(b, entry + 8, picture->width);
    set32(b, entry + 12, picture->height);
    set32(b, entry + 16, picture->format);
    put_bytes(b, picture->data, picture->size);
}

/* A B565 table of `count` pictures, their data after it, aligned to 4. */
static void make_b565(struct blob *b, const struct fixture *pictures, uint32_t count)
{
    uint32_t i;
    size_t entry;

    b->size = 0;
    put_magic(b, "B565");
    put32(b, count);
    entry = b->size;
    b->size += 20u * count;
    for (i = 0; i < count; ++i, entry += 20)
        put_picture(b, entry, &pictures[i]);
}

/*
 * A B5T2 table of `count` pictures with a header of `head` bytes and entries
 * of `entry_size` (the bytes past those this version knows filled with
 * 0xEE, as fields of a later version), each picture's data then its row
 * index after it, aligned to 4.
 */
static void make_b5t2(struct blob *b, const struct fixture *pictures, uint32_t count, uint32_t head,
                      uint32_t entry_size)
{
    uint32_t i;
    size_t entry, k;

    b->size = 0;
    put_magic(b, "B5T2");
    put32(b, 1);
    put32(b, head);
    put32(b, entry_size);
    put32(b, count);
    while (b->size < head)
        put8(b, 0xEE);
    entry = b->size;
    for (k = 0; k < (size_t)entry_size * count; ++k)
        put8(b, 0xEE);
    for (i = 0; i < count; ++i, entry += entry_size) {
        put_picture(b, entry, &pictures[i]);
        set32(b, entry + 20, 0);
        set32(b, entry + 24, pictures[i].interval);
        if (pictures[i].interval != 0) {
            while (b->size % 4 != 0)
                put8(b, 0);
            set32(b, entry + 20, (uint32_t)b->size);
            for (k = 0; k < pictures[i].index_count; ++k)
                put32(b, pictures[i].index[k]);
        }
    }
}

/* A heap copy of exactly `size` bytes (one byte where `size` is 0). */
static uint8_t *exact_copy(const uint8_t *bytes, size_t size)
{
    uint8_t *copy = (uint8_t *)malloc(size == 0 ? 1 : size);

    if (copy == NULL) {
        puts("device_test: out of memory");
        exit(2);
    }
    memcpy(copy, bytes, size);
    return copy;
}

/* ---- a coder of rows, as the export codes them ----------------------------- */

/* Codes `width` values of `value_size` bytes at `values` as one row of
 * packets at `out`; the coded bytes. */
static size_t code_row(const uint8_t *values, uint32_t width, size_t value_size, uint8_t *out)
{
    size_t coded = 0;
    uint32_t x = 0;

    while (x < width) {
        uint32_t run = 1, literal = 0;

        while (x + run < width && run < 129 &&
               memcmp(values + (x + run) * value_size, values + x * value_size, value_size) == 0)
            ++run;
        if (run >= 2) {
            out[coded++] = (uint8_t)(run + 126);
            memcpy(out + coded, values + x * value_size, value_size);
            coded += value_size;
            x += run;
            continue;
        }
        while (x + literal < width && literal < 128 &&
               (x + literal + 1 >= width || memcmp(values + (x + literal) * value_size,
                                                   values + (x + literal + 1) * value_size, value_size) != 0))
            ++literal;
        if (literal == 0)
            literal = 1;
        out[coded++] = (uint8_t)(literal - 1);
        memcpy(out + coded, values + x * value_size, literal * value_size);
        coded += literal * value_size;
        x += literal;
    }
    return coded;
}

#define PICTURE_ROOM 8000u

/* A picture's uncoded values, its coded rows, and the offset of each coded
 * row from the data's start (planes one after another). */
struct coded_picture {
    uint8_t values[PICTURE_ROOM];
    size_t values_size;
    uint8_t coded[PICTURE_ROOM];
    size_t coded_size;
    uint32_t row_offsets[256];
};

/* Value x of row y of plane `plane`: rows of runs of 3, of runs of 1 and 2,
 * of no runs, and of runs of 150 (a run of 129 and one of 21), in turn. */
static uint8_t value_byte(uint32_t x, uint32_t y, unsigned plane, size_t byte)
{
    static const uint32_t run_of[] = {3, 0, 1, 150};
    uint32_t group = y % 4u == 1u ? x * 2u / 3u : x / run_of[y % 4u];

    return (uint8_t)(group * 37u + y * 5u + byte * 11u + plane * 101u);
}

static void make_coded(struct coded_picture *p, uint32_t width, uint32_t height, uint32_t kind)
{
    unsigned plane;
    uint32_t x, y, row = 0;
    size_t value_size, byte;

    p->values_size = 0;
    p->coded_size = 0;
    for (plane = 0; (value_size = unpack565_value_size(kind, plane)) != 0; ++plane) {
        for (y = 0; y < height; ++y, ++row) {
            uint8_t *values = p->values + p->values_size;

            for (x = 0; x < width; ++x)
                for (byte = 0; byte < value_size; ++byte)
                    values[x * value_size + byte] = value_byte(x, y, plane, byte);
            p->row_offsets[row] = (uint32_t)p->coded_size;
            p->coded_size += code_row(values, width, value_size, p->coded + p->coded_size);
            p->values_size += width * value_size;
        }
    }
}

/* The index of every `interval`th row of each plane of `p`. */
static size_t make_index(const struct coded_picture *p, uint32_t height, unsigned planes, uint32_t interval,
                         uint32_t *index)
{
    size_t count = 0;
    unsigned plane;
    uint32_t y;

    for (plane = 0; plane < planes; ++plane)
        for (y = 0; y < height; y += interval)
            index[count++] = p->row_offsets[plane * height + y];
    return count;
}

/* ---- reading every row ---------------------------------------------------- */

#define GUARD 8u

/*
 * Reads every row of `picture` from row `y` of `plane` on through a buffer
 * of exactly `room` bytes (with guard bytes after it) into `out`, then
 * finishes: the first status other than OK (NO_ROW at the end gives what
 * finish says). `*written` is the bytes of the rows read.
 */
static enum unpack565_status read_rows(const struct unpack565_picture *picture, unsigned plane, uint32_t y,
                                       size_t room, uint8_t *out, size_t *written)
{
    struct unpack565_rows rows;
    uint8_t *row = (uint8_t *)malloc(room + GUARD);
    enum unpack565_status status;
    size_t i;

    *written = 0;
    if (row == NULL)
        exit(2);
    memset(row, 0xA5, room + GUARD);
    status = unpack565_start(&rows, picture, plane, y);
    while (status == UNPACK565_OK) {
        size_t bytes = rows.row_bytes;

        status = unpack565_next(&rows, row, room);
        if (status == UNPACK565_OK) {
            memcpy(out + *written, row, bytes);
            *written += bytes;
        }
    }
    for (i = 0; i < GUARD; ++i)
        CHECK(row[room + i] == 0xA5);
    free(row);
    return status == UNPACK565_NO_ROW ? unpack565_finish(&rows) : status;
}

/* Every row of picture `index` of the blob, read from an exact copy of it. */
static enum unpack565_status read_entry(const struct blob *b, size_t size, uint32_t index, uint8_t *out,
                                        size_t *written)
{
    uint8_t *copy = exact_copy(b->bytes, size);
    struct unpack565_table table;
    struct unpack565_picture picture;
    enum unpack565_status status = unpack565_open(&table, copy, size);

    *written = 0;
    if (status == UNPACK565_OK)
        status = unpack565_get(&table, index, &picture);
    if (status == UNPACK565_OK)
        status = read_rows(&picture, 0, 0, 3u * picture.width, out, written);
    free(copy);
    return status;
}

/* ---- the tests -------------------------------------------------------------- */

/* Hand-made rows: 3 x 2 RGB565, one literal row and one run row. */
static const uint8_t small_coded[] = {0x02, 1, 2, 3, 4, 5, 6, 0x81, 0xAA, 0xBB};
static const uint8_t small_values[] = {1, 2, 3, 4, 5, 6, 0xAA, 0xBB, 0xAA, 0xBB, 0xAA, 0xBB};

static void test_packets_of_every_length_and_value_size(void)
{
    /* Literals of 1 and 128, runs of 2 and 129, for values of 1, 2 and 3 bytes. */
    static const uint32_t widths[] = {1, 2, 128, 129, 130, 257, 300};
    static const uint32_t kinds[] = {UNPACK565_KIND_RGB565, UNPACK565_KIND_ALPHA_PLANE, UNPACK565_KIND_INTERLEAVED};
    static struct coded_picture p;
    static uint8_t out[PICTURE_ROOM];
    struct unpack565_picture picture;
    size_t w, k, written;

    CHECK_STATUS(unpack565_describe(&picture, small_coded, sizeof small_coded, 3, 2,
                                    UNPACK565_KIND_RGB565 | UNPACK565_CODED),
                 UNPACK565_OK);
    CHECK_STATUS(read_rows(&picture, 0, 0, 6, out, &written), UNPACK565_OK);
    CHECK(written == sizeof small_values && memcmp(out, small_values, written) == 0);
    for (k = 0; k < 3; ++k) {
        for (w = 0; w < sizeof widths / sizeof widths[0]; ++w) {
            uint8_t *data;

            make_coded(&p, widths[w], 4, kinds[k]);
            data = exact_copy(p.coded, p.coded_size);
            CHECK_STATUS(unpack565_describe(&picture, data, p.coded_size, widths[w], 4, kinds[k] | UNPACK565_CODED),
                         UNPACK565_OK);
            CHECK(picture.planes == (kinds[k] == UNPACK565_KIND_ALPHA_PLANE ? 2u : 1u));
            CHECK(picture.stride == widths[w] * (kinds[k] == UNPACK565_KIND_INTERLEAVED ? 3u : 2u));
            CHECK_STATUS(read_rows(&picture, 0, 0, 3u * widths[w], out, &written), UNPACK565_OK);
            CHECK(written == p.values_size && memcmp(out, p.values, written) == 0);
            CHECK_STATUS(unpack565_check(&picture), UNPACK565_OK);
            free(data);
        }
    }
}

/* The coder of these tests makes packets at their bounds: 129 equal values
 * in one run, 128 others in one literal. */
static void test_the_coder_of_the_tests(void)
{
    static uint8_t values[2 * 129], out[300];
    size_t i;

    for (i = 0; i < 129; ++i) {
        values[2 * i] = 0x12;
        values[2 * i + 1] = 0x34;
    }
    CHECK(code_row(values, 129, 2, out) == 3 && out[0] == 0xFF && out[1] == 0x12 && out[2] == 0x34);
    for (i = 0; i < 128; ++i)
        values[2 * i] = (uint8_t)i;
    CHECK(code_row(values, 128, 2, out) == 257 && out[0] == 0x7F && out[255] == 127);
}

static void test_uncoded_rows(void)
{
    static const uint8_t plane[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
    struct unpack565_picture picture;
    const uint8_t *row = NULL;
    uint8_t out[sizeof plane];
    size_t written;

    /* 3 x 2 with its alpha plane: 12 bytes of values, then 6 of alphas. */
    CHECK_STATUS(unpack565_describe(&picture, plane, sizeof plane, 3, 2, UNPACK565_KIND_ALPHA_PLANE), UNPACK565_OK);
    CHECK_STATUS(unpack565_row_at(&picture, 0, 1, &row), UNPACK565_OK);
    CHECK(row == plane + 6);
    CHECK_STATUS(unpack565_row_at(&picture, 1, 0, &row), UNPACK565_OK);
    CHECK(row == plane + 12);
    CHECK_STATUS(unpack565_row_at(&picture, 1, 1, &row), UNPACK565_OK);
    CHECK(row == plane + 15);
    CHECK_STATUS(unpack565_row_at(&picture, 1, 2, &row), UNPACK565_NO_ROW);
    CHECK_STATUS(unpack565_row_at(&picture, 2, 0, &row), UNPACK565_NO_ROW);
    CHECK_STATUS(read_rows(&picture, 0, 0, 6, out, &written), UNPACK565_OK);
    CHECK(written == sizeof plane && memcmp(out, plane, written) == 0);
    CHECK_STATUS(read_rows(&picture, 1, 1, 6, out, &written), UNPACK565_OK);
    CHECK(written == 3 && memcmp(out, plane + 15, 3) == 0);
    /* Bottom-up or big-endian, the rows are as stored. */
    CHECK_STATUS(unpack565_describe(&picture, plane, 12, 2, 3,
                                    UNPACK565_KIND_RGB565 | UNPACK565_BOTTOM_UP | UNPACK565_BIG_ENDIAN),
                 UNPACK565_OK);
    CHECK_STATUS(unpack565_row_at(&picture, 0, 2, &row), UNPACK565_OK);
    CHECK(row == plane + 8);
    /* A coded picture's rows lie nowhere uncoded. */
    CHECK_STATUS(unpack565_describe(&picture, small_coded, sizeof small_coded, 3, 2,
                                    UNPACK565_KIND_RGB565 | UNPACK565_CODED),
                 UNPACK565_OK);
    CHECK_STATUS(unpack565_row_at(&picture, 0, 0, &row), UNPACK565_NO_ROW);
}

static void test_pictures_that_cannot_be(void)
{
    static const uint8_t six[6] = {0};
    struct unpack565_picture picture;
    const uint32_t coded = UNPACK565_KIND_RGB565 | UNPACK565_CODED;

    CHECK_STATUS(unpack565_describe(&picture, six, 6, 0, 3, coded), UNPACK565_SIZE);
    CHECK_STATUS(unpack565_describe(&picture, six, 6, 3, 0, coded), UNPACK565_SIZE);
    /* Width 0 of 0xFFFFFFFF rows would take no bytes a row, for ever. */
    CHECK_STATUS(unpack565_describe(&picture, six, 6, 0, 0xFFFFFFFFu, coded), UNPACK565_SIZE);
    CHECK_STATUS(unpack565_describe(&picture, six, 6, 3, 1, 0), UNPACK565_KIND);
    CHECK_STATUS(unpack565_describe(&picture, six, 6, 3, 1, 16), UNPACK565_KIND);
    CHECK_STATUS(unpack565_describe(&picture, six, 6, 3, 1, 0xFF | UNPACK565_CODED), UNPACK565_KIND);
    CHECK_STATUS(unpack565_describe(&picture, six, 6, 3, 1, UNPACK565_KIND_RGB565 | 0x800u), UNPACK565_KIND);
    CHECK_STATUS(unpack565_describe(&picture, six, 6, 3, 1, UNPACK565_KIND_RGB565 | 0x80000000u), UNPACK565_KIND);
    /* An uncoded picture holds w x h x its pixel's bytes, no more, no less. */
    CHECK_STATUS(unpack565_describe(&picture, six, 6, 3, 1, UNPACK565_KIND_RGB565), UNPACK565_OK);
    CHECK_STATUS(unpack565_describe(&picture, six, 5, 3, 1, UNPACK565_KIND_RGB565), UNPACK565_SIZE);
    CHECK_STATUS(unpack565_describe(&picture, six, 6, 2, 1, UNPACK565_KIND_RGB565), UNPACK565_SIZE);
    CHECK_STATUS(unpack565_describe(&picture, six, 6, 1, 2, UNPACK565_KIND_INTERLEAVED), UNPACK565_OK);
    CHECK_STATUS(unpack565_describe(&picture, six, 6, 2, 1, UNPACK565_KIND_ALPHA_PLANE), UNPACK565_OK);
    CHECK_STATUS(unpack565_describe(&picture, six, 6, 3, 1, UNPACK565_KIND_ALPHA_PLANE), UNPACK565_SIZE);
    CHECK_STATUS(unpack565_describe(&picture, six, 0, 1, 1, UNPACK565_KIND_RGB565), UNPACK565_SIZE);
    /* w x h x 2 that wraps 32 bits: 0x40000001 x 2 rows of 2 bytes is 4 mod 2^32. */
    CHECK_STATUS(unpack565_describe(&picture, six, 4, 0x40000001u, 2, UNPACK565_KIND_RGB565), UNPACK565_SIZE);
    CHECK_STATUS(unpack565_describe(&picture, six, 4, 1, 0x80000001u, UNPACK565_KIND_RGB565), UNPACK565_SIZE);
}

/* Each colour format's kind: its bits a pixel, and the stride of a row of
 * 1, 7 and 9 pixels (a byte and more of every kind below a byte). */
static const struct {
    uint32_t kind;
    unsigned bits;
    size_t strides[3];
} colour_kinds[] = {
    {UNPACK565_KIND_RGB332, 8, {1, 7, 9}},     {UNPACK565_KIND_RGB666, 24, {3, 21, 27}},
    {UNPACK565_KIND_RGB888, 24, {3, 21, 27}},  {UNPACK565_KIND_XRGB8888, 32, {4, 28, 36}},
    {UNPACK565_KIND_ARGB8888, 32, {4, 28, 36}}, {UNPACK565_KIND_L8, 8, {1, 7, 9}},
    {UNPACK565_KIND_AL88, 16, {2, 14, 18}},    {UNPACK565_KIND_A8, 8, {1, 7, 9}},
    {UNPACK565_KIND_A4, 4, {1, 4, 5}},         {UNPACK565_KIND_A2, 2, {1, 2, 3}},
    {UNPACK565_KIND_A1, 1, {1, 1, 2}},         {UNPACK565_KIND_MONO, 1, {1, 1, 2}},
};

static const uint32_t colour_widths[3] = {1, 7, 9};

/*
 * Every colour format's kind in a table: its stride follows from its width,
 * each row is where the stride puts it (in place, and copied whole by
 * unpack565_next into a buffer of exactly the stride), and a size other
 * than stride x height, a coded picture of it or a kind past the last is
 * refused.
 */
static void test_colour_formats(void)
{
    static uint8_t data[36 * 3], read[36 * 3];
    size_t k, w, i, written;
    struct blob b;

    for (i = 0; i < sizeof data; ++i)
        data[i] = (uint8_t)(i * 7 + 1);
    for (k = 0; k < sizeof colour_kinds / sizeof colour_kinds[0]; ++k) {
        uint32_t kind = colour_kinds[k].kind;

        CHECK(unpack565_pixel_bits(kind) == colour_kinds[k].bits);
        CHECK(unpack565_value_size(kind, 1) == 0);
        for (w = 0; w < 3; ++w) {
            size_t stride = colour_kinds[k].strides[w];
            struct fixture pictures[2];
            struct unpack565_table table;
            struct unpack565_picture picture;
            const uint8_t *row;
            uint8_t *copy;
            uint32_t y;

            memset(pictures, 0, sizeof pictures);
            pictures[0].width = colour_widths[w];
            pictures[0].height = 3;
            pictures[0].format = kind;
            pictures[0].data = data;
            pictures[0].size = 3 * stride;
            pictures[1] = pictures[0];
            pictures[1].format = kind | UNPACK565_BOTTOM_UP | UNPACK565_BIG_ENDIAN;
            pictures[1].height = 2;
            pictures[1].size = 2 * stride;
            make_b5t2(&b, pictures, 2, 20, 28);
            copy = exact_copy(b.bytes, b.size);
            CHECK_STATUS(unpack565_open(&table, copy, b.size), UNPACK565_OK);
            CHECK_STATUS(unpack565_get(&table, 0, &picture), UNPACK565_OK);
            CHECK(picture.kind == kind && picture.width == colour_widths[w] && picture.height == 3);
            CHECK(picture.stride == stride && picture.planes == 1 && picture.size == 3 * stride);
            for (y = 0; y < 3; ++y) {
                row = NULL;
                CHECK_STATUS(unpack565_row_at(&picture, 0, y, &row), UNPACK565_OK);
                CHECK(row == picture.data + y * stride && memcmp(row, data + y * stride, stride) == 0);
            }
            CHECK_STATUS(unpack565_row_at(&picture, 0, 3, &row), UNPACK565_NO_ROW);
            CHECK_STATUS(unpack565_row_at(&picture, 1, 0, &row), UNPACK565_NO_ROW);
            memset(read, 0, sizeof read);
            CHECK_STATUS(read_rows(&picture, 0, 1, stride, read, &written), UNPACK565_OK);
            CHECK(written == 2 * stride && memcmp(read, data + stride, written) == 0);
            CHECK_STATUS(unpack565_get(&table, 1, &picture), UNPACK565_OK);
            CHECK(picture.kind == kind && picture.stride == stride && picture.height == 2);
            free(copy);
            /* Refused: a byte short or over, a row short, coded, and alone without a table. */
            CHECK_STATUS(unpack565_describe(&picture, data, 3 * stride - 1, colour_widths[w], 3, kind),
                         UNPACK565_SIZE);
            CHECK_STATUS(unpack565_describe(&picture, data, 3 * stride + 1, colour_widths[w], 3, kind),
                         UNPACK565_SIZE);
            CHECK_STATUS(unpack565_describe(&picture, data, 2 * stride, colour_widths[w], 3, kind), UNPACK565_SIZE);
            CHECK_STATUS(unpack565_describe(&picture, data, 3 * stride, colour_widths[w], 3, kind | UNPACK565_CODED),
                         UNPACK565_KIND);
            CHECK_STATUS(unpack565_describe(&picture, data, 3 * stride, colour_widths[w], 3, kind), UNPACK565_OK);
            CHECK(picture.stride == stride);
            /* In a table, a size one byte off is refused too. */
            set32(&b, 20 + 4, (uint32_t)(3 * stride + 1));
            CHECK_STATUS(read_entry(&b, b.size, 0, read, &written), UNPACK565_SIZE);
            set32(&b, 20 + 4, (uint32_t)(3 * stride));
            set32(&b, 20 + 16, 16);
            CHECK_STATUS(read_entry(&b, b.size, 0, read, &written), UNPACK565_KIND);
        }
    }
    CHECK(unpack565_pixel_bits(0) == 0 && unpack565_pixel_bits(16) == 0 && unpack565_value_size(16, 0) == 0);
    CHECK(unpack565_pixel_bits(UNPACK565_KIND_RGB565) == 16 && unpack565_pixel_bits(UNPACK565_KIND_INTERLEAVED) == 24);
}

/* The widest rows of 32-bit pixels: 0x40000000 of them overflow a 32-bit size_t. */
static void test_the_widest_colour_rows(void)
{
    static const uint8_t four[4] = {0};
    struct unpack565_picture picture;

    CHECK_STATUS(unpack565_describe(&picture, four, 4, 0x40000000u, 1, UNPACK565_KIND_XRGB8888),
                 sizeof(size_t) < 8 ? UNPACK565_TOO_WIDE : UNPACK565_SIZE);
    /* 0xFFFFFFFF pixels of 1 bit: 0x20000000 bytes, no overflow on the way. */
    CHECK_STATUS(unpack565_describe(&picture, four, 4, 0xFFFFFFFFu, 1, UNPACK565_KIND_A1), UNPACK565_SIZE);
    CHECK_STATUS(unpack565_describe(&picture, four, 4, 32, 1, UNPACK565_KIND_A1), UNPACK565_OK);
    CHECK(picture.stride == 4);
    CHECK_STATUS(unpack565_describe(&picture, four, 4, 25, 1, UNPACK565_KIND_MONO), UNPACK565_OK);
    CHECK_STATUS(unpack565_describe(&picture, four, 4, 24, 1, UNPACK565_KIND_MONO), UNPACK565_SIZE);
}

static void test_rows_wider_than_the_buffer(void)
{
    static uint8_t coded[2048], row[2 * 65537u + GUARD];
    struct unpack565_picture picture;
    struct unpack565_rows rows;
    size_t size = 0, x, i;

    /* Width 65536 of one value, as runs of 129: a buffer of 65536 values takes it. */
    for (x = 0; x < 65536u; x += 129) {
        size_t run = 65536u - x < 129 ? 65536u - x : 129;

        coded[size++] = (uint8_t)(run == 1 ? 0 : run + 126);
        coded[size++] = 0x34;
        coded[size++] = 0x12;
    }
    CHECK_STATUS(unpack565_describe(&picture, coded, size, 65536u, 1, UNPACK565_KIND_RGB565 | UNPACK565_CODED),
                 UNPACK565_OK);
    CHECK_STATUS(unpack565_start(&rows, &picture, 0, 0), UNPACK565_OK);
    memset(row, 0xA5, sizeof row);
    CHECK_STATUS(unpack565_next(&rows, row, 2 * 65536u), UNPACK565_OK);
    CHECK(row[0] == 0x34 && row[1] == 0x12 && row[2 * 65535u] == 0x34 && row[2 * 65535u + 1] == 0x12);
    CHECK(row[2 * 65536u] == 0xA5);
    CHECK_STATUS(unpack565_finish(&rows), UNPACK565_OK);
    /* One pixel wider: the buffer is refused, untouched, and the reading stays. */
    coded[size++] = 0x00;
    coded[size++] = 0x34;
    coded[size++] = 0x12;
    CHECK_STATUS(unpack565_describe(&picture, coded, size, 65537u, 1, UNPACK565_KIND_RGB565 | UNPACK565_CODED),
                 UNPACK565_OK);
    CHECK_STATUS(unpack565_start(&rows, &picture, 0, 0), UNPACK565_OK);
    memset(row, 0xA5, sizeof row);
    CHECK_STATUS(unpack565_next(&rows, row, 2 * 65536u), UNPACK565_TOO_WIDE);
    for (i = 0; i < sizeof row && row[i] == 0xA5; ++i) {
    }
    CHECK(i == sizeof row);
    CHECK_STATUS(unpack565_next(&rows, row, 2 * 65537u), UNPACK565_OK);
    CHECK(row[2 * 65536u] == 0x34 && row[2 * 65536u + 1] == 0x12);
    /* Width x value size past a 32-bit size_t: 0x55555556 x 3 bytes is 2 mod 2^32. */
    if (sizeof(size_t) == 4) {
        CHECK_STATUS(unpack565_describe(&picture, coded, 4, 0x55555556u, 1,
                                        UNPACK565_KIND_INTERLEAVED | UNPACK565_CODED),
                     UNPACK565_TOO_WIDE);
    } else {
        CHECK_STATUS(unpack565_describe(&picture, coded, 4, 0x55555556u, 1,
                                        UNPACK565_KIND_INTERLEAVED | UNPACK565_CODED),
                     UNPACK565_OK);
        CHECK_STATUS(unpack565_start(&rows, &picture, 0, 0), UNPACK565_OK);
        CHECK_STATUS(unpack565_next(&rows, row, sizeof row), UNPACK565_TOO_WIDE);
    }
    /* The widest width of 3-byte values whose row fits a size_t of 32 bits. */
    CHECK_STATUS(unpack565_describe(&picture, coded, 4, 0x55555555u, 1, UNPACK565_KIND_INTERLEAVED | UNPACK565_CODED),
                 UNPACK565_OK);
    CHECK(picture.stride == (size_t)0x55555555u * 3u);
}

/* A row whose data are at fault leaves the reading where it was, and writes
 * nothing that the data do not hold. */
static void check_row_fault(const uint8_t *coded, size_t size, uint32_t width, uint32_t height,
                            enum unpack565_status want, size_t good_bytes)
{
    uint8_t *data = exact_copy(coded, size);
    uint8_t row[64];
    struct unpack565_picture picture;
    struct unpack565_rows rows;
    size_t i;

    CHECK_STATUS(unpack565_describe(&picture, data, size, width, height, UNPACK565_KIND_RGB565 | UNPACK565_CODED),
                 UNPACK565_OK);
    CHECK_STATUS(unpack565_start(&rows, &picture, 0, 0), UNPACK565_OK);
    memset(row, 0xA5, sizeof row);
    CHECK_STATUS(unpack565_next(&rows, row, 2u * width), want);
    CHECK(rows.next == data && rows.y == 0);
    for (i = good_bytes; i < sizeof row; ++i)
        CHECK(row[i] == 0xA5);
    CHECK_STATUS(unpack565_next(&rows, row, 2u * width), want);
    CHECK_STATUS(unpack565_check(&picture), want);
    free(data);
}

static void test_coded_rows_that_do_not_hold(void)
{
    /* 3 values a row. A row takes at most 9 bytes: with data to spare the
     * row's end alone is checked, without, the data's end too. */
    static const uint8_t crossing_literal[] = {0x00, 1, 2, 0x02, 3, 4, 5, 6, 7, 8};
    static const uint8_t crossing_run[] = {0x00, 1, 2, 0x81, 3, 4, 0, 0, 0};
    static const uint8_t literal_one_short[] = {0x00, 1, 2, 0x01, 3, 4, 5};
    static const uint8_t run_one_short[] = {0x00, 1, 2, 0x80, 3};
    static const uint8_t no_packet[] = {0x00, 1, 2};
    static const uint8_t first_rows_only[] = {0x81, 1, 2};
    static const uint8_t rows_of_one[] = {0x00, 1, 2, 0x00, 3, 4, 0x00, 5, 6, 0x00};
    static const uint8_t trailing[] = {0x81, 1, 2, 0x00, 3, 4, 0x00};
    uint8_t *data;
    uint8_t row[6];
    struct unpack565_picture picture;
    struct unpack565_rows rows;

    check_row_fault(crossing_literal, sizeof crossing_literal, 3, 1, UNPACK565_CROSSING, 2);
    check_row_fault(crossing_run, sizeof crossing_run, 3, 1, UNPACK565_CROSSING, 2);
    check_row_fault(crossing_literal, 8, 3, 1, UNPACK565_CROSSING, 2);
    check_row_fault(crossing_run, 6, 3, 1, UNPACK565_CROSSING, 2);
    /* The last packet one byte short: the row is not given, and none of the packet is written. */
    check_row_fault(literal_one_short, sizeof literal_one_short, 3, 1, UNPACK565_SHORT, 2);
    check_row_fault(run_one_short, sizeof run_one_short, 3, 1, UNPACK565_SHORT, 2);
    check_row_fault(no_packet, sizeof no_packet, 3, 1, UNPACK565_SHORT, 2);
    /* The data end at a row's end, a row too soon. */
    data = exact_copy(first_rows_only, sizeof first_rows_only);
    CHECK_STATUS(unpack565_describe(&picture, data, sizeof first_rows_only, 3, 2,
                                    UNPACK565_KIND_RGB565 | UNPACK565_CODED),
                 UNPACK565_OK);
    CHECK_STATUS(unpack565_start(&rows, &picture, 0, 0), UNPACK565_OK);
    CHECK_STATUS(unpack565_next(&rows, row, sizeof row), UNPACK565_OK);
    CHECK(row[0] == 1 && row[1] == 2 && row[4] == 1 && row[5] == 2);
    CHECK_STATUS(unpack565_next(&rows, row, sizeof row), UNPACK565_SHORT);
    CHECK_STATUS(unpack565_start(&rows, &picture, 0, 1), UNPACK565_OK);
    CHECK_STATUS(unpack565_start(&rows, &picture, 0, 2), UNPACK565_NO_ROW);
    free(data);
    /* Bytes after the last row: every row reads, the end does not. */
    data = exact_copy(trailing, sizeof trailing);
    CHECK_STATUS(unpack565_describe(&picture, data, sizeof trailing, 3, 1, UNPACK565_KIND_RGB565 | UNPACK565_CODED),
                 UNPACK565_OK);
    CHECK_STATUS(unpack565_start(&rows, &picture, 0, 0), UNPACK565_OK);
    CHECK_STATUS(unpack565_next(&rows, row, sizeof row), UNPACK565_OK);
    CHECK_STATUS(unpack565_next(&rows, row, sizeof row), UNPACK565_NO_ROW);
    CHECK_STATUS(unpack565_finish(&rows), UNPACK565_TRAILING);
    CHECK_STATUS(unpack565_check(&picture), UNPACK565_TRAILING);
    CHECK_STATUS(unpack565_describe(&picture, data, 3, 3, 1, UNPACK565_KIND_RGB565 | UNPACK565_CODED), UNPACK565_OK);
    CHECK_STATUS(unpack565_check(&picture), UNPACK565_OK);
    free(data);
    /* Height 0xFFFFFFFF of one value: the data end after 3 rows, and so does the reading. */
    data = exact_copy(rows_of_one, sizeof rows_of_one);
    CHECK_STATUS(unpack565_describe(&picture, data, sizeof rows_of_one, 1, 0xFFFFFFFFu,
                                    UNPACK565_KIND_RGB565 | UNPACK565_CODED),
                 UNPACK565_OK);
    CHECK_STATUS(unpack565_start(&rows, &picture, 0, 3), UNPACK565_OK);
    CHECK_STATUS(unpack565_start(&rows, &picture, 0, 4), UNPACK565_SHORT);
    CHECK_STATUS(unpack565_check(&picture), UNPACK565_SHORT);
    free(data);
}

static const struct fixture two_pictures[] = {
    {3, 2, UNPACK565_KIND_RGB565 | UNPACK565_CODED, small_coded, sizeof small_coded, NULL, 0, 0},
    {2, 3, UNPACK565_KIND_RGB565, small_values, sizeof small_values, NULL, 0, 0},
};

/* Both pictures of a table of `two_pictures` decode to small_values. */
static void check_two_pictures(const struct blob *b)
{
    uint8_t out[64];
    size_t written;
    uint32_t i;

    for (i = 0; i < 2; ++i) {
        CHECK_STATUS(read_entry(b, b->size, i, out, &written), UNPACK565_OK);
        CHECK(written == sizeof small_values && memcmp(out, small_values, written) == 0);
    }
    CHECK_STATUS(read_entry(b, b->size, 2, out, &written), UNPACK565_NO_PICTURE);
}

static void test_both_layouts(void)
{
    static struct blob b;
    struct unpack565_table table;
    struct unpack565_picture picture;

    make_b565(&b, two_pictures, 2);
    CHECK_STATUS(unpack565_open(&table, b.bytes, b.size), UNPACK565_OK);
    CHECK(table.count == 2 && table.version == 0);
    CHECK_STATUS(unpack565_get(&table, 1, &picture), UNPACK565_OK);
    CHECK(picture.offset == 48 + 12 && picture.size == 12 && picture.width == 2 && picture.height == 3);
    CHECK(picture.format == UNPACK565_KIND_RGB565 && picture.kind == UNPACK565_KIND_RGB565 && picture.stride == 4);
    CHECK(picture.data == b.bytes + 60 && picture.index == NULL);
    check_two_pictures(&b);
    make_b5t2(&b, two_pictures, 2, 20, 28);
    CHECK_STATUS(unpack565_open(&table, b.bytes, b.size), UNPACK565_OK);
    CHECK(table.count == 2 && table.version == 1 && table.entries == 20 && table.entry_size == 28);
    check_two_pictures(&b);
    /* Fields of a later version, in the header and in each entry, are passed over. */
    make_b5t2(&b, two_pictures, 2, 32, 44);
    CHECK_STATUS(unpack565_open(&table, b.bytes, b.size), UNPACK565_OK);
    CHECK(table.entries == 32 && table.entry_size == 44);
    check_two_pictures(&b);
    /* A later version changes what the fields mean: refused; version 0 is none. */
    make_b5t2(&b, two_pictures, 2, 20, 28);
    set32(&b, 4, 2);
    CHECK_STATUS(unpack565_open(&table, b.bytes, b.size), UNPACK565_VERSION);
    set32(&b, 4, 0xFFFFFFFFu);
    CHECK_STATUS(unpack565_open(&table, b.bytes, b.size), UNPACK565_VERSION);
    set32(&b, 4, 0);
    CHECK_STATUS(unpack565_open(&table, b.bytes, b.size), UNPACK565_NOT_TABLE);
    /* Tables of no picture. */
    make_b565(&b, two_pictures, 0);
    CHECK_STATUS(unpack565_open(&table, b.bytes, b.size), UNPACK565_OK);
    CHECK(table.count == 0);
    CHECK_STATUS(unpack565_get(&table, 0, &picture), UNPACK565_NO_PICTURE);
    make_b5t2(&b, two_pictures, 0, 20, 28);
    CHECK(b.size == 20);
    CHECK_STATUS(unpack565_open(&table, b.bytes, b.size), UNPACK565_OK);
    CHECK(table.count == 0);
}

static void test_table_headers_that_do_not_hold(void)
{
    static struct blob b;
    struct unpack565_table table;
    /* A header field, the value it is set to, and what opening then gives. */
    static const struct {
        size_t at;
        uint32_t value;
        enum unpack565_status want;
    } cases[] = {
        {8, 16, UNPACK565_NOT_TABLE},          /* a header shorter than its fields */
        {8, 22, UNPACK565_NOT_TABLE},          /* not a multiple of 4 */
        {8, 0xFFFFFFFCu, UNPACK565_NOT_TABLE}, /* past the end */
        {12, 24, UNPACK565_NOT_TABLE},         /* entries shorter than their fields */
        {12, 30, UNPACK565_NOT_TABLE},
        {12, 0x40000000u, UNPACK565_NOT_TABLE}, /* count x entry size wraps 32 bits */
        {12, 0xFFFFFFFCu, UNPACK565_NOT_TABLE},
        {16, 3, UNPACK565_NOT_TABLE},           /* a count whose entries are cut short */
        {16, 0xFFFFFFFFu, UNPACK565_NOT_TABLE},
        {16, 0x80000001u, UNPACK565_NOT_TABLE},
    };
    static const char *const magics[] = {"B566", "b565", "B5T3", "B5t2", "BM65"};
    size_t i;

    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        make_b5t2(&b, two_pictures, 2, 20, 28);
        set32(&b, cases[i].at, cases[i].value);
        CHECK_STATUS(unpack565_open(&table, b.bytes, b.size), cases[i].want);
    }
    make_b5t2(&b, two_pictures, 2, 20, 28);
    set32(&b, 12, 0x40000000u);
    set32(&b, 16, 4);
    CHECK_STATUS(unpack565_open(&table, b.bytes, b.size), UNPACK565_NOT_TABLE);
    make_b565(&b, two_pictures, 2);
    set32(&b, 4, 4);
    CHECK_STATUS(unpack565_open(&table, b.bytes, b.size), UNPACK565_NOT_TABLE);
    set32(&b, 4, 0xFFFFFFFFu);
    CHECK_STATUS(unpack565_open(&table, b.bytes, b.size), UNPACK565_NOT_TABLE);
    set32(&b, 4, 0x0CCCCCCDu); /* x 20 wraps 32 bits to 4 */
    CHECK_STATUS(unpack565_open(&table, b.bytes, b.size), UNPACK565_NOT_TABLE);
    for (i = 0; i < sizeof magics / sizeof magics[0]; ++i) {
        make_b565(&b, two_pictures, 2);
        memcpy(b.bytes, magics[i], 4);
        CHECK_STATUS(unpack565_open(&table, b.bytes, b.size), UNPACK565_NOT_TABLE);
    }
}

/* Every blob cut short, from 0 bytes on: the table or the pictures that the
 * cut reaches are refused, the others read whole. */
static void check_every_cut(const struct blob *b, size_t table_end, const size_t *picture_end)
{
    uint8_t out[64];
    size_t cut, written;
    uint32_t i;

    for (cut = 0; cut < b->size; ++cut) {
        for (i = 0; i < 2; ++i) {
            enum unpack565_status want = cut < table_end         ? UNPACK565_NOT_TABLE
                                         : cut < picture_end[i] ? UNPACK565_OUTSIDE
                                                                : UNPACK565_OK;
            CHECK_STATUS(read_entry(b, cut, i, out, &written), want);
        }
    }
}

static void test_cut_blobs(void)
{
    static struct blob b;
    struct unpack565_table table;
    size_t ends[2];

    make_b565(&b, two_pictures, 2);
    ends[0] = 48 + sizeof small_coded;
    ends[1] = b.size;
    check_every_cut(&b, 48, ends);
    /* A 7-byte blob: one short of the magic and the count. */
    CHECK_STATUS(unpack565_open(&table, b.bytes, 7), UNPACK565_NOT_TABLE);
    make_b5t2(&b, two_pictures, 2, 20, 28);
    ends[0] = 76 + sizeof small_coded;
    ends[1] = b.size;
    check_every_cut(&b, 76, ends);
    CHECK_STATUS(unpack565_open(&table, b.bytes, 19), UNPACK565_NOT_TABLE);
}

static void test_entries_that_do_not_hold(void)
{
    static struct blob b;
    struct unpack565_table table;
    struct unpack565_picture picture;
    size_t entry;
    int layout;

    for (layout = 0; layout < 2; ++layout) {
        if (layout == 0) {
            make_b565(&b, two_pictures, 2);
            entry = 8 + 20;
        } else {
            make_b5t2(&b, two_pictures, 2, 20, 28);
            entry = 20 + 28;
        }
        CHECK_STATUS(unpack565_open(&table, b.bytes, b.size), UNPACK565_OK);
        CHECK_STATUS(unpack565_get(&table, 2, &picture), UNPACK565_NO_PICTURE);
        CHECK_STATUS(unpack565_get(&table, 0xFFFFFFFFu, &picture), UNPACK565_NO_PICTURE);
        /* The second picture's data end with the blob: its size is what remains. */
        set32(&b, entry, 0xFFFFFFF0u);
        CHECK_STATUS(unpack565_get(&table, 1, &picture), UNPACK565_OUTSIDE);
        set32(&b, entry, (uint32_t)b.size - 12);
        set32(&b, entry + 4, 13);
        CHECK_STATUS(unpack565_get(&table, 1, &picture), UNPACK565_OUTSIDE);
        set32(&b, entry + 4, 0xFFFFFFFFu);
        CHECK_STATUS(unpack565_get(&table, 1, &picture), UNPACK565_OUTSIDE);
        set32(&b, entry + 4, 12);
        CHECK_STATUS(unpack565_get(&table, 1, &picture), UNPACK565_OK);
        set32(&b, entry, (uint32_t)b.size + 1);
        set32(&b, entry + 4, 0);
        CHECK_STATUS(unpack565_get(&table, 1, &picture), UNPACK565_OUTSIDE);
        /* No data, at the blob's very end: inside it, and short of every row. */
        set32(&b, entry, (uint32_t)b.size);
        set32(&b, entry + 16, UNPACK565_KIND_RGB565 | UNPACK565_CODED);
        CHECK_STATUS(unpack565_get(&table, 1, &picture), UNPACK565_OK);
        CHECK(picture.data == b.bytes + b.size && picture.size == 0);
        CHECK_STATUS(unpack565_check(&picture), UNPACK565_SHORT);
        set32(&b, entry + 16, UNPACK565_KIND_RGB565);
        /* An uncoded size that is not w x h x 2, a width or height of 0, an unknown kind. */
        set32(&b, entry, (uint32_t)b.size - 12);
        set32(&b, entry + 4, 10);
        CHECK_STATUS(unpack565_get(&table, 1, &picture), UNPACK565_SIZE);
        set32(&b, entry + 4, 12);
        set32(&b, entry + 8, 0);
        CHECK_STATUS(unpack565_get(&table, 1, &picture), UNPACK565_SIZE);
        set32(&b, entry + 8, 3);
        set32(&b, entry + 12, 2);
        CHECK_STATUS(unpack565_get(&table, 1, &picture), UNPACK565_OK);
        /* 12 bytes of 3 x 2 XRGB8888 pixels are half of them. */
        set32(&b, entry + 16, UNPACK565_KIND_XRGB8888);
        CHECK_STATUS(unpack565_get(&table, 1, &picture), UNPACK565_SIZE);
        set32(&b, entry + 16, UNPACK565_KIND_AL88);
        CHECK_STATUS(unpack565_get(&table, 1, &picture), UNPACK565_OK);
        set32(&b, entry + 16, 16);
        CHECK_STATUS(unpack565_get(&table, 1, &picture), UNPACK565_KIND);
    }
}

/* A B5T2 table of one coded picture of `kind` with an index of every
 * `interval` rows; every start, from every row of every plane, reads what a
 * reading from the first row reads from there. */
static void check_indexed(uint32_t width, uint32_t height, uint32_t kind, uint32_t interval)
{
    static struct blob b;
    static struct coded_picture p;
    static uint32_t index[256];
    static uint8_t out[PICTURE_ROOM];
    struct fixture f;
    struct unpack565_table table;
    struct unpack565_picture picture;
    unsigned plane;
    uint32_t y;
    size_t written, at = 0;

    make_coded(&p, width, height, kind);
    f.width = width;
    f.height = height;
    f.format = kind | UNPACK565_CODED;
    f.data = p.coded;
    f.size = p.coded_size;
    f.index = index;
    f.interval = interval;
    f.index_count = make_index(&p, height, kind == UNPACK565_KIND_ALPHA_PLANE ? 2 : 1, interval, index);
    make_b5t2(&b, &f, 1, 20, 28);
    CHECK_STATUS(unpack565_open(&table, b.bytes, b.size), UNPACK565_OK);
    CHECK_STATUS(unpack565_get(&table, 0, &picture), UNPACK565_OK);
    CHECK(picture.interval == interval && picture.index != NULL);
    for (plane = 0; plane < picture.planes; ++plane) {
        size_t value_size = unpack565_value_size(kind, plane);

        for (y = 0; y < height; ++y, at += width * value_size) {
            CHECK_STATUS(read_rows(&picture, plane, y, 3u * width, out, &written), UNPACK565_OK);
            CHECK(written == p.values_size - at && memcmp(out, p.values + at, written) == 0);
        }
    }
    CHECK_STATUS(unpack565_check(&picture), UNPACK565_OK);
}

static void test_row_index(void)
{
    check_indexed(5, 7, UNPACK565_KIND_RGB565, 1);
    check_indexed(5, 7, UNPACK565_KIND_RGB565, 3);
    check_indexed(5, 7, UNPACK565_KIND_RGB565, 7);
    check_indexed(5, 7, UNPACK565_KIND_RGB565, 100);
    check_indexed(130, 6, UNPACK565_KIND_ALPHA_PLANE, 2);
    check_indexed(130, 6, UNPACK565_KIND_ALPHA_PLANE, 4);
    check_indexed(9, 5, UNPACK565_KIND_INTERLEAVED, 2);
}

/* A table of one coded 5 x 7 picture with an index of every 3 rows (rows
 * 0, 3 and 6); `*index_at` is where the index's entries start. */
static void make_indexed(struct blob *b, struct coded_picture *p, size_t *index_at)
{
    static uint32_t index[3];
    struct fixture f;

    make_coded(p, 5, 7, UNPACK565_KIND_RGB565);
    f.width = 5;
    f.height = 7;
    f.format = UNPACK565_KIND_RGB565 | UNPACK565_CODED;
    f.data = p->coded;
    f.size = p->coded_size;
    f.index = index;
    f.interval = 3;
    f.index_count = make_index(p, 7, 1, 3, index);
    make_b5t2(b, &f, 1, 20, 28);
    *index_at = b->size - 12;
}

static void test_row_indexes_that_do_not_hold(void)
{
    static struct blob b;
    static struct coded_picture p;
    static uint8_t out[PICTURE_ROOM];
    struct unpack565_table table;
    struct unpack565_picture picture;
    struct unpack565_rows rows;
    size_t index_at, written;
    uint32_t y;

    make_indexed(&b, &p, &index_at);
    CHECK_STATUS(unpack565_open(&table, b.bytes, b.size), UNPACK565_OK);
    CHECK_STATUS(unpack565_get(&table, 0, &picture), UNPACK565_OK);
    /* Row 3 one byte off: the rows read up to it do not end there, and rows
     * read from there do not end at row 6. */
    set32(&b, index_at + 4, p.row_offsets[3] + 1);
    CHECK_STATUS(unpack565_start(&rows, &picture, 0, 1), UNPACK565_OK);
    CHECK_STATUS(unpack565_next(&rows, out, sizeof out), UNPACK565_OK);
    CHECK_STATUS(unpack565_next(&rows, out, sizeof out), UNPACK565_INDEX);
    CHECK(rows.y == 2);
    CHECK_STATUS(unpack565_check(&picture), UNPACK565_INDEX);
    CHECK(read_rows(&picture, 0, 3, sizeof out, out, &written) != UNPACK565_OK);
    CHECK(read_rows(&picture, 0, 4, sizeof out, out, &written) != UNPACK565_OK);
    /* Rows 6 on are read from the index alone. */
    CHECK_STATUS(read_rows(&picture, 0, 6, sizeof out, out, &written), UNPACK565_OK);
    CHECK(written == 10 && memcmp(out, p.values + 60, 10) == 0);
    /* A row at or past the data's end. */
    set32(&b, index_at + 4, (uint32_t)p.coded_size);
    CHECK_STATUS(unpack565_start(&rows, &picture, 0, 3), UNPACK565_INDEX);
    set32(&b, index_at + 4, 0xFFFFFFFFu);
    CHECK_STATUS(unpack565_start(&rows, &picture, 0, 5), UNPACK565_INDEX);
    set32(&b, index_at + 4, p.row_offsets[3]);
    for (y = 0; y < 7; ++y)
        CHECK_STATUS(read_rows(&picture, 0, y, sizeof out, out, &written), UNPACK565_OK);
    /* The index past the blob's end, one entry short, on an uncoded picture,
     * or an offset without an interval. */
    set32(&b, 20 + 20, (uint32_t)index_at + 1);
    CHECK_STATUS(unpack565_get(&table, 0, &picture), UNPACK565_OUTSIDE);
    set32(&b, 20 + 20, 0xFFFFFFF0u);
    CHECK_STATUS(unpack565_get(&table, 0, &picture), UNPACK565_OUTSIDE);
    set32(&b, 20 + 20, (uint32_t)index_at);
    set32(&b, 20 + 24, 2);
    CHECK_STATUS(unpack565_get(&table, 0, &picture), UNPACK565_OUTSIDE);
    set32(&b, 20 + 24, 0);
    CHECK_STATUS(unpack565_get(&table, 0, &picture), UNPACK565_INDEX);
    set32(&b, 20 + 20, 0);
    CHECK_STATUS(unpack565_get(&table, 0, &picture), UNPACK565_OK);
    CHECK(picture.index == NULL);
    {
        static const uint32_t first_row[] = {0};
        struct fixture uncoded = {2, 3, UNPACK565_KIND_RGB565, small_values, sizeof small_values, first_row, 1, 3};

        make_b5t2(&b, &uncoded, 1, 20, 28);
        CHECK_STATUS(unpack565_open(&table, b.bytes, b.size), UNPACK565_OK);
        CHECK_STATUS(unpack565_get(&table, 0, &picture), UNPACK565_INDEX);
        make_indexed(&b, &p, &index_at);
    }
    /* unpack565_use_index gives a C array of coded rows its index. */
    CHECK_STATUS(unpack565_describe(&picture, p.coded, p.coded_size, 5, 7, UNPACK565_KIND_RGB565 | UNPACK565_CODED),
                 UNPACK565_OK);
    CHECK_STATUS(unpack565_use_index(&picture, b.bytes + index_at, 11, 3), UNPACK565_INDEX);
    CHECK_STATUS(unpack565_use_index(&picture, b.bytes + index_at, 12, 0), UNPACK565_INDEX);
    CHECK_STATUS(unpack565_use_index(&picture, b.bytes + index_at, 12, 3), UNPACK565_OK);
    CHECK_STATUS(read_rows(&picture, 0, 5, sizeof out, out, &written), UNPACK565_OK);
    CHECK(written == 20 && memcmp(out, p.values + 50, 20) == 0);
}

static void test_reading_ends(void)
{
    struct unpack565_picture picture;
    struct unpack565_rows rows;
    uint8_t row[6];

    CHECK_STATUS(unpack565_describe(&picture, small_coded, sizeof small_coded, 3, 2,
                                    UNPACK565_KIND_RGB565 | UNPACK565_CODED),
                 UNPACK565_OK);
    CHECK_STATUS(unpack565_start(&rows, &picture, 1, 0), UNPACK565_NO_ROW);
    CHECK_STATUS(unpack565_start(&rows, &picture, 0, 2), UNPACK565_NO_ROW);
    CHECK_STATUS(unpack565_start(&rows, &picture, 0, 1), UNPACK565_OK);
    CHECK(rows.next == small_coded + 7);
    CHECK_STATUS(unpack565_next(&rows, row, 5), UNPACK565_TOO_WIDE);
    CHECK_STATUS(unpack565_next(&rows, row, 6), UNPACK565_OK);
    CHECK(memcmp(row, small_values + 6, 6) == 0);
    CHECK_STATUS(unpack565_next(&rows, row, 6), UNPACK565_NO_ROW);
    CHECK_STATUS(unpack565_finish(&rows), UNPACK565_OK);
    CHECK_STATUS(unpack565_start(&rows, &picture, 0, 0), UNPACK565_OK);
    CHECK_STATUS(unpack565_finish(&rows), UNPACK565_OK);
    CHECK_STATUS(unpack565_next(&rows, row, 6), UNPACK565_NO_ROW);
}

/* ---- read565 ------------------------------------------------------------------ */

/* A converted file of bmp565: 54 header bytes, then `width` x `height`
 * values whose bytes count up from 1. */
static size_t make_converted(uint8_t *file, uint32_t width, int32_t height)
{
    uint32_t rows = height < 0 ? (uint32_t)-height : (uint32_t)height;
    size_t i, size = 54 + 2u * width * rows;

    memset(file, 0, 54);
    file[0] = 'B';
    file[1] = 'M';
    file[10] = 54;
    file[18] = (uint8_t)width;
    file[19] = (uint8_t)(width >> 8);
    file[22] = (uint8_t)height;
    file[23] = (uint8_t)((uint32_t)height >> 8);
    file[24] = (uint8_t)((uint32_t)height >> 16);
    file[25] = (uint8_t)((uint32_t)height >> 24);
    file[28] = 24;
    for (i = 54; i < size; ++i)
        file[i] = (uint8_t)(i - 53);
    return size;
}

struct pushed {
    uint16_t values[64];
    unsigned rows, values_pushed;
};

static void push_row(void *context, uint16_t y, const uint16_t *row, uint16_t width)
{
    struct pushed *p = (struct pushed *)context;

    CHECK(y == p->rows);
    memcpy(p->values + p->values_pushed, row, 2u * width);
    p->values_pushed += width;
    ++p->rows;
}

static void test_converted_files(void)
{
    static uint8_t file[54 + 128];
    struct read565_image image;
    struct pushed pushed;
    uint16_t row[4 + GUARD];
    size_t size = make_converted(file, 4, 2), cut;
    uint8_t *copy;

    /* Bottom-up: the last stored row is pushed first; swapped, high byte first. */
    copy = exact_copy(file, size);
    CHECK_STATUS(read565_open(&image, copy, size), READ565_OK);
    CHECK(image.width == 4 && image.height == 2 && !image.top_down && image.values == copy + 54);
    memset(&pushed, 0, sizeof pushed);
    CHECK_STATUS(read565_draw(&image, row, 4, 0, push_row, &pushed), READ565_OK);
    CHECK(pushed.rows == 2 && pushed.values[0] == (10 << 8 | 9) && pushed.values[4] == (2 << 8 | 1));
    memset(&pushed, 0, sizeof pushed);
    CHECK_STATUS(read565_draw(&image, row, 4, 1, push_row, &pushed), READ565_OK);
    CHECK(pushed.values[0] == (9 << 8 | 10) && pushed.values[7] == (7 << 8 | 8));
    memset(&pushed, 0, sizeof pushed);
    CHECK_STATUS(read565_draw(&image, row, 3, 0, push_row, &pushed), READ565_TOO_WIDE);
    CHECK(pushed.rows == 0);
    free(copy);
    /* Every cut reads nothing past it. */
    for (cut = 0; cut < size; ++cut) {
        copy = exact_copy(file, cut);
        CHECK_STATUS(read565_open(&image, copy, cut), cut < 54 ? READ565_NOT_CONVERTED : READ565_TRUNCATED);
        free(copy);
    }
    size = make_converted(file, 8, -3);
    copy = exact_copy(file, size);
    CHECK_STATUS(read565_open(&image, copy, size), READ565_OK);
    CHECK(image.top_down && image.height == 3);
    free(copy);
    /* Each refusal. */
    make_converted(file, 4, 2);
    file[28] = 32;
    CHECK_STATUS(read565_open(&image, file, size), READ565_NOT_CONVERTED);
    make_converted(file, 5, 2);
    CHECK_STATUS(read565_open(&image, file, size), READ565_SKEWED);
    make_converted(file, 4, 0);
    CHECK_STATUS(read565_open(&image, file, size), READ565_BAD_SIZE);
    make_converted(file, 4, 2);
    file[20] = 1; /* 65540 wide */
    CHECK_STATUS(read565_open(&image, file, size), READ565_BAD_SIZE);
    make_converted(file, 4, 2);
    file[25] = 0x80; /* -2147483646 rows */
    CHECK_STATUS(read565_open(&image, file, size), READ565_BAD_SIZE);
    make_converted(file, 4, 2);
    file[10] = 58;
    CHECK_STATUS(read565_open(&image, file, size), READ565_SHIFTED);
}

int main(void)
{
    test_the_coder_of_the_tests();
    test_packets_of_every_length_and_value_size();
    test_uncoded_rows();
    test_pictures_that_cannot_be();
    test_rows_wider_than_the_buffer();
    test_colour_formats();
    test_the_widest_colour_rows();
    test_coded_rows_that_do_not_hold();
    test_both_layouts();
    test_table_headers_that_do_not_hold();
    test_cut_blobs();
    test_entries_that_do_not_hold();
    test_row_index();
    test_row_indexes_that_do_not_hold();
    test_reading_ends();
    test_converted_files();
    printf("device_test (%u-bit size_t): %lu passed, %lu failed\n", (unsigned)(8 * sizeof(size_t)), passed, failed);
    return failed == 0 ? 0 : 1;
}
