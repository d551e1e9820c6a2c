/*
 * unpack565.c: the pictures of a table that bmp565-export writes, and rows
 * that it run-length codes (--table, --compress=rle), read as firmware does.
 *
 * Like read565.c it works on the data where it lies in memory (flash, or a
 * C array), allocates nothing and needs only <stddef.h> and <stdint.h>, so
 * it builds freestanding (-ffreestanding). A coded picture is decoded a row
 * at a time into the caller's buffer of one row: nothing more is needed.
 *
 * The table, at the start of the blob, every field little-endian:
 *   byte 0             "B565"
 *   byte 4             N, the number of pictures (4 bytes)
 *   byte 8 + 20 * i    picture i: its data's offset from the blob's start,
 *                      its data's size in bytes, its width, its height and
 *                      its format (4 bytes each)
 * The format's bits: 0-7 the kind of value (1: RGB565, 2 bytes each; 2: the
 * same, then an alpha plane of 1 byte a pixel; 3: each value followed by its
 * alpha byte), 8 each value high byte first, 9 rows bottom-up, 10 rows
 * run-length coded.
 *
 * Coded rows: each row on its own, as packets of a control byte C and
 *   C = 0x00..0x7F  C + 1 values as they are (1 to 128)
 *   C = 0x80..0xFF  one value, repeated C - 126 times (2 to 129)
 * where a value is its bytes as the uncoded row holds them. No packet
 * crosses the end of a row. A coded picture of width w and height h holds
 * planes of h rows of w values each, one after another:
 *   kind 1  the RGB565 values, 2 bytes each
 *   kind 2  the RGB565 values, 2 bytes each, then the alpha plane, 1 byte each
 *   kind 3  each value's 2 bytes and its alpha, 3 bytes each
 * A row of w values of s bytes takes at most w * s + (w + 127) / 128 bytes.
 *
 * A hosted build (an ordinary `cc unpack565.c`, or `c++ -x c++ unpack565.c`)
 * adds a main for a computer:
 *     unpack565 list BLOB                        the table, a line a picture
 *     unpack565 picture BLOB INDEX VALUES        picture INDEX's values
 *     unpack565 all BLOB VALUES                  the table, and every picture's
 *                                                values one after another
 *     unpack565 rows CODED WIDTH HEIGHT [KIND] VALUES
 *                                                coded rows without a table,
 *                                                of KIND 1 (the default) to 3
 * which writes VALUES as the picture's export without --compress holds them.
 */
#include <stddef.h>
#include <stdint.h>

#define UNPACK565_HEAD_SIZE 8u
#define UNPACK565_ENTRY_SIZE 20u
#define UNPACK565_KIND_RGB565 1u
#define UNPACK565_KIND_ALPHA_PLANE 2u
#define UNPACK565_KIND_INTERLEAVED 3u
#define UNPACK565_KIND_MASK 0xFFu
#define UNPACK565_BIG_ENDIAN (1u << 8)
#define UNPACK565_BOTTOM_UP (1u << 9)
#define UNPACK565_CODED (1u << 10)
#define UNPACK565_LONGEST_LITERAL 128u

enum unpack565_status {
    UNPACK565_OK,
    UNPACK565_NOT_TABLE, /* shorter than its table, or no "B565" */
    UNPACK565_NO_PICTURE, /* an index beyond the count */
    UNPACK565_OUTSIDE,   /* a picture's data beyond the blob's end */
    UNPACK565_SHORT,     /* the data end before the row does */
    UNPACK565_CROSSING,  /* a packet that goes past the end of its row */
    UNPACK565_KIND       /* a kind of value that it does not know */
};

struct unpack565_entry {
    uint32_t offset;
    uint32_t size;
    uint32_t width;
    uint32_t height;
    uint32_t format;
};

/* Where the next coded row starts, and where the picture's data end. */
struct unpack565_rows {
    const uint8_t *next;
    const uint8_t *end;
};

static uint32_t unpack565_le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The number of pictures of the blob of `size` bytes at `blob`. */
enum unpack565_status unpack565_count(const uint8_t *blob, size_t size, uint32_t *count)
{
    if (size < UNPACK565_HEAD_SIZE || blob[0] != 'B' || blob[1] != '5' || blob[2] != '6' || blob[3] != '5')
        return UNPACK565_NOT_TABLE;
    *count = unpack565_le32(blob + 4);
    if ((size - UNPACK565_HEAD_SIZE) / UNPACK565_ENTRY_SIZE < *count)
        return UNPACK565_NOT_TABLE;
    return UNPACK565_OK;
}

/* Picture `index` of the blob, its data checked to lie inside it. */
enum unpack565_status unpack565_entry(const uint8_t *blob, size_t size, uint32_t index,
                                      struct unpack565_entry *entry)
{
    const uint8_t *p;
    uint32_t count;
    enum unpack565_status status = unpack565_count(blob, size, &count);

    if (status != UNPACK565_OK)
        return status;
    if (index >= count)
        return UNPACK565_NO_PICTURE;
    p = blob + UNPACK565_HEAD_SIZE + (size_t)index * UNPACK565_ENTRY_SIZE;
    entry->offset = unpack565_le32(p);
    entry->size = unpack565_le32(p + 4);
    entry->width = unpack565_le32(p + 8);
    entry->height = unpack565_le32(p + 12);
    entry->format = unpack565_le32(p + 16);
    if (entry->offset > size || entry->size > size - entry->offset)
        return UNPACK565_OUTSIDE;
    return UNPACK565_OK;
}

/*
 * The bytes of a value in plane `plane` (from 0) of a picture of `kind`
 * (the format's bits 0-7), each plane `height` rows of `width` values;
 * 0 where the picture has no such plane, or for a kind it does not know.
 */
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

void unpack565_start(struct unpack565_rows *rows, const uint8_t *data, size_t size)
{
    rows->next = data;
    rows->end = data + size;
}

/*
 * Decodes the next coded row, `width` values of `value_size` bytes each,
 * into `row` (width x value_size bytes): the values as the uncoded row holds
 * them.
 */
enum unpack565_status unpack565_row(struct unpack565_rows *rows, uint8_t *row, uint32_t width, size_t value_size)
{
    size_t done = 0, total = (size_t)width * value_size;

    while (done < total) {
        unsigned control;
        size_t count, bytes, i;

        if (rows->next == rows->end)
            return UNPACK565_SHORT;
        control = *rows->next++;
        count = control < UNPACK565_LONGEST_LITERAL ? control + 1u : control - 126u;
        if (count * value_size > total - done)
            return UNPACK565_CROSSING;
        bytes = control < UNPACK565_LONGEST_LITERAL ? count * value_size : value_size;
        if ((size_t)(rows->end - rows->next) < bytes)
            return UNPACK565_SHORT;
        if (control < UNPACK565_LONGEST_LITERAL) {
            for (i = 0; i < bytes; ++i)
                row[done + i] = rows->next[i];
        } else {
            for (i = 0; i < count * value_size; ++i)
                row[done + i] = rows->next[i % value_size];
        }
        rows->next += bytes;
        done += count * value_size;
    }
    return UNPACK565_OK;
}

#if __STDC_HOSTED__
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define WIDEST_ROW 65536u

static uint8_t file_bytes[1u << 26];
static uint8_t row_bytes[3u * WIDEST_ROW];

static const char *const refusals[] = {
    "",
    "not a table: shorter than its entries, or no B565",
    "no picture of that index",
    "a picture's data lie beyond the end of the blob",
    "the coded data end before the picture does",
    "a packet goes past the end of its row",
    "a kind of value that it does not know",
};

/* False when the file cannot be read, or does not fit in file_bytes. */
static int read_whole(const char *name, size_t *size)
{
    FILE *in = fopen(name, "rb");
    int whole;

    if (in == NULL)
        return 0;
    *size = fread(file_bytes, 1, sizeof file_bytes, in);
    whole = !ferror(in) && *size < sizeof file_bytes;
    fclose(in);
    return whole;
}

/* A decimal number of at most `largest`, or 0 for anything else. */
static unsigned long number(const char *text, unsigned long largest)
{
    char *end;
    unsigned long value;

    if (text[0] < '0' || text[0] > '9')
        return 0;
    value = strtoul(text, &end, 10);
    return *end == '\0' && value <= largest ? value : 0;
}

static int list(const uint8_t *blob, size_t size)
{
    struct unpack565_entry entry;
    uint32_t count, i;
    enum unpack565_status status = unpack565_count(blob, size, &count);

    if (status != UNPACK565_OK)
        return (int)status;
    printf("%lu pictures\n", (unsigned long)count);
    for (i = 0; i < count; ++i) {
        status = unpack565_entry(blob, size, i, &entry);
        if (status != UNPACK565_OK)
            return (int)status;
        printf("%lu: offset %lu, %lu bytes, %lu x %lu, format 0x%lx\n", (unsigned long)i,
               (unsigned long)entry.offset, (unsigned long)entry.size, (unsigned long)entry.width,
               (unsigned long)entry.height, (unsigned long)entry.format);
    }
    return UNPACK565_OK;
}

/* The bytes of a pixel in all planes of a picture of `kind`: 2 or 3. */
static size_t pixel_bytes(uint32_t kind)
{
    size_t bytes = 0;
    unsigned plane;

    for (plane = 0; unpack565_value_size(kind, plane) != 0; ++plane)
        bytes += unpack565_value_size(kind, plane);
    return bytes;
}

/* Writes every plane of `height` rows of `width` values of a picture of
 * `kind`, decoded where `coded`, as they are where not. */
static int write_values(const uint8_t *data, size_t size, uint32_t width, uint32_t height, int coded,
                        uint32_t kind, FILE *out)
{
    struct unpack565_rows rows;
    size_t value_size;
    unsigned plane;
    uint32_t y;

    if (pixel_bytes(kind) == 0)
        return UNPACK565_KIND;
    if (!coded)
        return (size_t)width * height * pixel_bytes(kind) == size && fwrite(data, 1, size, out) == size
                   ? UNPACK565_OK
                   : UNPACK565_SHORT;
    unpack565_start(&rows, data, size);
    for (plane = 0; (value_size = unpack565_value_size(kind, plane)) != 0; ++plane) {
        for (y = 0; y < height; ++y) {
            enum unpack565_status status = unpack565_row(&rows, row_bytes, width, value_size);

            if (status != UNPACK565_OK)
                return (int)status;
            fwrite(row_bytes, value_size, width, out);
        }
    }
    return rows.next == rows.end ? UNPACK565_OK : UNPACK565_SHORT;
}

/* Writes the values of picture `index` of the blob. */
static int write_picture(const uint8_t *blob, size_t size, uint32_t index, FILE *out)
{
    struct unpack565_entry entry;
    enum unpack565_status status = unpack565_entry(blob, size, index, &entry);

    if (status != UNPACK565_OK)
        return (int)status;
    if (entry.width > WIDEST_ROW)
        return UNPACK565_CROSSING;
    return write_values(blob + entry.offset, entry.size, entry.width, entry.height,
                        (entry.format & UNPACK565_CODED) != 0, entry.format & UNPACK565_KIND_MASK, out);
}

/* Lists the table, then writes every picture's values one after another. */
static int write_all(const uint8_t *blob, size_t size, FILE *out)
{
    uint32_t count, index;
    int status = list(blob, size);

    if (status != UNPACK565_OK)
        return status;
    (void)unpack565_count(blob, size, &count); /* list() has checked the table */
    for (index = 0; index < count && status == UNPACK565_OK; ++index)
        status = write_picture(blob, size, index, out);
    return status;
}

static int unpack(char **argv, size_t size, FILE *out)
{
    unsigned long width, height, kind;

    if (strcmp(argv[1], "rows") == 0) {
        width = number(argv[3], WIDEST_ROW);
        height = number(argv[4], 0xFFFFFFFFul);
        kind = argv[6] == NULL ? UNPACK565_KIND_RGB565 : number(argv[5], UNPACK565_KIND_MASK);
        return write_values(file_bytes, size, (uint32_t)width, (uint32_t)height, 1, (uint32_t)kind, out);
    }
    if (strcmp(argv[1], "picture") == 0)
        return write_picture(file_bytes, size, (uint32_t)number(argv[3], 0xFFFFFFFFul), out);
    return write_all(file_bytes, size, out);
}

static int usage(void)
{
    fputs("usage: unpack565 list BLOB\n"
          "       unpack565 picture BLOB INDEX VALUES\n"
          "       unpack565 all BLOB VALUES\n"
          "       unpack565 rows CODED WIDTH HEIGHT [KIND] VALUES\n",
          stderr);
    return 2;
}

static int right_operands(int argc, char **argv)
{
    if (argc == 3 && strcmp(argv[1], "list") == 0)
        return 1;
    if (argc == 5 && strcmp(argv[1], "picture") == 0)
        return 1;
    if (argc == 4 && strcmp(argv[1], "all") == 0)
        return 1;
    return (argc == 6 || argc == 7) && strcmp(argv[1], "rows") == 0 && number(argv[3], WIDEST_ROW) != 0 &&
           number(argv[4], 0xFFFFFFFFul) != 0;
}

int main(int argc, char **argv)
{
    size_t size;
    FILE *out;
    int status, failed;

    if (!right_operands(argc, argv))
        return usage();
    if (!read_whole(argv[2], &size)) {
        fprintf(stderr, "unpack565: cannot read %s\n", argv[2]);
        return 1;
    }
    if (strcmp(argv[1], "list") == 0)
        status = list(file_bytes, size);
    else if ((out = fopen(argv[argc - 1], "wb")) == NULL) {
        fprintf(stderr, "unpack565: cannot create %s\n", argv[argc - 1]);
        return 1;
    } else {
        status = unpack(argv, size, out);
        failed = ferror(out);
        if (fclose(out) != 0 || failed) {
            fprintf(stderr, "unpack565: cannot write %s\n", argv[argc - 1]);
            return 1;
        }
    }
    if (status != UNPACK565_OK) {
        fprintf(stderr, "unpack565: %s: %s\n", argv[2], refusals[status]);
        return 1;
    }
    return 0;
}
#endif
