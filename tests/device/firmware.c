/*
 * A firmware's own main with the device library, needing nothing that a
 * freestanding build lacks: a table of two pictures where it lies (a coded
 * 3 x 2 RGB565 picture, then the same uncoded) decoded a row at a time into
 * a frame, and a converted file of bmp565 drawn through a row buffer, each
 * compared with the values it holds. Exit status 0 where every value is
 * right.
 */
#include "read565.h"
#include "unpack565.h"

static const uint8_t icons[] = {
    'B', '5', '6', '5', 2, 0, 0, 0,
    48, 0, 0, 0, 10, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0x01, 0x04, 0, 0,
    60, 0, 0, 0, 12, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0x01, 0x00, 0, 0,
    0x02, 0x1f, 0x00, 0xe0, 0x07, 0x00, 0xf8, 0x81, 0xff, 0xff, 0, 0,
    0x1f, 0x00, 0xe0, 0x07, 0x00, 0xf8, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
};
static const uint8_t icon_values[12] = {0x1f, 0x00, 0xe0, 0x07, 0x00, 0xf8, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

/* A converted file 4 x 1: its 54 header bytes (24 bits, 40-byte header, the
 * pixels at byte 54), then 4 values. */
static const uint8_t photo_s_bmp[54 + 8] = {
    'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x1f, 0x00, 0xe0, 0x07, 0x00, 0xf8, 0x34, 0x12,
};

static uint8_t frame[sizeof icon_values];
static uint16_t row[4];

/* Decodes every row of `picture` into the frame: 0 where it holds the icon. */
static int decode(const struct unpack565_picture *picture)
{
    struct unpack565_rows rows;
    uint32_t y;
    size_t i;

    if (unpack565_start(&rows, picture, 0, 0) != UNPACK565_OK)
        return 1;
    for (y = 0; y < picture->height; ++y)
        if (unpack565_next(&rows, frame + y * picture->stride, picture->stride) != UNPACK565_OK)
            return 1;
    if (unpack565_finish(&rows) != UNPACK565_OK)
        return 1;
    for (i = 0; i < sizeof frame; ++i)
        if (frame[i] != icon_values[i])
            return 1;
    return 0;
}

struct drawn {
    unsigned rows;
    int wrong;
};

static void check_row(void *context, uint16_t y, const uint16_t *values, uint16_t width)
{
    struct drawn *drawn = (struct drawn *)context;

    drawn->rows += 1;
    drawn->wrong |= y != 0 || width != 4 || values[0] != 0x001f || values[2] != 0xf800 || values[3] != 0x1234;
}

int main(void)
{
    struct unpack565_table table;
    struct unpack565_picture picture;
    struct read565_image image;
    struct drawn drawn = {0, 0};
    uint32_t i;

    if (unpack565_open(&table, icons, sizeof icons) != UNPACK565_OK || table.count != 2)
        return 1;
    for (i = 0; i < table.count; ++i)
        if (unpack565_get(&table, i, &picture) != UNPACK565_OK || decode(&picture) != 0)
            return 1;
    if (read565_open(&image, photo_s_bmp, sizeof photo_s_bmp) != READ565_OK ||
        read565_draw(&image, row, 4, 0, check_row, &drawn) != READ565_OK)
        return 1;
    return drawn.rows == 1 && !drawn.wrong ? 0 : 1;
}
