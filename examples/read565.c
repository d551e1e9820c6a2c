/*
 * read565.c: drawing a file written by bmp565 on a display, as firmware does.
 *
 * The reader works on the converted file where it lies in memory (flash, or
 * an array made with `xxd -i photo_s.bmp`), allocates nothing and needs only
 * <stddef.h> and <stdint.h>, so it builds freestanding (-ffreestanding).
 * (bmp565-export writes pictures of any width as C arrays, with no header to
 * read; this reader is for the files bmp565 writes.)
 *
 * The file: bytes 0-53 are the source's headers, unchanged. The width is the
 * 32-bit field at byte 18 and the height the one at byte 22 (little-endian;
 * a negative height means rows top-down), and the bit count at byte 28 still
 * reads 24. From byte 54 on there is one RGB565 value a pixel, low byte first,
 * `width` values a row, rows bottom-up unless the height is negative. The
 * source's row padding was converted as if it were pixels, so rows start on a
 * pixel only when 3 x width is a multiple of 4; and whatever lay between the
 * source's 54th byte and its pixel data (the rest of a longer header) was
 * converted too, so the pixel-data offset at byte 10 must read 54. The
 * reader refuses the others.
 *
 * A hosted build (an ordinary `cc read565.c`, or `c++ -x c++ read565.c`)
 * adds a main for a computer:
 *     read565 CONVERTED ROWS [swap] [ROW_VALUES]
 * writes to ROWS what the display is sent, rows top-down, each value as two
 * bytes in the order the CPU's memory holds them on a little-endian CPU,
 * through a row buffer of ROW_VALUES values (65535 when not given).
 */
#include <stddef.h>
#include <stdint.h>

#define READ565_HEADER_SIZE 54u
#define READ565_MAX_SIDE 65535u

enum read565_status {
    READ565_OK,
    READ565_NOT_CONVERTED, /* shorter than 54 bytes, not "BM", or not 24 bits */
    READ565_BAD_SIZE,      /* a width or height of 0, or beyond 65535 */
    READ565_SKEWED,        /* rows do not start on a pixel */
    READ565_SHIFTED,       /* the source's pixel data did not start at byte 54 */
    READ565_TRUNCATED,     /* fewer values than width x height */
    READ565_TOO_WIDE       /* a row does not fit in the caller's row buffer */
};

struct read565_image {
    const uint8_t *values; /* the first value, at byte 54 */
    uint16_t width;
    uint16_t height;
    int top_down;
};

/* Called once a row, top row first (y = 0), with `width` values in `row`. */
typedef void read565_push(void *context, uint16_t y, const uint16_t *row, uint16_t width);

/* Checks the converted file of `size` bytes at `file` and describes it in `image`. */
enum read565_status read565_open(struct read565_image *image, const uint8_t *file, size_t size);

/* Pushes the rows of an opened image, top-down, through `row`, which has room
 * for `row_values` values; refuses (pushing nothing) an image wider than that. */
enum read565_status read565_draw(const struct read565_image *image, uint16_t *row, size_t row_values, int swap,
                                 read565_push *push, void *context);

static uint32_t read565_le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The height field is two's complement: its magnitude, worked out unsigned. */
static uint32_t read565_rows(uint32_t height)
{
    return height >> 31 ? 0u - height : height;
}

enum read565_status read565_open(struct read565_image *image, const uint8_t *file, size_t size)
{
    uint32_t width, height, rows;

    if (size < READ565_HEADER_SIZE || file[0] != 'B' || file[1] != 'M' || file[28] != 24 || file[29] != 0)
        return READ565_NOT_CONVERTED;
    width = read565_le32(file + 18);
    height = read565_le32(file + 22);
    rows = read565_rows(height);
    if (width == 0 || width > READ565_MAX_SIDE || rows == 0 || rows > READ565_MAX_SIDE)
        return READ565_BAD_SIZE;
    if (width % 4 != 0)
        return READ565_SKEWED;
    if (read565_le32(file + 10) != READ565_HEADER_SIZE)
        return READ565_SHIFTED;
    if ((size - READ565_HEADER_SIZE) / 2 / width < rows)
        return READ565_TRUNCATED;
    image->values = file + READ565_HEADER_SIZE;
    image->width = (uint16_t)width;
    image->height = (uint16_t)rows;
    image->top_down = height >> 31 != 0;
    return READ565_OK;
}

/*
 * Fills `row` with each row in turn, top-down, and hands it to `push`. With
 * `swap` set each value has its two bytes exchanged: sent byte by byte from a
 * little-endian CPU's memory, the high byte then goes first, as most SPI
 * display controllers take it.
 */
enum read565_status read565_draw(const struct read565_image *image, uint16_t *row, size_t row_values, int swap,
                                 read565_push *push, void *context)
{
    uint16_t y, x;

    if (image->width > row_values)
        return READ565_TOO_WIDE;
    for (y = 0; y < image->height; ++y) {
        size_t stored = image->top_down ? y : (size_t)image->height - 1u - y;
        const uint8_t *p = image->values + stored * 2u * image->width;

        for (x = 0; x < image->width; ++x, p += 2)
            row[x] = swap ? (uint16_t)((unsigned)p[0] << 8 | p[1]) : (uint16_t)((unsigned)p[1] << 8 | p[0]);
        push(context, y, row, image->width);
    }
    return READ565_OK;
}

#if __STDC_HOSTED__
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint8_t file_bytes[1u << 24];
static uint16_t row_values[READ565_MAX_SIDE];

/* The rows' file, created when the first row comes: a refused picture leaves
 * no file behind, nor an earlier one emptied. */
struct rows_file {
    const char *name;
    FILE *file;
};

static void write_row(void *context, uint16_t y, const uint16_t *row, uint16_t width)
{
    struct rows_file *out = (struct rows_file *)context;
    uint16_t x;

    if (y == 0)
        out->file = fopen(out->name, "wb");
    if (out->file == NULL)
        return;
    for (x = 0; x < width; ++x) {
        putc(row[x] & 0xFF, out->file);
        putc(row[x] >> 8, out->file);
    }
}

static const char *const refusals[] = {
    "",
    "not a converted file: shorter than 54 bytes, not BM, or not 24 bits",
    "a width or height of 0, or beyond 65535",
    "rows do not start on a pixel: convert a source whose width is a multiple of 4",
    "the source's pixel data did not start at byte 54: convert a source with a 40-byte header",
    "fewer values than width x height",
    "a row does not fit in the row buffer",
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

/* The operands after ROWS: "swap", then the row buffer's size in values. */
static int take_operands(int count, char **operands, int *swap, size_t *row_count)
{
    char *end;
    unsigned long values;

    *swap = count > 0 && strcmp(operands[0], "swap") == 0;
    count -= *swap;
    operands += *swap;
    *row_count = READ565_MAX_SIDE;
    if (count == 0)
        return 1;
    values = strtoul(operands[0], &end, 10);
    *row_count = values;
    return count == 1 && operands[0][0] >= '0' && operands[0][0] <= '9' && *end == '\0' && values >= 1 &&
           values <= READ565_MAX_SIDE;
}

int main(int argc, char **argv)
{
    struct read565_image image;
    enum read565_status status;
    struct rows_file out;
    size_t size, row_count;
    int swap, failed;

    if (argc < 3 || !take_operands(argc - 3, argv + 3, &swap, &row_count)) {
        fputs("usage: read565 CONVERTED ROWS [swap] [ROW_VALUES]\n", stderr);
        return 2;
    }
    if (!read_whole(argv[1], &size)) {
        fprintf(stderr, "read565: cannot read %s\n", argv[1]);
        return 1;
    }
    out.name = argv[2];
    out.file = NULL;
    status = read565_open(&image, file_bytes, size);
    if (status == READ565_OK)
        status = read565_draw(&image, row_values, row_count, swap, write_row, &out);
    if (status != READ565_OK) {
        fprintf(stderr, "read565: %s: %s\n", argv[1], refusals[status]);
        return 1;
    }
    if (out.file == NULL) {
        fprintf(stderr, "read565: cannot create %s\n", argv[2]);
        return 1;
    }
    failed = ferror(out.file);
    if (fclose(out.file) != 0 || failed) {
        fprintf(stderr, "read565: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
#endif
