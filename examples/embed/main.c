/*
 * Prints each embedded picture: its name, width and height, then its values
 * in hexadecimal, a line a row, top row first.
 */
#include <stdio.h>

#include "bmp565/logo.h"
#include "images.h"

static void print_image(const struct image *image)
{
    unsigned x, y;

    printf("%s %u x %u\n", image->name, (unsigned)image->width, (unsigned)image->height);
    for (y = 0; y < image->height; ++y) {
        for (x = 0; x < image->width; ++x)
            printf(x == 0 ? "0x%04x" : " 0x%04x", (unsigned)image->pixels[y * image->width + x]);
        putchar('\n');
    }
}

int main(void)
{
    /* images.c includes logo.h as this file does: one array for both. */
    if (logo_image.pixels != logo) {
        fputs("show_images: images.c and main.c hold a logo each\n", stderr);
        return 1;
    }
    print_image(&logo_image);
    print_image(&icon_2_image);
    return fflush(stdout) == 0 ? 0 : 1;
}
