/*
 * Draws each embedded picture with LVGL, centred on a screen of 16-bit
 * colour whose flush callback copies into a frame in memory, as a display
 * driver sends it to the panel; then prints what the frame shows where LVGL
 * placed the picture: its name, width and height, then its values in
 * hexadecimal, a line a row, top row first.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "bmp565/button.h"
#include "bmp565/splash.h"

/* A 160 x 128 panel, as an ST7735 has; LVGL renders a tenth of it at a time. */
#define SCREEN_WIDTH 160
#define SCREEN_HEIGHT 128
#define BAND_HEIGHT (SCREEN_HEIGHT / 10)

static uint16_t frame[SCREEN_HEIGHT][SCREEN_WIDTH];
static uint16_t band[BAND_HEIGHT * SCREEN_WIDTH];

/* LVGL hands over a rendered area of the screen, its rows `stride` bytes apart. */
static void flush(lv_display_t *display, const lv_area_t *area, uint8_t *pixels)
{
    int32_t width = lv_area_get_width(area);
    uint32_t stride = lv_draw_buf_width_to_stride((uint32_t)width, LV_COLOR_FORMAT_RGB565);
    int32_t y;

    for (y = area->y1; y <= area->y2; ++y)
        memcpy(&frame[y][area->x1], pixels + (size_t)stride * (size_t)(y - area->y1), 2 * (size_t)width);
    lv_display_flush_ready(display);
}

static lv_display_t *open_display(void)
{
    lv_display_t *display = lv_display_create(SCREEN_WIDTH, SCREEN_HEIGHT);

    lv_display_set_color_format(display, LV_COLOR_FORMAT_RGB565);
    lv_display_set_buffers(display, band, NULL, sizeof band, LV_DISPLAY_RENDER_MODE_PARTIAL);
    lv_display_set_flush_cb(display, flush);
    return display;
}

/* Whether LVGL placed `picture` on the screen at its own size, as `area`. */
static int drawn_whole(const char *name, const lv_image_dsc_t *picture, const lv_area_t *area)
{
    if (lv_area_get_width(area) != (int32_t)picture->header.w
        || lv_area_get_height(area) != (int32_t)picture->header.h) {
        fprintf(stderr, "draw_images: %s is %u x %u, and LVGL drew it %ld x %ld\n", name,
                (unsigned)picture->header.w, (unsigned)picture->header.h, (long)lv_area_get_width(area),
                (long)lv_area_get_height(area));
        return 0;
    }
    if (area->x1 < 0 || area->y1 < 0 || area->x2 >= SCREEN_WIDTH || area->y2 >= SCREEN_HEIGHT) {
        fprintf(stderr, "draw_images: %s is %u x %u, larger than the %d x %d screen\n", name,
                (unsigned)picture->header.w, (unsigned)picture->header.h, SCREEN_WIDTH, SCREEN_HEIGHT);
        return 0;
    }
    return 1;
}

/* Draws `picture` alone on the screen and prints the frame where it lies. */
static int show(lv_display_t *display, lv_obj_t *image, const char *name, const lv_image_dsc_t *picture)
{
    lv_area_t area;
    int32_t x, y;

    lv_image_set_src(image, picture);
    lv_obj_center(image);
    lv_refr_now(display);
    lv_obj_get_coords(image, &area);
    if (!drawn_whole(name, picture, &area))
        return 0;
    printf("%s %u x %u\n", name, (unsigned)picture->header.w, (unsigned)picture->header.h);
    for (y = area.y1; y <= area.y2; ++y) {
        for (x = area.x1; x <= area.x2; ++x)
            printf(x == area.x1 ? "0x%04x" : " 0x%04x", (unsigned)frame[y][x]);
        putchar('\n');
    }
    return 1;
}

int main(void)
{
    lv_display_t *display;
    lv_obj_t *image;
    int shown;

    lv_init();
    display = open_display();
    image = lv_image_create(lv_screen_active());
    shown = show(display, image, "splash", &splash) && show(display, image, "button", &button);
    lv_deinit();
    return shown && fflush(stdout) == 0 ? 0 : 1;
}
