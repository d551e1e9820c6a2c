/* Draws images with LVGL, 9.5 or 8.3, onto a frame in memory and writes the
 * frame's pixels as the display holds them, for the suites that compare
 * what LVGL shows with what they expect.
 *
 *     draw [-s WxH] [-b RRGGBB] [-o X,Y] [-r RRGGBB] [-c FORMAT] [-A 0|1]
 *          [-a DURATION -t MS,MS,...] -f FRAMES SOURCE...
 *
 * -s the frame's size (default 16x16), -b its background colour (default
 * 000000), -o where the image's top left corner goes (default 1,1), -r the
 * colour of alpha-only images (LVGL draws them in the image's recolour
 * colour; default 000000), -c the display's colour format, LVGL 9 only:
 * RGB565 (default), RGB888 or XRGB8888; LVGL 8 draws at its LV_COLOR_DEPTH.
 * -A, LVGL 8 only: the display driver's anti-aliasing off or on (default:
 * LVGL's own, on above 8-bit colour).
 *
 * A SOURCE is @NAME, a descriptor of the table that the program is linked
 * with (draw_images[], ended by a null name), or a name LVGL opens itself,
 * such as A:picture.bin through the file system of drive A. Each source is
 * drawn alone on a fresh frame, and the frames go one after the other into
 * the file FRAMES. With -a the sources are the frames of one lv_animimg
 * playing them in DURATION milliseconds, over and over, and the frames
 * written are those shown MS milliseconds after it starts, for each MS of -t.
 *
 * For each source the standard output has "opened SOURCE" or "refused
 * SOURCE": whether LVGL's image decoder opens it. LVGL's warnings go to
 * standard error.
 *
 * LVGL 9 draws through an image widget on a display whose draw buffer holds
 * the whole frame. LVGL 8.3's image widget never draws a picture one pixel
 * wide or high (its tiling loops stop at x1 < x2), so there a canvas of the
 * frame's size draws each still image; an animation plays on a display. */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "lvgl.h"
#if LVGL_VERSION_MAJOR >= 9
/* lv_image_decoder_dsc_t, to ask the decoder whether it opens a source. */
#include "src/draw/lv_image_decoder_private.h"
#endif

struct draw_image {
    const char *name;
    const void *dsc;
};

/* The descriptors linked with the program, ended by a null name. */
extern const struct draw_image draw_images[];

#define MAX_SOURCES 4096
#define MAX_TIMES 4096

static int32_t frame_w = 16, frame_h = 16, at_x = 1, at_y = 1;
static uint32_t background = 0x000000, recolor = 0x000000;
static int antialiasing = -1; /* -1: LVGL's default */
static FILE *frames;

static void fail(const char *what, const char *detail) {
    fprintf(stderr, "draw: %s%s\n", what, detail);
    exit(2);
}

static void log_warning(
#if LVGL_VERSION_MAJOR >= 9
    lv_log_level_t level,
#endif
    const char *text) {
#if LVGL_VERSION_MAJOR >= 9
    (void)level;
#endif
    fputs(text, stderr);
}

static const void *source_of(const char *argument) {
    size_t i;
    if (argument[0] != '@') return argument;
    for (i = 0; draw_images[i].name; ++i)
        if (strcmp(draw_images[i].name, argument + 1) == 0) return draw_images[i].dsc;
    fail("no descriptor named ", argument + 1);
    return NULL;
}

static void write_frame(const uint8_t *pixels, size_t row_bytes, size_t stride) {
    int32_t y;
    for (y = 0; y < frame_h; ++y)
        if (fwrite(pixels + stride * (size_t)y, 1, row_bytes, frames) != row_bytes) fail("cannot write a frame", "");
}

#if LVGL_VERSION_MAJOR >= 9
static lv_display_t *display;
static lv_obj_t *image;

static void flush(lv_display_t *flushed, const lv_area_t *area, uint8_t *pixels) {
    (void)area;
    (void)pixels;
    lv_display_flush_ready(flushed);
}

static lv_color_format_t display_format(const char *name) {
    if (strcmp(name, "RGB565") == 0) return LV_COLOR_FORMAT_RGB565;
    if (strcmp(name, "RGB888") == 0) return LV_COLOR_FORMAT_RGB888;
    if (strcmp(name, "XRGB8888") == 0) return LV_COLOR_FORMAT_XRGB8888;
    fail("unknown display format ", name);
    return LV_COLOR_FORMAT_UNKNOWN;
}

static void open_display(const char *format) {
    lv_color_format_t cf = display_format(format);
    uint32_t size = lv_draw_buf_width_to_stride(frame_w, cf) * frame_h;
    void *buffer = aligned_alloc(64, (size + 63) / 64 * 64);
    lv_obj_t *screen;
    if (antialiasing >= 0) fail("LVGL 9 has no anti-aliasing switch of its display: no -A", "");
    if (!buffer) fail("out of memory", "");
    display = lv_display_create(frame_w, frame_h);
    lv_display_set_color_format(display, cf);
    lv_display_set_buffers(display, buffer, NULL, size, LV_DISPLAY_RENDER_MODE_FULL);
    lv_display_set_flush_cb(display, flush);
    screen = lv_screen_active();
    lv_obj_set_style_bg_color(screen, lv_color_hex(background), 0);
    lv_obj_set_style_bg_opa(screen, LV_OPA_COVER, 0);
}

static void place(lv_obj_t *shown) {
    lv_obj_set_pos(shown, at_x, at_y);
    lv_obj_set_style_image_recolor(shown, lv_color_hex(recolor), 0);
}

static int opens(const void *src) {
    lv_image_decoder_dsc_t dsc;
    lv_result_t res = lv_image_decoder_open(&dsc, src, NULL);
    if (res == LV_RESULT_OK) lv_image_decoder_close(&dsc);
    return res == LV_RESULT_OK;
}

static void refresh_and_write(void) {
    lv_draw_buf_t *shown;
    lv_obj_invalidate(lv_screen_active());
    lv_refr_now(display);
    shown = lv_display_get_buf_active(display);
    write_frame(shown->data, (size_t)frame_w * lv_color_format_get_size(shown->header.cf), shown->header.stride);
}

static void draw_still(const void *src) {
    if (!image) {
        image = lv_image_create(lv_screen_active());
        place(image);
    }
    lv_image_set_src(image, src);
    refresh_and_write();
}

static lv_obj_t *new_animation(void) {
    lv_obj_t *animation = lv_animimg_create(lv_screen_active());
    place(animation);
    return animation;
}

#define FRAME_COUNT(count) (count)
#else
static lv_color_t *canvas_pixels, *display_pixels, *shown_frame;
static lv_disp_draw_buf_t draw_buffer;
static lv_disp_drv_t driver;
static lv_obj_t *canvas;

static void flush(lv_disp_drv_t *flushed, const lv_area_t *area, lv_color_t *pixels) {
    int32_t y, width = lv_area_get_width(area);
    for (y = area->y1; y <= area->y2; ++y)
        memcpy(&shown_frame[y * frame_w + area->x1], pixels + width * (y - area->y1), sizeof(lv_color_t) * width);
    lv_disp_flush_ready(flushed);
}

static void open_display(const char *format) {
    size_t pixels = (size_t)frame_w * frame_h;
    lv_obj_t *screen;
    if (strcmp(format, "") != 0) fail("LVGL 8 draws at its LV_COLOR_DEPTH: no -c ", format);
    canvas_pixels = malloc(sizeof(lv_color_t) * pixels);
    display_pixels = malloc(sizeof(lv_color_t) * pixels);
    shown_frame = malloc(sizeof(lv_color_t) * pixels);
    if (!canvas_pixels || !display_pixels || !shown_frame) fail("out of memory", "");
    lv_disp_draw_buf_init(&draw_buffer, display_pixels, NULL, (uint32_t)pixels);
    lv_disp_drv_init(&driver);
    driver.hor_res = (lv_coord_t)frame_w;
    driver.ver_res = (lv_coord_t)frame_h;
    driver.flush_cb = flush;
    driver.draw_buf = &draw_buffer;
    driver.full_refresh = 1;
    if (antialiasing >= 0) driver.antialiasing = antialiasing ? 1 : 0;
    lv_disp_drv_register(&driver);
    screen = lv_scr_act();
    lv_obj_set_style_bg_color(screen, lv_color_hex(background), 0);
    lv_obj_set_style_bg_opa(screen, LV_OPA_COVER, 0);
}

static int opens(const void *src) {
    lv_img_decoder_dsc_t dsc;
    lv_res_t res = lv_img_decoder_open(&dsc, src, lv_color_hex(recolor), 0);
    if (res == LV_RES_OK) lv_img_decoder_close(&dsc);
    return res == LV_RES_OK;
}

static void draw_still(const void *src) {
    lv_draw_img_dsc_t how;
    if (!canvas) {
        canvas = lv_canvas_create(lv_scr_act());
        lv_canvas_set_buffer(canvas, canvas_pixels, (lv_coord_t)frame_w, (lv_coord_t)frame_h, LV_IMG_CF_TRUE_COLOR);
    }
    lv_draw_img_dsc_init(&how);
    how.recolor = lv_color_hex(recolor);
    lv_canvas_fill_bg(canvas, lv_color_hex(background), LV_OPA_COVER);
    lv_canvas_draw_img(canvas, (lv_coord_t)at_x, (lv_coord_t)at_y, src, &how);
    write_frame((const uint8_t *)canvas_pixels, sizeof(lv_color_t) * frame_w, sizeof(lv_color_t) * frame_w);
}

static lv_obj_t *new_animation(void) {
    lv_obj_t *animation = lv_animimg_create(lv_scr_act());
    lv_obj_set_pos(animation, (lv_coord_t)at_x, (lv_coord_t)at_y);
    lv_obj_set_style_img_recolor(animation, lv_color_hex(recolor), 0);
    return animation;
}

static void refresh_and_write(void) {
    lv_obj_invalidate(lv_scr_act());
    lv_refr_now(NULL);
    write_frame((const uint8_t *)shown_frame, sizeof(lv_color_t) * frame_w, sizeof(lv_color_t) * frame_w);
}

/* LVGL 8's lv_animimg takes at most 255 frames. */
#define FRAME_COUNT(count) ((uint8_t)(count))
#endif

/* The sources as the frames of an lv_animimg, shown at each of the times. */
static void play(const void **srcs, size_t count, uint32_t duration, const uint32_t *times, size_t time_count) {
    lv_obj_t *animation = new_animation();
    uint32_t now = 0;
    size_t i;
    lv_animimg_set_src(animation, srcs, FRAME_COUNT(count));
    lv_animimg_set_duration(animation, duration);
    lv_animimg_set_repeat_count(animation, LV_ANIM_REPEAT_INFINITE);
    lv_animimg_start(animation);
    for (i = 0; i < time_count; ++i) {
        lv_tick_inc(times[i] - now);
        now = times[i];
        lv_timer_handler();
        refresh_and_write();
    }
}

static uint32_t hex_colour(const char *text) {
    char *end;
    unsigned long value = strtoul(text, &end, 16);
    if (*end || strlen(text) != 6) fail("not a colour RRGGBB: ", text);
    return (uint32_t)value;
}

static void pair(const char *text, char separator, int32_t *a, int32_t *b) {
    char *end;
    *a = (int32_t)strtol(text, &end, 10);
    if (*end != separator) fail("not a pair: ", text);
    *b = (int32_t)strtol(end + 1, &end, 10);
    if (*end) fail("not a pair: ", text);
}

static size_t numbers(char *text, uint32_t *out) {
    size_t count = 0;
    char *item;
    for (item = strtok(text, ","); item; item = strtok(NULL, ",")) {
        if (count == MAX_TIMES) fail("too many times", "");
        out[count++] = (uint32_t)strtoul(item, NULL, 10);
    }
    return count;
}

int main(int argc, char **argv) {
    static const void *srcs[MAX_SOURCES];
    static uint32_t times[MAX_TIMES];
    const char *format = "", *output = NULL;
    uint32_t duration = 0;
    size_t time_count = 0, count = 0, i;
    int arg;
    for (arg = 1; arg < argc && argv[arg][0] == '-'; arg += 2) {
        char option = argv[arg][1];
        if (arg + 1 >= argc) fail("no value after ", argv[arg]);
        if (option == 's') pair(argv[arg + 1], 'x', &frame_w, &frame_h);
        else if (option == 'b') background = hex_colour(argv[arg + 1]);
        else if (option == 'o') pair(argv[arg + 1], ',', &at_x, &at_y);
        else if (option == 'r') recolor = hex_colour(argv[arg + 1]);
        else if (option == 'c') format = argv[arg + 1];
        else if (option == 'a') duration = (uint32_t)strtoul(argv[arg + 1], NULL, 10);
        else if (option == 't') time_count = numbers(argv[arg + 1], times);
        else if (option == 'f') output = argv[arg + 1];
        else if (option == 'A') antialiasing = atoi(argv[arg + 1]) != 0;
        else fail("unknown option ", argv[arg]);
    }
    if (!output) fail("no -f FRAMES", "");
    frames = fopen(output, "wb");
    if (!frames) fail("cannot open ", output);
    lv_init();
    lv_log_register_print_cb(log_warning);
#if LVGL_VERSION_MAJOR >= 9
    open_display(*format ? format : "RGB565");
#else
    open_display(format);
#endif
    for (; arg < argc; ++arg) {
        if (count == MAX_SOURCES) fail("too many sources", "");
        srcs[count] = source_of(argv[arg]);
        printf("%s %s\n", opens(srcs[count]) ? "opened" : "refused", argv[arg]);
        ++count;
    }
    if (duration) play(srcs, count, duration, times, time_count);
    else
        for (i = 0; i < count; ++i) draw_still(srcs[i]);
    if (fclose(frames) != 0) fail("cannot write ", output);
    return 0;
}
