/*
 * A firmware's own main with the device library: a table of one coded
 * picture (3 x 2 RGB565) where it lies in flash, decoded a row at a time and
 * printed, a line a row of values in hexadecimal, then "checked" where its
 * data end with the last row.
 */
#include <stdio.h>

#include "read565.h"
#include "unpack565.h"

static const uint8_t icons[] = {
    'B', '5', '6', '5', 1, 0, 0, 0,
    28, 0, 0, 0, 10, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0x01, 0x04, 0, 0,
    0x02, 0x1f, 0x00, 0xe0, 0x07, 0x00, 0xf8, 0x81, 0xff, 0xff,
};

int main(void)
{
    struct unpack565_table table;
    struct unpack565_picture picture;
    struct unpack565_rows rows;
    struct read565_image image;
    uint8_t row[2 * 3];
    uint32_t y, x;

    if (unpack565_open(&table, icons, sizeof icons) != UNPACK565_OK || unpack565_get(&table, 0, &picture) != UNPACK565_OK ||
        unpack565_start(&rows, &picture, 0, 0) != UNPACK565_OK)
        return 1;
    for (y = 0; y < picture.height; ++y) {
        if (unpack565_next(&rows, row, sizeof row) != UNPACK565_OK)
            return 1;
        for (x = 0; x < picture.width; ++x)
            printf(x == 0 ? "%04x" : " %04x", (unsigned)(row[2 * x] | row[2 * x + 1] << 8));
        putchar('\n');
    }
    puts(unpack565_finish(&rows) == UNPACK565_OK ? "checked" : "trailing");
    /* The other reader links too: this table is no converted file. */
    return read565_open(&image, icons, sizeof icons) == READ565_NOT_CONVERTED ? 0 : 1;
}
