/*
 * read565_demo.c: the device library's reader of converted files
 * (device/read565.h) run on a computer:
 *     read565 CONVERTED ROWS [swap] [ROW_VALUES]
 * writes to ROWS what the display is sent, rows top-down, each value as two
 * bytes in the order the CPU's memory holds them on a little-endian CPU,
 * through a row buffer of ROW_VALUES values (65535 when not given). Build it
 * with the library, as C or as C++:
 *     cc -I device examples/read565_demo.c device/read565.c -o read565
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "read565.h"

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
