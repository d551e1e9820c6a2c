/* The pictures described for the display code: main.c includes logo.h
 * too, and both files see the one array that the build defines. */
#include "images.h"

#include "bmp565/icon_2.h"
#include "bmp565/logo.h"

const struct image logo_image = {"logo", LOGO_WIDTH, LOGO_HEIGHT, logo};
const struct image icon_2_image = {"icon_2", ICON_2_WIDTH, ICON_2_HEIGHT, icon_2};
