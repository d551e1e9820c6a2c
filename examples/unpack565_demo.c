/*
 * unpack565_demo.c: the device library's table reader and row decoder
 * (device/unpack565.h) run on a computer, on a blob or coded rows read from
 * a file:
 *     unpack565 list BLOB                        the table, a line a picture
 *     unpack565 picture BLOB INDEX VALUES        picture INDEX's values
 *     unpack565 all BLOB VALUES                  the table, and every picture's
 *                                                values one after another
 *     unpack565 rows CODED WIDTH HEIGHT [KIND] VALUES
 *                                                coded rows without a table,
 *                                                of KIND 1 (the default) to 3
 * which writes VALUES as the picture's export without --compress holds them.
 * Build it with the library, as C or as C++:
 *     cc -I device examples/unpack565_demo.c device/unpack565.c -o unpack565
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "unpack565.h"

/* The widest picture it takes, in pixels: its row buffer holds one such row
 * of the widest values, a 32-bit colour's. */
#define WIDEST_ROW 65536u
#define WIDEST_VALUE 4u

static uint8_t file_bytes[1ul << 26];
static uint8_t row_bytes[WIDEST_VALUE * WIDEST_ROW];

/* Each status in words, in the order of enum unpack565_status. */
static const char *const refusals[] = {
    "",
    "not a table: shorter than its header and entries, or no B565 or B5T2",
    "no picture of that index",
    "a picture's data or its row index lie beyond the end of the blob",
    "the coded data end before the picture does",
    "a packet goes past the end of its row",
    "a kind of value or a format bit that it does not know",
    "a table of a later version than this reader knows",
    "a width or height of 0, or an uncoded picture whose size is not height x its rows' bytes",
    "a picture wider than 65536 pixels, more than the row buffer holds",
    "bytes follow the last coded row",
    "the row index does not hold: a row past the data, or one the rows before it do not end at",
    "no such row",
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

static enum unpack565_status list(const struct unpack565_table *table)
{
    struct unpack565_picture picture;
    uint32_t i;

    printf("%lu pictures\n", (unsigned long)table->count);
    for (i = 0; i < table->count; ++i) {
        enum unpack565_status status = unpack565_get(table, i, &picture);

        if (status != UNPACK565_OK)
            return status;
        printf("%lu: offset %lu, %lu bytes, %lu x %lu, format 0x%lx", (unsigned long)i,
               (unsigned long)picture.offset, (unsigned long)picture.size, (unsigned long)picture.width,
               (unsigned long)picture.height, (unsigned long)picture.format);
        if (picture.interval != 0)
            printf(", a row index of every %lu rows", (unsigned long)picture.interval);
        putchar('\n');
    }
    return UNPACK565_OK;
}

/* Writes every row of every plane of `picture`, then checks that its data
 * end there. */
static enum unpack565_status write_values(const struct unpack565_picture *picture, FILE *out)
{
    struct unpack565_rows rows;
    enum unpack565_status status = unpack565_start(&rows, picture, 0, 0);

    while (status == UNPACK565_OK) {
        size_t bytes = rows.row_bytes;

        status = unpack565_next(&rows, row_bytes, WIDEST_ROW * rows.value_size);
        if (status == UNPACK565_OK)
            fwrite(row_bytes, 1, bytes, out);
    }
    return status == UNPACK565_NO_ROW ? unpack565_finish(&rows) : status;
}

static enum unpack565_status write_picture(const struct unpack565_table *table, uint32_t index, FILE *out)
{
    struct unpack565_picture picture;
    enum unpack565_status status = unpack565_get(table, index, &picture);

    return status != UNPACK565_OK ? status : write_values(&picture, out);
}

/* Lists the table, then writes every picture's values one after another. */
static enum unpack565_status write_all(const struct unpack565_table *table, FILE *out)
{
    uint32_t index;
    enum unpack565_status status = list(table);

    for (index = 0; index < table->count && status == UNPACK565_OK; ++index)
        status = write_picture(table, index, out);
    return status;
}

/* Coded rows without a table. */
static enum unpack565_status write_rows(size_t size, char **argv, FILE *out)
{
    struct unpack565_picture picture;
    uint32_t width = (uint32_t)number(argv[3], WIDEST_ROW), height = (uint32_t)number(argv[4], 0xFFFFFFFFul);
    uint32_t kind = argv[6] == NULL ? UNPACK565_KIND_RGB565 : (uint32_t)number(argv[5], UNPACK565_KIND_MASK);
    enum unpack565_status status =
        unpack565_describe(&picture, file_bytes, size, width, height, kind | UNPACK565_CODED);

    return status != UNPACK565_OK ? status : write_values(&picture, out);
}

static enum unpack565_status unpack(char **argv, size_t size, FILE *out)
{
    struct unpack565_table table;
    enum unpack565_status status;

    if (strcmp(argv[1], "rows") == 0)
        return write_rows(size, argv, out);
    status = unpack565_open(&table, file_bytes, size);
    if (status != UNPACK565_OK)
        return status;
    if (out == NULL)
        return list(&table);
    if (strcmp(argv[1], "picture") == 0)
        return write_picture(&table, (uint32_t)number(argv[3], 0xFFFFFFFFul), out);
    return write_all(&table, out);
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
    FILE *out = NULL;
    enum unpack565_status status;
    int failed;

    if (!right_operands(argc, argv))
        return usage();
    if (!read_whole(argv[2], &size)) {
        fprintf(stderr, "unpack565: cannot read %s\n", argv[2]);
        return 1;
    }
    if (strcmp(argv[1], "list") != 0 && (out = fopen(argv[argc - 1], "wb")) == NULL) {
        fprintf(stderr, "unpack565: cannot create %s\n", argv[argc - 1]);
        return 1;
    }
    status = unpack(argv, size, out);
    if (out != NULL) {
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
