/* read565.c: the reader of read565.h. */
#include "read565.h"

static uint32_t read565_le32(const uint8_t *p)
{
    /* Without the casts a top byte of 128 or more would be shifted into the sign bit of an int. */
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The height field is two's complement: its magnitude, worked out unsigned. */
static uint32_t read565_rows(uint32_t height)
{
    /* 0xFFFFFFFE gives 2; 0x80000000 stays as it is and fails the side limit in read565_open. */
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
    /* Dividing avoids a product that could wrap a 32-bit size_t; width is known to be nonzero
       here. For 4 x 2, 70 bytes give 16 / 2 / 4 = 2 rows and pass, 69 give 1. */
    if ((size - READ565_HEADER_SIZE) / 2 / width < rows)
        return READ565_TRUNCATED;
    image->values = file + READ565_HEADER_SIZE;
    image->width = (uint16_t)width;
    image->height = (uint16_t)rows;
    image->top_down = height >> 31 != 0;
    return READ565_OK;
}

enum read565_status read565_draw(const struct read565_image *image, uint16_t *row, size_t row_values, int swap,
                                 read565_push *push, void *context)
{
    uint16_t y, x;

    if (image->width > row_values)
        return READ565_TOO_WIDE;
    for (y = 0; y < image->height; ++y) {
        /* Bottom-up with height 3, y = 0 takes stored row 2. */
        size_t stored = image->top_down ? y : (size_t)image->height - 1u - y;
        const uint8_t *p = image->values + stored * 2u * image->width;

        for (x = 0; x < image->width; ++x, p += 2)
            row[x] = swap ? (uint16_t)((unsigned)p[0] << 8 | p[1]) : (uint16_t)((unsigned)p[1] << 8 | p[0]);
        /* The next pass overwrites the same buffer, so push must be done with the values, or have
           copied them, when it returns. */
        push(context, y, row, image->width);
    }
    return READ565_OK;
}
