// The names that the C formats write: identifiers, linker sections, and
// names shown in a comment.
#pragma once

#include <string>

#include "formats/options.h"

namespace bmp565 {

enum class NameProblem { none, notIdentifier, keyword, reserved, taken };

// Why `ident` cannot name the array: no C identifier, a C or C++ keyword, a
// name that it or one of its macros (NAME_WIDTH, NAME_HEIGHT, NAME_H,
// NAME_IMPLEMENTATION) would take from what C and C++ reserve for the
// compiler (a leading underscore before a capital or another underscore, two
// underscores in a row), or a name that one of them would share with what
// <stdio.h>, <stdint.h>, <limits.h>, C++'s std or the compiler defines.
NameProblem identifierProblem(const std::string& ident);

// Whether an lvgl export may not take `ident`, a name of LVGL's own kind:
// one that starts with lv_ in any case (lv_color_white, LV_COLOR_FORMAT_RGB565),
// or lv, whose array lv_map would be one.
bool isLvglName(const std::string& ident);

// Why --name cannot name an lvgl export, or nothing where it can.
std::string lvglNameError(const std::string& ident);

// The identifier made from a file's base name: its last extension dropped,
// every byte outside [A-Za-z0-9_] made '_', runs of '_' made one and none
// left at either end, "img_" before a leading digit and, for the lvgl
// formats, before a name of LVGL's, "image" for nothing left, and "_img"
// added to a name that cannot serve.
std::string defaultIdentifier(const std::string& baseName, ExportFormat format);

std::string upperCase(const std::string& ident);

// A linker section's name as a header may quote it: letters, digits and
// . _ $ - , only (".ext_flash", "__DATA,__pictures").
bool isSectionName(const std::string& name);

// The name as a C comment may hold it: control bytes, bytes outside ASCII
// and the bytes of a comment's start or end shown as '?'.
std::string shownInComment(const std::string& name);

}  // namespace bmp565
