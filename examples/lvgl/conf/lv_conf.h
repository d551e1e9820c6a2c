/* LVGL's settings for this example: 16-bit colour, the RGB565 that the
 * descriptors hold; everything else is LVGL's default. */
#ifndef LV_CONF_H
#define LV_CONF_H

#define LV_COLOR_DEPTH 16

#endif /* LV_CONF_H */
