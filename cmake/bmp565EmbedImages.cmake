# bmp565_embed_images(TARGET target IMAGES file...
#                     [FORMAT c|lvgl] [LVGL_VERSION 9|8]
#                     [BYTE_ORDER little|big] [ROWS top-down|bottom-up]
#                     [ALIGN n] [SECTION name] [PROGMEM] [LINKAGE extern|static]
#                     [ROTATE 90|180|270] [FLIP horizontal|vertical]
#                     [BACKGROUND RRGGBB] [ALPHA plane|interleaved]
#                     [QUANTIZE truncate|round|ordered|diffusion]
#                     [HEADER_PREFIX folder])
#
# Exports each picture with bmp565::export to a C header folder/IDENT.h,
# included as #include "bmp565/logo.h" (HEADER_PREFIX changes bmp565), where
# IDENT is the picture's base name without its last extension made a C
# identifier (icon-2.bmp gives icon_2.h, with the array icon_2 and
# ICON_2_WIDTH). The headers are made at build time in a folder of the current
# binary directory whose parent is on the target's private include path, so
# that a picture named lcd.bmp or main.bmp never hides a header of the
# project's own; an edited picture is exported again by the next build, and
# only the files that include its header are compiled again. IMAGES are
# relative to the current source directory.
#
# LINKAGE extern (the default) declares each array in its header and adds to
# the target one generated source file that defines every picture of the
# call: any file of the target may include any picture's header, and the
# program holds one copy. LINKAGE static gives headers that define a static
# array each: include each from one source file only.
#
# ALIGN (a power of two from 1 to 4096), SECTION (a linker section) and
# PROGMEM (in flash on AVR) place the arrays as bmp565-export's --align,
# --section and --progmem do. ROTATE, FLIP, BACKGROUND, ALPHA and QUANTIZE
# are bmp565-export's --rotate, --flip, --background, --alpha and --quantize.
# Every keyword holds for the pictures of its own call only.
#
# FORMAT lvgl makes each picture an LVGL image descriptor IDENT instead
# (bmp565-export --format=lvgl, for the LVGL_VERSION given, 9 by default):
# a C file lvgl/IDENT.c that defines it, added to the target's sources, and a
# header IDENT.h beside the others that declares it (lv_image_dsc_t, or
# lv_img_dsc_t for LVGL 8) and includes LVGL as the C file does. The target
# compiles them against its LVGL, as C99 or later. ALIGN and SECTION place
# the pixels; PROGMEM, LINKAGE and ROWS bottom-up do not go with it.

include_guard(GLOBAL)
# This file, run as a script at build time to write an LVGL descriptor's header.
set(_bmp565_embed_module "${CMAKE_CURRENT_LIST_FILE}")
# The functions keep these policies wherever they are called from.
cmake_policy(PUSH)
cmake_policy(VERSION 3.15...3.25)

function(_bmp565_embed_fail)
  string(CONCAT text ${ARGN})
  message(FATAL_ERROR "bmp565_embed_images: ${text}")
endfunction()

# The value given after `keyword`, one of the words that follow `default`; the
# default when the keyword is not given. An empty value (a variable that is
# not set) leaves arg_${keyword} undefined, as if the keyword were not there.
function(_bmp565_embed_choice out keyword default)
  if(NOT DEFINED arg_${keyword} AND keyword IN_LIST given)
    _bmp565_embed_fail("${keyword} is empty")
  elseif(NOT DEFINED arg_${keyword})
    set(${out} ${default} PARENT_SCOPE)
  elseif(arg_${keyword} IN_LIST ARGN)
    set(${out} ${arg_${keyword}} PARENT_SCOPE)
  else()
    list(JOIN ARGN " or " allowed)
    _bmp565_embed_fail("${keyword} is ${allowed}, not \"${arg_${keyword}}\"")
  endif()
endfunction()

# The value given after `keyword`, or `default` when the keyword is not given;
# a value that does not match `pattern` fails, saying what the keyword takes.
function(_bmp565_embed_value out keyword default pattern takes)
  if(NOT DEFINED arg_${keyword} AND keyword IN_LIST given)
    _bmp565_embed_fail("${keyword} is empty")
  elseif(NOT DEFINED arg_${keyword})
    set(${out} "${default}" PARENT_SCOPE)
  elseif(arg_${keyword} MATCHES "${pattern}")
    set(${out} "${arg_${keyword}}" PARENT_SCOPE)
  else()
    _bmp565_embed_fail("${keyword} is ${takes}, not \"${arg_${keyword}}\"")
  endif()
endfunction()

# bmp565-export's options for ALIGN, SECTION and PROGMEM.
function(_bmp565_embed_placement out)
  _bmp565_embed_value(align ALIGN 1 "^(1|2|4|8|16|32|64|128|256|512|1024|2048|4096)$"
                      "a power of two from 1 to 4096")
  _bmp565_embed_value(section SECTION "" "^[A-Za-z0-9_.$,-]+$"
                      "a name of letters, digits, dots, underscores, dollar signs, dashes and commas")
  set(options --align=${align})
  if(NOT section STREQUAL "")
    list(APPEND options --section=${section})
  endif()
  if(arg_PROGMEM AND NOT section STREQUAL "")
    _bmp565_embed_fail("PROGMEM does not go with SECTION: on AVR, PROGMEM data goes to .progmem.data "
                       "whatever section is named")
  elseif(arg_PROGMEM)
    list(APPEND options --progmem)
  endif()
  set(${out} ${options} PARENT_SCOPE)
endfunction()

# bmp565-export's options for ROTATE, FLIP, BACKGROUND, ALPHA and QUANTIZE:
# none for a keyword that is not given.
function(_bmp565_embed_steps out)
  set(patterns_ROTATE "^(90|180|270)$" "90, 180 or 270")
  set(patterns_FLIP "^(horizontal|vertical)$" "horizontal or vertical")
  set(patterns_BACKGROUND "^#?[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]$"
      "a colour RRGGBB or #RRGGBB in hex")
  set(patterns_ALPHA "^(plane|interleaved)$" "plane or interleaved")
  set(patterns_QUANTIZE "^(truncate|round|ordered|diffusion)$" "truncate, round, ordered or diffusion")
  set(options)
  foreach(step ROTATE FLIP BACKGROUND ALPHA QUANTIZE)
    list(GET patterns_${step} 0 pattern)
    list(GET patterns_${step} 1 takes)
    _bmp565_embed_value(value ${step} "" "${pattern}" "${takes}")
    if(NOT value STREQUAL "")
      string(TOLOWER "--${step}=${value}" option)
      list(APPEND options "${option}")
    endif()
  endforeach()
  if(DEFINED arg_ALPHA AND DEFINED arg_BACKGROUND)
    _bmp565_embed_fail("ALPHA does not go with BACKGROUND: a picture blended onto it is opaque")
  endif()
  set(${out} ${options} PARENT_SCOPE)
endfunction()

function(_bmp565_embed_check_arguments)
  if(arg_UNPARSED_ARGUMENTS)
    _bmp565_embed_fail("unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(arg_KEYWORDS_MISSING_VALUES)
    _bmp565_embed_fail("no value after ${arg_KEYWORDS_MISSING_VALUES}")
  endif()
  if(NOT arg_TARGET)
    _bmp565_embed_fail("TARGET is missing")
  endif()
  if(NOT TARGET ${arg_TARGET})
    _bmp565_embed_fail("there is no target \"${arg_TARGET}\"")
  endif()
  if(NOT arg_IMAGES)
    _bmp565_embed_fail("IMAGES is missing")
  endif()
endfunction()

# A picture that is neither there nor made by the build would fail only at
# build time, with a message of make's or ninja's.
function(_bmp565_embed_check_source source)
  get_source_file_property(generated "${source}" GENERATED)
  if(NOT EXISTS "${source}" AND NOT generated)
    _bmp565_embed_fail("${source}: no such picture")
  endif()
endfunction()

# The identifier that bmp565-export makes of a base name: every byte outside
# [A-Za-z0-9_] made _, runs of _ made one and none left at either end, img_
# before a leading digit.
function(_bmp565_embed_identifier out stem)
  string(REGEX REPLACE "[^A-Za-z0-9_]" "_" ident "${stem}")
  string(REGEX REPLACE "__+" "_" ident "${ident}")
  string(REGEX REPLACE "^_|_$" "" ident "${ident}")
  if(ident MATCHES "^[0-9]")
    set(ident "img_${ident}")
  endif()
  set(${out} "${ident}" PARENT_SCOPE)
endfunction()

function(_bmp565_embed_check_name ident source)
  if(ident STREQUAL "")
    _bmp565_embed_fail("${source} has no base name to name a header after")
  endif()
endfunction()

# Two pictures of one target may not give one header name, in this call or an
# earlier one.
function(_bmp565_embed_claim target header source)
  set(claim _bmp565_embed_${target}_${header})
  get_property(earlier GLOBAL PROPERTY ${claim})
  if("${earlier}" STREQUAL "${source}")
    _bmp565_embed_fail("${source} is embedded in ${target} twice")
  elseif(NOT "${earlier}" STREQUAL "")
    _bmp565_embed_fail("${earlier} and ${source} both give ${header} for ${target}: rename one of them")
  endif()
  set_property(GLOBAL PROPERTY ${claim} "${source}")
endfunction()

# The number of this call among the calls for `target`, from 1.
function(_bmp565_embed_count_call out target)
  get_property(calls GLOBAL PROPERTY _bmp565_embed_${target}_calls)
  math(EXPR calls "${calls} + 1")
  set_property(GLOBAL PROPERTY _bmp565_embed_${target}_calls ${calls})
  set(${out} ${calls} PARENT_SCOPE)
endfunction()

# A custom target of the call's headers, one a call, built before `target`.
function(_bmp565_embed_depend target call headers)
  set(name ${target}_bmp565_images)
  if(call GREATER 1)
    set(name ${name}_${call})
  endif()
  add_custom_target(${name} DEPENDS ${headers})
  add_dependencies(${target} ${name})
endfunction()

# The source file that defines the call's pictures, in C where the project
# has C, else in C++; written again only when its text changes, so that a
# new configuration compiles nothing again.
function(_bmp565_embed_definitions target file text)
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if("C" IN_LIST languages)
    set(file "${file}.c")
  elseif("CXX" IN_LIST languages)
    set(file "${file}.cpp")
  else()
    _bmp565_embed_fail("LINKAGE extern defines the pictures in a C or C++ file, and the project has neither "
                       "language: enable one, or give LINKAGE static")
  endif()
  file(WRITE "${file}.new" "/* The pictures of one bmp565_embed_images() call for ${target}, defined. */\n${text}")
  configure_file("${file}.new" "${file}" COPYONLY)
  file(REMOVE "${file}.new")
  target_sources(${target} PRIVATE "${file}")
endfunction()

# The LVGL version of FORMAT lvgl, after the keywords that do not go with it.
function(_bmp565_embed_lvgl_version out format rows)
  if(NOT format STREQUAL "lvgl")
    if(DEFINED arg_LVGL_VERSION)
      _bmp565_embed_fail("LVGL_VERSION is only for FORMAT lvgl")
    endif()
    return()
  endif()
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(arg_PROGMEM)
    _bmp565_embed_fail("PROGMEM does not go with FORMAT lvgl: LVGL reads an image's pixels as ordinary memory")
  elseif(DEFINED arg_LINKAGE OR "LINKAGE" IN_LIST given)
    _bmp565_embed_fail("LINKAGE does not go with FORMAT lvgl: each descriptor is defined in a C file of its own, "
                       "added to the target")
  elseif(rows STREQUAL "bottom-up")
    _bmp565_embed_fail("ROWS bottom-up does not go with FORMAT lvgl: LVGL draws rows top-down")
  elseif(NOT "C" IN_LIST languages)
    _bmp565_embed_fail("FORMAT lvgl defines the descriptors in C files, and the project has no C: enable it")
  endif()
  _bmp565_embed_choice(version LVGL_VERSION 9 9 8)
  set(${out} ${version} PARENT_SCOPE)
endfunction()

# The rule that exports one picture to an LVGL descriptor's C file, then
# writes the header that declares the descriptor under the name that the
# export gave it (IDENT, or IDENT_img where IDENT cannot serve).
function(_bmp565_embed_lvgl_rule image source definition header name options)
  add_custom_command(OUTPUT "${definition}" "${header}"
    COMMAND "$<TARGET_FILE:bmp565::export>" --format=lvgl ${options} "${source}" "${definition}"
    COMMAND "${CMAKE_COMMAND}" "-DBMP565_LVGL_DEFINITION=${definition}" "-DBMP565_LVGL_HEADER=${header}"
            -P "${_bmp565_embed_module}"
    DEPENDS "${source}" "$<TARGET_FILE:bmp565::export>" "${_bmp565_embed_module}"
    COMMENT "Exporting ${image} to ${name} and an LVGL image"
    VERBATIM)
endfunction()

# The header of an LVGL descriptor, from the C file that defines it.
function(_bmp565_embed_lvgl_header definition header)
  file(READ "${definition}" text)
  if(NOT text MATCHES "\nconst (lv_image_dsc_t|lv_img_dsc_t) ([A-Za-z0-9_]+) = {")
    message(FATAL_ERROR "${definition} defines no LVGL image descriptor")
  endif()
  set(type ${CMAKE_MATCH_1})
  set(ident ${CMAKE_MATCH_2})
  string(TOUPPER "${ident}" upper)
  file(WRITE "${header}" "/* The LVGL image ${ident}, defined in a file that bmp565_embed_images() adds to the target. */
#ifndef ${upper}_H
#define ${upper}_H

#if defined(LV_LVGL_H_INCLUDE_SIMPLE)
#include \"lvgl.h\"
#else
#include \"lvgl/lvgl.h\"
#endif

#ifdef __cplusplus
extern \"C\" {
#endif

extern const ${type} ${ident};

#ifdef __cplusplus
}
#endif

#endif /* ${upper}_H */
")
endfunction()

function(bmp565_embed_images)
  cmake_parse_arguments(PARSE_ARGV 0 arg "PROGMEM"
                        "TARGET;FORMAT;LVGL_VERSION;BYTE_ORDER;ROWS;ALIGN;SECTION;LINKAGE;HEADER_PREFIX;ROTATE;FLIP;BACKGROUND;ALPHA;QUANTIZE"
                        "IMAGES")
  set(given "${ARGV}")
  _bmp565_embed_check_arguments()
  _bmp565_embed_choice(format FORMAT c c lvgl)
  _bmp565_embed_choice(order BYTE_ORDER little little big)
  _bmp565_embed_choice(rows ROWS top-down top-down bottom-up)
  _bmp565_embed_lvgl_version(version ${format} ${rows})
  _bmp565_embed_choice(linkage LINKAGE extern extern static)
  _bmp565_embed_placement(placement)
  _bmp565_embed_steps(steps)
  string(CONCAT folders "a relative folder whose names are of letters, digits, dots, underscores and dashes, "
                "none starting with a dot")
  _bmp565_embed_value(prefix HEADER_PREFIX bmp565 "^[A-Za-z0-9_-][A-Za-z0-9_.-]*(/[A-Za-z0-9_-][A-Za-z0-9_.-]*)*$"
                      "${folders}")
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/bmp565_images/${arg_TARGET}")
  file(MAKE_DIRECTORY "${folder}/include/${prefix}" "${folder}/lvgl")
  set(headers)
  set(definitions)
  foreach(image IN LISTS arg_IMAGES)
    get_filename_component(source "${image}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    _bmp565_embed_check_source("${source}")
    get_filename_component(stem "${source}" NAME_WLE)
    _bmp565_embed_identifier(ident "${stem}")
    _bmp565_embed_check_name("${ident}" "${source}")
    set(name "${prefix}/${ident}.h")
    _bmp565_embed_claim(${arg_TARGET} "${name}" "${source}")
    set(header "${folder}/include/${name}")
    list(APPEND headers "${header}")
    if(format STREQUAL "lvgl")
      set(definition "${folder}/lvgl/${ident}.c")
      _bmp565_embed_lvgl_rule("${image}" "${source}" "${definition}" "${header}" "${name}"
                              "--lvgl=${version};--byte-order=${order};${placement};${steps}")
      target_sources(${arg_TARGET} PRIVATE "${definition}")
      continue()
    endif()
    add_custom_command(OUTPUT "${header}"
      COMMAND "$<TARGET_FILE:bmp565::export>" --format=c --byte-order=${order} --rows=${rows} --linkage=${linkage}
              ${placement} ${steps} "${source}" "${header}"
      DEPENDS "${source}" "$<TARGET_FILE:bmp565::export>"
      COMMENT "Exporting ${image} to ${name}"
      VERBATIM)
    # bmp565-export names the array IDENT, or IDENT_img where IDENT cannot
    # serve (int.bmp, main.bmp): both are asked for.
    string(TOUPPER "${ident}" upper)
    string(APPEND definitions "#define ${upper}_IMPLEMENTATION\n#define ${upper}_IMG_IMPLEMENTATION\n"
                              "#include \"${name}\"\n")
  endforeach()
  _bmp565_embed_count_call(call ${arg_TARGET})
  _bmp565_embed_depend(${arg_TARGET} ${call} "${headers}")
  if(linkage STREQUAL "extern" AND format STREQUAL "c")
    _bmp565_embed_definitions(${arg_TARGET} "${folder}/definitions_${call}" "${definitions}")
  endif()
  target_include_directories(${arg_TARGET} PRIVATE "${folder}/include")
endfunction()
cmake_policy(POP)

if(CMAKE_SCRIPT_MODE_FILE STREQUAL _bmp565_embed_module AND DEFINED BMP565_LVGL_DEFINITION)
  _bmp565_embed_lvgl_header("${BMP565_LVGL_DEFINITION}" "${BMP565_LVGL_HEADER}")
endif()
