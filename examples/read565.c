/*
 * read565.c: drawing a file written by bmp565 on a display, as firmware does.
 *
 * The reader works on the converted file where it lies in memory (flash, or
 * an array made with `xxd -i photo_s.bmp`), allocates nothing and needs only
 * <stddef.h> and <stdint.h>, so it builds freestanding (-ffreestanding).
 *
 * The file: bytes 0-53 are the source's headers, unchanged. The width is the
 * 32-bit field at byte 18 and the height the one at byte 22 (little-endian;
 * a negative height means rows top-down), and the bit count at byte 28 still
 * reads 24. From byte 54 on there is one RGB565 value a pixel, low byte first,
 * `width` values a row, rows bottom-up unless the height is negative. The
 * source's row padding was converted as if it were pixels, so rows start on a
 * pixel only when 3 x width is a multiple of 4; the reader refuses the others.
 *
 * A hosted build (an ordinary `cc read565.c`) adds a main for a computer:
 *     read565 CONVERTED ROWS [swap]
 * writes to ROWS what the display is sent, rows top-down, each value as two
 * bytes in the order the CPU's memory holds them on a little-endian CPU.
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
    READ565_TRUNCATED      /* fewer values than width x height */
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

/* Pushes the rows of an opened image, top-down, through `row`. */
void read565_draw(const struct read565_image *image, uint16_t *row, int swap, read565_push *push, void *context);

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
    if ((size - READ565_HEADER_SIZE) / 2 / width < rows)
        return READ565_TRUNCATED;
    image->values = file + READ565_HEADER_SIZE;
    image->width = (uint16_t)width;
    image->height = (uint16_t)rows;
    image->top_down = height >> 31 != 0;
    return READ565_OK;
}

/*
 * Fills `row` (room for `width` values) with each row in turn, top-down, and
 * hands it to `push`. With `swap` set each value has its two bytes exchanged:
 * sent byte by byte from a little-endian CPU's memory, the high byte then goes
 * first, as most SPI display controllers take it.
 */
void read565_draw(const struct read565_image *image, uint16_t *row, int swap, read565_push *push, void *context)
{
    uint16_t y, x;

    for (y = 0; y < image->height; ++y) {
        size_t stored = image->top_down ? y : (size_t)image->height - 1u - y;
        const uint8_t *p = image->values + stored * 2u * image->width;

        for (x = 0; x < image->width; ++x, p += 2)
            row[x] = swap ? (uint16_t)((unsigned)p[0] << 8 | p[1]) : (uint16_t)((unsigned)p[1] << 8 | p[0]);
        push(context, y, row, image->width);
    }
}

#if __STDC_HOSTED__
#include <stdio.h>
#include <string.h>

static uint8_t file_bytes[1u << 24];
static uint16_t row_values[READ565_MAX_SIDE];

static void write_row(void *context, uint16_t y, const uint16_t *row, uint16_t width)
{
    FILE *out = context;
    uint16_t x;

    (void)y;
    for (x = 0; x < width; ++x) {
        putc(row[x] & 0xFF, out);
        putc(row[x] >> 8, out);
    }
}

static const char *const refusals[] = {
    "",
    "not a converted file: shorter than 54 bytes, not BM, or not 24 bits",
    "a width or height of 0, or beyond 65535",
    "rows do not start on a pixel: convert a source whose width is a multiple of 4",
    "fewer values than width x height",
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

int main(int argc, char **argv)
{
    struct read565_image image;
    enum read565_status status;
    size_t size;
    FILE *out;

    if (argc < 3 || argc > 4 || (argc == 4 && strcmp(argv[3], "swap") != 0)) {
        fputs("usage: read565 CONVERTED ROWS [swap]\n", stderr);
        return 2;
    }
    if (!read_whole(argv[1], &size)) {
        fprintf(stderr, "read565: cannot read %s\n", argv[1]);
        return 1;
    }
    status = read565_open(&image, file_bytes, size);
    if (status != READ565_OK) {
        fprintf(stderr, "read565: %s: %s\n", argv[1], refusals[status]);
        return 1;
    }
    out = fopen(argv[2], "wb");
    if (out == NULL) {
        fprintf(stderr, "read565: cannot create %s\n", argv[2]);
        return 1;
    }
    read565_draw(&image, row_values, argc == 4, write_row, out);
    if (fclose(out) != 0) {
        fprintf(stderr, "read565: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
#endif
