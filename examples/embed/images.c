/* The one file that includes the headers exported from the pictures. */
#include "images.h"

#include "icon_2.h"
#include "logo.h"

const struct image logo_image = {"logo", LOGO_WIDTH, LOGO_HEIGHT, logo};
const struct image icon_2_image = {"icon_2", ICON_2_WIDTH, ICON_2_HEIGHT, icon_2};
