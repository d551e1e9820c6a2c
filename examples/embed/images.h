/*
 * The pictures of this program, described as display code takes them.
 */
#ifndef IMAGES_H
#define IMAGES_H

#include <stdint.h>

struct image {
    const char *name;
    uint16_t width;
    uint16_t height;
    const uint16_t *pixels; /* width x height RGB565 values, top row first */
};

extern const struct image logo_image;
extern const struct image icon_2_image;

#endif
