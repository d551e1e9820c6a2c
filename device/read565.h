/*
 * read565.h: drawing a file written by bmp565 on a display, as firmware does.
 *
 * The reader works on the converted file where it lies in memory (flash, or
 * an array made with `xxd -i photo_s.bmp`), allocates nothing and needs only
 * <stddef.h> and <stdint.h>: it builds freestanding, as C99 or as C++11.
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
 */
#ifndef READ565_H
#define READ565_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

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

/* An opened file. Made by read565_open; its fields are to be read, not set. */
struct read565_image {
    const uint8_t *values; /* the first value, at byte 54 */
    uint16_t width;
    uint16_t height;
    int top_down;
};

/* Called once a row, top row first (y = 0), with `width` values in `row`. */
typedef void read565_push(void *context, uint16_t y, const uint16_t *row, uint16_t width);

/*
 * Checks the converted file of `size` bytes at `file` and describes it in
 * `image`: OK, or the first of the faults above that it has (every value of
 * every row then lies within `size`). `image` is set only on OK.
 */
enum read565_status read565_open(struct read565_image *image, const uint8_t *file, size_t size);

/*
 * Fills `row`, which has room for `row_values` values, with each row of an
 * opened image in turn, top-down, and hands it to `push` with `context`.
 * With `swap` set each value has its two bytes exchanged: sent byte by byte
 * from a little-endian CPU's memory, the high byte then goes first, as most
 * SPI display controllers take it. Returns OK, or TOO_WIDE (pushing
 * nothing) for an image wider than `row_values`.
 */
enum read565_status read565_draw(const struct read565_image *image, uint16_t *row, size_t row_values, int swap,
                                 read565_push *push, void *context);

#ifdef __cplusplus
}
#endif

#endif /* READ565_H */
