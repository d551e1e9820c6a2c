# The keywords of bmp565_embed_images() that give bmp565-export's options,
# and the combinations of them that the program refuses, as the function
# checks them at configure time. Written from the program's table of
# options (export/cli/defs.cpp) by bmp565-cmake-keywords; do not edit: the
# test cmake_keywords fails where this file is not what the table gives
# (CONTRIBUTING.md, "Adding an option").

# The keywords that are flags, and those that take a value, in the table's
# order. Each gives its option (_option); a value must match _pattern, and
# _takes says what it takes where it does not; _default is the value where
# the keyword is not given.
set(_bmp565_embed_flags PROGMEM)
set(_bmp565_embed_values FORMAT BYTE_ORDER ROWS ALIGN SECTION LINKAGE LVGL_VERSION ROTATE FLIP BACKGROUND ALPHA QUANTIZE)
set(_bmp565_embed_FORMAT_option format)
set(_bmp565_embed_FORMAT_pattern "^(c|lvgl)\$")
set(_bmp565_embed_FORMAT_takes "c or lvgl")
set(_bmp565_embed_FORMAT_default "c")
set(_bmp565_embed_BYTE_ORDER_option byte-order)
set(_bmp565_embed_BYTE_ORDER_pattern "^(little|big)\$")
set(_bmp565_embed_BYTE_ORDER_takes "little or big")
set(_bmp565_embed_BYTE_ORDER_default "little")
set(_bmp565_embed_ROWS_option rows)
set(_bmp565_embed_ROWS_pattern "^(top-down|bottom-up)\$")
set(_bmp565_embed_ROWS_takes "top-down or bottom-up")
set(_bmp565_embed_ROWS_default "top-down")
set(_bmp565_embed_ALIGN_option align)
set(_bmp565_embed_ALIGN_pattern "^0*(1|2|4|8|16|32|64|128|256|512|1024|2048|4096)\$")
set(_bmp565_embed_ALIGN_takes "a power of two from 1 to 4096")
set(_bmp565_embed_SECTION_option section)
set(_bmp565_embed_SECTION_pattern "^[A-Za-z0-9_.\$,-]+\$")
set(_bmp565_embed_SECTION_takes "a name of letters, digits, dots, underscores, dollar signs, dashes and commas")
set(_bmp565_embed_PROGMEM_option progmem)
set(_bmp565_embed_LINKAGE_option linkage)
set(_bmp565_embed_LINKAGE_pattern "^(static|extern)\$")
set(_bmp565_embed_LINKAGE_takes "static or extern")
set(_bmp565_embed_LINKAGE_default "extern")
set(_bmp565_embed_LVGL_VERSION_option lvgl)
set(_bmp565_embed_LVGL_VERSION_pattern "^(9|8)\$")
set(_bmp565_embed_LVGL_VERSION_takes "9 or 8")
set(_bmp565_embed_LVGL_VERSION_default "9")
set(_bmp565_embed_ROTATE_option rotate)
set(_bmp565_embed_ROTATE_pattern "^(90|180|270)\$")
set(_bmp565_embed_ROTATE_takes "90, 180 or 270")
set(_bmp565_embed_FLIP_option flip)
set(_bmp565_embed_FLIP_pattern "^(horizontal|vertical)\$")
set(_bmp565_embed_FLIP_takes "horizontal or vertical")
set(_bmp565_embed_BACKGROUND_option background)
set(_bmp565_embed_BACKGROUND_pattern "^#?[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]\$")
set(_bmp565_embed_BACKGROUND_takes "a colour as RRGGBB or #RRGGBB in hex")
set(_bmp565_embed_ALPHA_option alpha)
set(_bmp565_embed_ALPHA_pattern "^(plane|interleaved)\$")
set(_bmp565_embed_ALPHA_takes "plane or interleaved")
set(_bmp565_embed_QUANTIZE_option quantize)
set(_bmp565_embed_QUANTIZE_pattern "^(truncate|round|ordered|diffusion)\$")
set(_bmp565_embed_QUANTIZE_takes "truncate, round, ordered or diffusion")
set(_bmp565_embed_QUANTIZE_default "truncate")

# bmp565-export's options that the function does not take, by the names
# that keywords of theirs would have.
set(_bmp565_embed_not_keywords NAME TABLE COMPRESS HELP VERSION)

# The refused combinations that the function can meet, in the order they
# are judged; a rule that an earlier one always meets first is left out.
# A rule is broken where the output (c, lvgl9 or lvgl8) is one of its
# _outputs and each of its _when holds: KEYWORD, given; KEYWORD=VALUE, its
# value (given, or its default) is VALUE. Of the broken rules of one
# _stage, the one whose first keyword comes first in the call is the
# error: its _message.
set(_bmp565_embed_rules 1 2 3 4 5 6 7 8)
set(_bmp565_embed_rule_1_stage 1)
set(_bmp565_embed_rule_1_when PROGMEM)
set(_bmp565_embed_rule_1_outputs lvgl9 lvgl8)
set(_bmp565_embed_rule_1_message "PROGMEM does not go with FORMAT lvgl: LVGL reads an image's pixels as ordinary memory, never through pgm_read_word()")
set(_bmp565_embed_rule_2_stage 2)
set(_bmp565_embed_rule_2_when LINKAGE)
set(_bmp565_embed_rule_2_outputs lvgl9 lvgl8)
set(_bmp565_embed_rule_2_message "LINKAGE does not go with FORMAT lvgl: the descriptor is always an external definition in its own C file")
set(_bmp565_embed_rule_3_stage 4)
set(_bmp565_embed_rule_3_when LVGL_VERSION)
set(_bmp565_embed_rule_3_outputs c)
set(_bmp565_embed_rule_3_message "LVGL_VERSION is only for FORMAT lvgl")
set(_bmp565_embed_rule_4_stage 5)
set(_bmp565_embed_rule_4_when ROWS=bottom-up)
set(_bmp565_embed_rule_4_outputs lvgl9 lvgl8)
set(_bmp565_embed_rule_4_message "ROWS bottom-up does not go with FORMAT lvgl: LVGL draws rows top-down")
set(_bmp565_embed_rule_5_stage 10)
set(_bmp565_embed_rule_5_when PROGMEM SECTION)
set(_bmp565_embed_rule_5_outputs c lvgl9 lvgl8)
set(_bmp565_embed_rule_5_message "PROGMEM does not go with SECTION: on AVR, PROGMEM data goes to .progmem.data whatever section is named")
set(_bmp565_embed_rule_6_stage 13)
set(_bmp565_embed_rule_6_when ALPHA BACKGROUND)
set(_bmp565_embed_rule_6_outputs c lvgl9 lvgl8)
set(_bmp565_embed_rule_6_message "ALPHA does not go with BACKGROUND: a picture blended onto it is opaque")
set(_bmp565_embed_rule_7_stage 15)
set(_bmp565_embed_rule_7_when ALPHA=interleaved)
set(_bmp565_embed_rule_7_outputs lvgl9)
set(_bmp565_embed_rule_7_message "ALPHA interleaved does not go with LVGL 9: its software renderer does not draw RGB565 with interleaved alpha; take ALPHA plane (RGB565A8)")
set(_bmp565_embed_rule_8_stage 16)
set(_bmp565_embed_rule_8_when ALPHA=plane BYTE_ORDER=big)
set(_bmp565_embed_rule_8_outputs lvgl9)
set(_bmp565_embed_rule_8_message "ALPHA plane does not go with BYTE_ORDER big for LVGL 9: it has no RGB565A8 with swapped bytes")
