# bmp565_embed_images(TARGET target IMAGES file...
#                     [TABLE name] [FORMAT c|lvgl] [LVGL_VERSION 9|8]
#                     [BYTE_ORDER little|big] [ROWS top-down|bottom-up]
#                     [ALIGN n] [SECTION name] [PROGMEM] [LINKAGE extern|static]
#                     [COMPRESS rle] [ROW_INDEX n]
#                     [ROTATE 90|180|270] [FLIP horizontal|vertical]
#                     [BACKGROUND RRGGBB] [ALPHA plane|interleaved]
#                     [QUANTIZE truncate|round|ordered|diffusion] [ORIENTATION shown|stored]
#                     [CROP x,y,w,h] [RESIZE wxh] [FIT wxh] [FILL wxh]
#                     [FILTER box|triangle|catmull-rom|mitchell|cubic-bspline]
#                     [RESIZE_SPACE linear|srgb] [ALPHA_BLEED] [PREMULTIPLY]
#                     [TILES wxh]
#                     [COLOR_FORMAT format] [CHANNEL_ORDER rgb|bgr]
#                     [BIT_ORDER msb|lsb] [MONO_LAYOUT rows|pages] [INVERT]
#                     [THRESHOLD n] [CHROMA_KEY RRGGBB] [ALPHA_FROM luma]
#                     [HEADER_PREFIX folder])
#
# bmp565_embed_blob(TARGET target OUTPUT file IMAGES file...
#                   [SECTION name] [ALIGN n]
#                   [BYTE_ORDER little|big] [ROWS top-down|bottom-up]
#                   [COMPRESS rle] [ROW_INDEX n]
#                   [ROTATE 90|180|270] [FLIP horizontal|vertical]
#                   [BACKGROUND RRGGBB] [ALPHA plane|interleaved]
#                   [QUANTIZE truncate|round|ordered|diffusion] [ORIENTATION shown|stored]
#                   [CROP x,y,w,h] [RESIZE wxh] [FIT wxh] [FILL wxh]
#                   [FILTER box|triangle|catmull-rom|mitchell|cubic-bspline]
#                   [RESIZE_SPACE linear|srgb] [ALPHA_BLEED] [PREMULTIPLY]
#                   [TILES wxh]
#                   [COLOR_FORMAT format]
#                   [HEADER_PREFIX folder])
#
# (doc/firmware.md gives the same synopsis; a test checks both against the
# keywords that the functions take.)
#
# bmp565_embed_images() exports each picture with bmp565::export to a C
# header folder/IDENT.h, included as #include "bmp565/logo.h"
# (HEADER_PREFIX changes bmp565), where IDENT is the picture's base name
# without its last extension made a C identifier (icon-2.bmp gives icon_2.h,
# with the array icon_2 and ICON_2_WIDTH). TABLE name exports the call's
# pictures instead as one table, bmp565-export's form of many pictures, to
# folder/name.h: every array, the enum name_index of their places and
# name_images[]. The headers are made at build time in a folder of the
# current binary directory whose parent is on the target's private include
# path, so that a picture named lcd.bmp or main.bmp never hides a header of
# the project's own. A header is replaced only when its text changes: an
# edited picture is exported again by the next build, and only the files
# that include a header that changed are compiled again (a picture touched,
# or exported to the same values, compiles nothing). IMAGES are relative to
# the current source directory.
#
# LINKAGE extern (the default) declares each array in its header and adds to
# the target one generated source file that defines every picture of the
# call: any file of the target may include any picture's header, and the
# program holds one copy. LINKAGE static gives headers that define a static
# array each: include each from one source file only.
#
# ALIGN (a power of two from 1 to 4096), SECTION (a linker section) and
# PROGMEM (in flash on AVR) place the arrays as bmp565-export's --align,
# --section and --progmem do. COMPRESS, ROW_INDEX, ROTATE, FLIP, BACKGROUND,
# ALPHA, QUANTIZE and ORIENTATION are bmp565-export's --compress,
# --row-index, --rotate, --flip, --background, --alpha, --quantize and
# --orientation. Every keyword holds for the pictures of its own call only.
#
# bmp565_embed_blob() exports the call's pictures to one blob, OUTPUT
# (relative to the current binary directory), as bmp565-export
# --format=raw does with many pictures: its table, then each picture, for
# the flashing tool of an external flash. It also links the blob into the
# target: an assembler file that .incbin's it, compiled by the project's
# own ASM compiler (GCC or Clang: enable ASM in project()), in the linker
# section SECTION (flags "a": allocated, read-only) or else with the
# read-only data (on AVR in flash, .progmem.data), aligned to ALIGN (4 by
# default, the alignment of the pictures in the blob too). The header
# folder/IDENT.h (IDENT from OUTPUT's base name) declares IDENT_start, the
# blob, IDENT_size, its size as a const uint32_t in the read-only data of the
# target's own memory (on AVR in flash: pgm_read_dword), and the enum
# IDENT_index of the pictures' places in the blob's table.
#
# The keywords that give bmp565-export's options, what each takes and the
# combinations that the program refuses come from its table of options,
# through bmp565EmbedOptions.cmake: a call that the program would refuse
# fails at configure time, with the program's words in the keywords' terms
# (--alpha=interleaved written ALPHA interleaved, --section written SECTION,
# "the lvgl format" written FORMAT lvgl). A word of the call that looks like
# a keyword (BOGUS) and is none is refused by its name.
#
# A picture's identifier may not clash with another's of the target in upper
# case (Logo.png and logo.png would share LOGO_H and LOGO_WIDTH), and a name
# holding a ';' is refused (CMake's lists would split it). With CMake 3.19 or
# later, the files that an earlier configuration made and no call makes any
# more (a renamed picture's header) are removed; no other file is.
#
# FORMAT lvgl makes each picture an LVGL image descriptor IDENT instead
# (bmp565-export --format=lvgl, for the LVGL_VERSION given, 9 by default):
# a C file lvgl/IDENT.c that defines it, added to the target's sources, and a
# header IDENT.h beside the others that declares it (lv_image_dsc_t, or
# lv_img_dsc_t for LVGL 8) and includes LVGL as the C file does; with TABLE,
# one C file and one header that also declares the table. The target
# compiles them against its LVGL, as C99 or later. ALIGN and SECTION place
# the pixels; PROGMEM, LINKAGE, COMPRESS, ROW_INDEX and ROWS bottom-up do not
# go with it.

include_guard(GLOBAL)
# This file, run as a script at build time to write an LVGL descriptor's header.
set(_bmp565_embed_module "${CMAKE_CURRENT_LIST_FILE}")
include("${CMAKE_CURRENT_LIST_DIR}/bmp565EmbedOptions.cmake")
# The functions keep these policies wherever they are called from.
cmake_policy(PUSH)
cmake_policy(VERSION 3.15...3.25)

# The keywords that each function reads itself, beside those of the
# program's options: those of one value, and those of many.
set(_bmp565_embed_images_own TARGET HEADER_PREFIX)
set(_bmp565_embed_blob_own TARGET OUTPUT SECTION HEADER_PREFIX)
set(_bmp565_embed_own_lists IMAGES)
# The keywords of the program's options whose option each function gives
# the export itself: the format and the linkage as it makes them, the table
# of the name given, the blob's alignment that its object takes too.
set(_bmp565_embed_images_passed FORMAT LINKAGE TABLE)
set(_bmp565_embed_blob_passed ALIGN)
# Where a blob's pictures lie unless ALIGN says otherwise: a multiple of 4
# bytes, as the program aligns them by default, so that each picture's
# 16-bit values and the table's 32-bit fields are aligned in memory.
set(_bmp565_embed_blob_align 4)

# The arguments, one after another, as the message of the function `caller`
# names: a ';' in them is kept.
function(_bmp565_embed_fail)
  set(text "")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE ${last})
    string(APPEND text "${ARGV${i}}")
  endforeach()
  message(FATAL_ERROR "${caller}: ${text}")
endfunction()

# The keywords of the function `kind` (images or blob), in the caller's
# scope: `flags` and `values`, the program's options that the call gives as
# flags and with a value (TABLE, a flag of the program, takes the table's
# name here), and `keywords`, all that it takes, for its messages.
macro(_bmp565_embed_keywords kind)
  set(caller bmp565_embed_${kind})
  set(own ${_bmp565_embed_${kind}_own})
  set(passed ${_bmp565_embed_${kind}_passed})
  set(flags)
  set(values)
  foreach(keyword IN LISTS _bmp565_embed_${kind}_keywords)
    if(keyword IN_LIST _bmp565_embed_flags AND NOT keyword STREQUAL "TABLE")
      list(APPEND flags ${keyword})
    else()
      list(APPEND values ${keyword})
    endif()
  endforeach()
  set(keywords TARGET ${_bmp565_embed_own_lists})
  foreach(keyword IN LISTS own _bmp565_embed_${kind}_keywords)
    if(NOT keyword IN_LIST keywords)
      list(APPEND keywords ${keyword})
    endif()
  endforeach()
endmacro()

# The value given after `keyword`, or `default` when the keyword is not given;
# a value that does not match `pattern` fails, saying what the keyword takes.
# An empty value (a variable that is not set) leaves arg_${keyword}
# undefined, as if the keyword were not there.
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

# Every value of a keyword of bmp565-export's options, checked as the
# program checks the option's value, and of the function's own keywords
# named after them that take values of an option's kind (a blob's SECTION).
function(_bmp565_embed_check_values)
  foreach(keyword IN LISTS values ARGN)
    if(NOT DEFINED _bmp565_embed_${keyword}_pattern)
      continue()
    elseif(NOT DEFINED arg_${keyword} AND keyword IN_LIST given)
      _bmp565_embed_fail("${keyword} is empty")
    elseif(DEFINED arg_${keyword} AND NOT arg_${keyword} MATCHES "${_bmp565_embed_${keyword}_pattern}")
      _bmp565_embed_fail("${keyword} takes ${_bmp565_embed_${keyword}_takes}, not '${arg_${keyword}}'")
    endif()
  endforeach()
endfunction()

# The value that the export takes for `keyword`: given, or its default.
function(_bmp565_embed_effective out keyword)
  if(DEFINED arg_${keyword})
    set(${out} "${arg_${keyword}}" PARENT_SCOPE)
  else()
    set(${out} "${_bmp565_embed_${keyword}_default}" PARENT_SCOPE)
  endif()
endfunction()

# Whether a rule's condition holds: KEYWORD given, or KEYWORD=VALUE its
# value, or KEYWORD=VALUE|VALUE... one of those.
function(_bmp565_embed_holds out condition)
  if(condition MATCHES "^([A-Z0-9_]+)=(.*)$")
    string(REPLACE "|" ";" wanted "${CMAKE_MATCH_2}")
    _bmp565_embed_effective(value ${CMAKE_MATCH_1})
    if(value IN_LIST wanted)
      set(${out} TRUE PARENT_SCOPE)
    else()
      set(${out} FALSE PARENT_SCOPE)
    endif()
  elseif(condition IN_LIST flags AND arg_${condition})
    set(${out} TRUE PARENT_SCOPE)
  elseif(condition IN_LIST values AND DEFINED arg_${condition})
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Fails on the first combination that bmp565-export refuses for `output`
# (c, lvgl9 or lvgl8, each alone or as a _table, or raw_table), as
# bmp565EmbedOptions.cmake lists them: stage by stage, and in a stage the
# broken rule whose first keyword comes first.
function(_bmp565_embed_check_rules output)
  set(stage "")
  set(error "")
  foreach(rule IN LISTS _bmp565_embed_rules)
    set(rule _bmp565_embed_rule_${rule})
    if(NOT "${${rule}_stage}" STREQUAL stage)
      if(NOT error STREQUAL "")
        break()
      endif()
      set(stage "${${rule}_stage}")
    endif()
    if(NOT output IN_LIST ${rule}_outputs)
      continue()
    endif()
    set(broken TRUE)
    foreach(condition IN LISTS ${rule}_when)
      _bmp565_embed_holds(holds "${condition}")
      if(NOT holds)
        set(broken FALSE)
        break()
      endif()
    endforeach()
    set(at 0)
    if(${rule}_when)
      list(GET ${rule}_when 0 first)
      string(REGEX REPLACE "=.*" "" first "${first}")
      list(FIND given "${first}" at)
    endif()
    if(broken AND (error STREQUAL "" OR at LESS error_at))
      set(error "${${rule}_message}")
      set(error_at ${at})
    endif()
  endforeach()
  if(NOT error STREQUAL "")
    _bmp565_embed_fail("${error}")
  endif()
endfunction()

# bmp565-export's options for the keywords given, but those whose option
# the function gives itself.
function(_bmp565_embed_options out)
  set(options)
  foreach(keyword IN LISTS flags)
    if(arg_${keyword})
      list(APPEND options "--${_bmp565_embed_${keyword}_option}")
    endif()
  endforeach()
  foreach(keyword IN LISTS values)
    if(DEFINED arg_${keyword} AND NOT keyword IN_LIST passed)
      list(APPEND options "--${_bmp565_embed_${keyword}_option}=${arg_${keyword}}")
    endif()
  endforeach()
  set(${out} ${options} PARENT_SCOPE)
endfunction()

# A word that looks like a keyword (capitals, digits and underscores) and is
# none fails by its name; bmp565-export's options that are no keyword, and
# the keywords of the other function, say so.
function(_bmp565_embed_check_keyword word)
  if(NOT word MATCHES "^[A-Z][A-Z0-9_]*$")
    return()
  endif()
  if(word IN_LIST _bmp565_embed_not_keywords)
    string(TOLOWER "${word}" option)
    string(REPLACE "_" "-" option "${option}")
    _bmp565_embed_fail("${word} is not a keyword of this function: it has none for bmp565-export's --${option}")
  endif()
  list(JOIN keywords ", " taken)
  foreach(other images blob)
    if(NOT caller STREQUAL "bmp565_embed_${other}" AND
       (word IN_LIST _bmp565_embed_${other}_keywords OR word IN_LIST _bmp565_embed_${other}_own))
      _bmp565_embed_fail("${word} is a keyword of bmp565_embed_${other}(), not of this function, which takes "
                         "${taken}")
    endif()
  endforeach()
  _bmp565_embed_fail("${word} is not a keyword of this function, which takes ${taken}")
endfunction()

function(_bmp565_embed_check_arguments)
  foreach(word IN LISTS arg_UNPARSED_ARGUMENTS)
    _bmp565_embed_check_keyword("${word}")
  endforeach()
  if(arg_UNPARSED_ARGUMENTS)
    list(JOIN arg_UNPARSED_ARGUMENTS " " words)
    _bmp565_embed_fail("unexpected arguments: ${words}")
  endif()
  if(arg_KEYWORDS_MISSING_VALUES)
    list(JOIN arg_KEYWORDS_MISSING_VALUES ", " missing)
    _bmp565_embed_fail("no value after ${missing}")
  endif()
  if(NOT arg_TARGET)
    _bmp565_embed_fail("TARGET is missing")
  endif()
  if(NOT TARGET ${arg_TARGET})
    _bmp565_embed_fail("there is no target \"${arg_TARGET}\"")
  endif()
  foreach(keyword IN LISTS ARGN)
    if("${arg_${keyword}}" STREQUAL "")
      _bmp565_embed_fail("${keyword} is missing")
    endif()
  endforeach()
endfunction()

# A picture that is neither there nor made by the build would fail only at
# build time, with a message of make's or ninja's; a keyword that the
# function does not know, given after IMAGES, is taken for one.
function(_bmp565_embed_check_source image source)
  if(image MATCHES ";")
    _bmp565_embed_fail("\"${image}\" holds a ';', which CMake's lists take for two names: rename the picture")
  endif()
  get_source_file_property(generated "${source}" GENERATED)
  if(NOT EXISTS "${source}" AND NOT generated)
    _bmp565_embed_check_keyword("${image}")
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

# Nor identifiers that are one in upper case (Logo.png and logo.png, or one
# identifier under two HEADER_PREFIXes): they would share a guard and macros.
function(_bmp565_embed_claim_identifier target ident source)
  string(TOUPPER "${ident}" upper)
  set(claim _bmp565_embed_${target}_identifier_${upper})
  get_property(earlier GLOBAL PROPERTY ${claim})
  get_property(earlier_source GLOBAL PROPERTY ${claim}_source)
  if("${earlier_source}" STREQUAL "${source}")
    _bmp565_embed_fail("${source} is embedded in ${target} twice")
  elseif("${earlier}" STREQUAL "${ident}")
    _bmp565_embed_fail("${earlier_source} and ${source} both give the identifier ${ident} for ${target}: "
                       "rename one of them")
  elseif(NOT "${earlier}" STREQUAL "")
    _bmp565_embed_fail("${earlier_source} and ${source} give ${earlier} and ${ident} for ${target}, one name in "
                       "upper case (${upper}_H, ${upper}_WIDTH): rename one of them")
  endif()
  set_property(GLOBAL PROPERTY ${claim} "${ident}")
  set_property(GLOBAL PROPERTY ${claim}_source "${source}")
endfunction()

# The files that the calls for `folder` make, kept in a list there once
# every call of the configuration has run (CMake 3.19 or later), so that the
# next configuration removes those that no call makes any more: a renamed
# picture's header and C file, never a file that the function did not make.
function(_bmp565_embed_record folder)
  if(CMAKE_VERSION VERSION_LESS 3.19)
    return()
  endif()
  set(property _bmp565_embed_made_${folder})
  get_property(recorded GLOBAL PROPERTY ${property} SET)
  if(NOT recorded)
    # A deferred call's arguments are read when it runs: the folder goes in as it is now.
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [==[${CMAKE_SOURCE_DIR}]==] CALL _bmp565_embed_clean [==[${folder}]==])")
  endif()
  set_property(GLOBAL APPEND PROPERTY ${property} ${ARGN})
endfunction()

function(_bmp565_embed_clean folder)
  get_property(made GLOBAL PROPERTY _bmp565_embed_made_${folder})
  set(list "${folder}/bmp565_made.txt")
  if(EXISTS "${list}")
    file(STRINGS "${list}" before)
    foreach(file IN LISTS before)
      if(NOT file IN_LIST made AND EXISTS "${file}")
        file(REMOVE "${file}")
      endif()
    endforeach()
  endif()
  list(JOIN made "\n" text)
  file(WRITE "${list}" "${text}\n")
endfunction()

# The number of this call among the calls for `target`, from 1.
function(_bmp565_embed_count_call out target)
  get_property(calls GLOBAL PROPERTY _bmp565_embed_${target}_calls)
  math(EXPR calls "${calls} + 1")
  set_property(GLOBAL PROPERTY _bmp565_embed_${target}_calls ${calls})
  set(${out} ${calls} PARENT_SCOPE)
endfunction()

# A custom target of the call's rules, one a call, built before `target`.
function(_bmp565_embed_depend target call stamps)
  set(name ${target}_bmp565_images)
  if(call GREATER 1)
    set(name ${name}_${call})
  endif()
  add_custom_target(${name} DEPENDS ${stamps})
  add_dependencies(${target} ${name})
endfunction()

# `file` written with `text` where it holds anything else, and left as it
# is (its time too) where it holds `text` already.
function(_bmp565_embed_write file text)
  if(EXISTS "${file}")
    file(READ "${file}" before)
    if(before STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${file}" "${text}")
endfunction()

# The source file that defines the call's pictures, in C where the project
# has C, else in C++; written again only when its text changes, so that a
# new configuration compiles nothing again. `out` is its name.
function(_bmp565_embed_definitions out target file text)
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if("C" IN_LIST languages)
    set(file "${file}.c")
  elseif("CXX" IN_LIST languages)
    set(file "${file}.cpp")
  else()
    _bmp565_embed_fail("LINKAGE extern defines the pictures in a C or C++ file, and the project has neither "
                       "language: enable one, or give LINKAGE static")
  endif()
  _bmp565_embed_write("${file}" "/* The pictures of one bmp565_embed_images() call for ${target}, defined. */\n${text}")
  target_sources(${target} PRIVATE "${file}")
  set(${out} "${file}" PARENT_SCOPE)
endfunction()

# What defines a header's arrays: bmp565-export names them after IDENT, or
# IDENT_img where IDENT cannot serve (int.bmp, main.bmp): both are asked for.
function(_bmp565_embed_definition out ident name)
  string(TOUPPER "${ident}" upper)
  set(${out} "#define ${upper}_IMPLEMENTATION\n#define ${upper}_IMG_IMPLEMENTATION\n#include \"${name}\"\n"
      PARENT_SCOPE)
endfunction()

# FORMAT lvgl's C files need C.
function(_bmp565_embed_check_lvgl_language)
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages)
    _bmp565_embed_fail("FORMAT lvgl defines the descriptors in C files, and the project has no C: enable it")
  endif()
endfunction()

# The rule that exports `sources` (one picture, or a table of them, as
# `options` say) to `exported`, the rule's output, then copies it to `made`
# where its bytes differ: `made` keeps its time where the export gives the
# bytes it holds, so that nothing that depends on it is built again. `then`
# is one more command, run after the copy.
function(_bmp565_embed_rule comment exported made options sources)
  cmake_parse_arguments(PARSE_ARGV 5 rule "" "" "BYPRODUCTS;THEN;DEPENDS")
  add_custom_command(OUTPUT "${exported}"
    BYPRODUCTS "${made}" ${rule_BYPRODUCTS}
    COMMAND "$<TARGET_FILE:bmp565::export>" ${options} ${sources} "${exported}"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${exported}" "${made}"
    ${rule_THEN}
    DEPENDS ${sources} "$<TARGET_FILE:bmp565::export>" ${rule_DEPENDS}
    COMMENT "${comment}"
    VERBATIM)
endfunction()

# The rule that exports pictures to an LVGL descriptor's C file (or a
# table's), then writes the header that declares what it defines under the
# names that the export gave them (IDENT, or IDENT_img where IDENT cannot
# serve).
function(_bmp565_embed_lvgl_rule comment exported definition header options sources)
  _bmp565_embed_rule("${comment}" "${exported}" "${definition}" "${options}" "${sources}"
    BYPRODUCTS "${header}"
    THEN COMMAND "${CMAKE_COMMAND}" "-DBMP565_LVGL_DEFINITION=${exported}" "-DBMP565_LVGL_HEADER=${header}"
                 -P "${_bmp565_embed_module}"
    DEPENDS "${_bmp565_embed_module}")
endfunction()

# The header of the LVGL descriptors that `definition` defines, and of its
# table where it holds one; written where its text changes.
function(_bmp565_embed_lvgl_header definition header)
  file(READ "${definition}" text)
  string(REGEX MATCHALL "\nconst lv_(image|img)_dsc_t [A-Za-z0-9_]+ = {" found "${text}")
  if(NOT found)
    message(FATAL_ERROR "${definition} defines no LVGL image descriptor")
  endif()
  set(declarations "")
  foreach(line IN LISTS found)
    string(REGEX MATCH "(lv_[a-z]+_dsc_t) ([A-Za-z0-9_]+)" line "${line}")
    set(ident ${CMAKE_MATCH_2})
    string(APPEND declarations "extern const ${CMAKE_MATCH_1} ${ident};\n")
  endforeach()
  set(what "The LVGL image ${ident}")
  if(text MATCHES "\n(enum ([A-Za-z0-9_]+)_index {[^}]*};)\n")
    set(ident ${CMAKE_MATCH_2})
    set(what "The LVGL images of the table ${ident}")
    string(APPEND declarations "\n${CMAKE_MATCH_1}\n")
    if(NOT text MATCHES "\n(struct ${ident}_image {[^}]*};)\n")
      message(FATAL_ERROR "${definition} holds the enum ${ident}_index and no struct ${ident}_image")
    endif()
    string(TOUPPER "${ident}" upper)
    string(APPEND declarations "\n${CMAKE_MATCH_1}\n\n"
                               "extern const struct ${ident}_image ${ident}_images[${upper}_COUNT];\n")
  endif()
  string(TOUPPER "${ident}" upper)
  _bmp565_embed_write("${header}" "/* ${what}, defined in a file that bmp565_embed_images() adds to the target. */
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

${declarations}
#ifdef __cplusplus
}
#endif

#endif /* ${upper}_H */
")
endfunction()

# HEADER_PREFIX, the folder of the headers under the include path: bmp565
# unless given.
function(_bmp565_embed_prefix out)
  string(CONCAT folders "a relative folder whose names are of letters, digits, dots, underscores and dashes, "
                "none starting with a dot")
  _bmp565_embed_value(prefix HEADER_PREFIX bmp565 "^[A-Za-z0-9_-][A-Za-z0-9_.-]*(/[A-Za-z0-9_-][A-Za-z0-9_.-]*)*$"
                      "${folders}")
  set(${out} "${prefix}" PARENT_SCOPE)
endfunction()

# TABLE's name, which names the header and the table as it is given.
function(_bmp565_embed_check_table)
  if(NOT DEFINED arg_TABLE)
    return()
  endif()
  _bmp565_embed_identifier(ident "${arg_TABLE}")
  if(NOT ident STREQUAL arg_TABLE)
    _bmp565_embed_fail("TABLE takes a C identifier of letters, digits and single underscores, starting with a "
                       "letter and not ending with an underscore, not '${arg_TABLE}'")
  endif()
endfunction()

function(bmp565_embed_images)
  _bmp565_embed_keywords(images)
  cmake_parse_arguments(PARSE_ARGV 0 arg "${flags}" "${own};${values}" "${_bmp565_embed_own_lists}")
  set(given "${ARGV}")
  _bmp565_embed_check_arguments(IMAGES)
  _bmp565_embed_check_values()
  _bmp565_embed_check_table()
  _bmp565_embed_effective(format FORMAT)
  _bmp565_embed_effective(version LVGL_VERSION)
  _bmp565_embed_effective(linkage LINKAGE)
  set(output ${format})
  if(format STREQUAL "lvgl")
    set(output lvgl${version})
  endif()
  if(DEFINED arg_TABLE)
    string(APPEND output _table)
  endif()
  _bmp565_embed_check_rules(${output})
  if(format STREQUAL "lvgl")
    _bmp565_embed_check_lvgl_language()
  endif()
  _bmp565_embed_options(options)
  _bmp565_embed_prefix(prefix)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/bmp565_images/${arg_TARGET}")
  file(MAKE_DIRECTORY "${folder}/include/${prefix}" "${folder}/lvgl" "${folder}/exported/${prefix}"
                      "${folder}/exported/lvgl")
  if(format STREQUAL "lvgl")
    list(INSERT options 0 --format=lvgl)
  else()
    list(INSERT options 0 --format=c --linkage=${linkage})
  endif()
  set(stamps)
  set(made)
  set(definitions)
  set(sources)
  foreach(image IN LISTS arg_IMAGES)
    get_filename_component(source "${image}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    _bmp565_embed_check_source("${image}" "${source}")
    get_filename_component(stem "${source}" NAME_WLE)
    _bmp565_embed_identifier(ident "${stem}")
    _bmp565_embed_check_name("${ident}" "${source}")
    if(DEFINED arg_TABLE)
      _bmp565_embed_claim_identifier(${arg_TARGET} "${ident}" "${source}")
      list(APPEND sources "${source}")
      continue()
    endif()
    set(name "${prefix}/${ident}.h")
    _bmp565_embed_claim(${arg_TARGET} "${name}" "${source}")
    _bmp565_embed_claim_identifier(${arg_TARGET} "${ident}" "${source}")
    _bmp565_embed_picture_rule("${image}" "${source}" "${ident}" "${name}")
  endforeach()
  if(DEFINED arg_TABLE)
    set(ident "${arg_TABLE}")
    set(name "${prefix}/${ident}.h")
    _bmp565_embed_claim(${arg_TARGET} "${name}" "TABLE ${ident}")
    _bmp565_embed_claim_identifier(${arg_TARGET} "${ident}" "TABLE ${ident}")
    list(LENGTH sources count)
    list(INSERT options 0 --table)
    _bmp565_embed_picture_rule("${count} pictures" "${sources}" "${ident}" "${name}")
  endif()
  _bmp565_embed_count_call(call ${arg_TARGET})
  _bmp565_embed_depend(${arg_TARGET} ${call} "${stamps}")
  if(linkage STREQUAL "extern" AND format STREQUAL "c")
    _bmp565_embed_definitions(file ${arg_TARGET} "${folder}/definitions_${call}" "${definitions}")
    list(APPEND made "${file}")
  endif()
  _bmp565_embed_record("${folder}" ${stamps} ${made})
  target_include_directories(${arg_TARGET} PRIVATE "${folder}/include")
endfunction()

# The rule of one header of bmp565_embed_images(): of the picture `what`
# (its name, or the count of a table's pictures) from `sources`, named
# IDENT.h under the prefix (`name`). Adds to the caller's stamps, made and
# definitions.
macro(_bmp565_embed_picture_rule what sources ident name)
  set(header "${folder}/include/${name}")
  if(format STREQUAL "lvgl")
    set(definition "${folder}/lvgl/${ident}.c")
    set(exported "${folder}/exported/lvgl/${ident}.c")
    _bmp565_embed_lvgl_rule("Exporting ${what} to ${name} and an LVGL image" "${exported}" "${definition}"
                            "${header}" "${options}" "${sources}")
    target_sources(${arg_TARGET} PRIVATE "${definition}")
    list(APPEND made "${definition}")
  else()
    set(exported "${folder}/exported/${name}")
    _bmp565_embed_rule("Exporting ${what} to ${name}" "${exported}" "${header}" "${options}" "${sources}")
    _bmp565_embed_definition(definition "${ident}" "${name}")
    string(APPEND definitions "${definition}")
  endif()
  list(APPEND stamps "${exported}")
  list(APPEND made "${header}")
endmacro()

# The blob's object needs an assembler that takes GCC's syntax and .incbin.
function(_bmp565_embed_check_assembler)
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "ASM" IN_LIST languages)
    _bmp565_embed_fail("the blob is linked in by an assembler file, and the project has no ASM: add ASM to "
                       "project()'s languages, or call enable_language(ASM)")
  endif()
  if(NOT CMAKE_ASM_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
    set(compiler "${CMAKE_ASM_COMPILER_ID}")
    if(compiler STREQUAL "")
      set(compiler "one that CMake does not know")
    endif()
    _bmp565_embed_fail("the blob is linked in by an assembler file for GCC or Clang (their .incbin), and the "
                       "project's ASM compiler ${CMAKE_ASM_COMPILER} is ${compiler}")
  endif()
endfunction()

# The assembler file that holds `blob` as IDENT_start, aligned to `align`
# bytes, in `section` (or, empty, the read-only data), with its size
# IDENT_size, for ELF (AVR's too), PE/COFF and Mach-O objects.
function(_bmp565_embed_blob_assembly out ident blob section align)
  string(REPLACE "\\" "\\\\" path "${blob}")
  string(REPLACE "\"" "\\\"" path "${path}")
  if(section STREQUAL "")
    string(CONCAT elf "#if defined(__AVR__)\n#define BMP565_BLOB .section .progmem.data,\"a\",%progbits\n#else\n"
                  "#define BMP565_BLOB .section .rodata,\"a\",%progbits\n#endif")
    set(coff "#define BMP565_BLOB .section .rdata,\"dr\"")
    set(macho "#define BMP565_BLOB .const")
  else()
    set(elf "#define BMP565_BLOB .section \"${section}\",\"a\",%progbits")
    set(coff "#define BMP565_BLOB .section \"${section}\",\"dr\"")
    set(macho "#define BMP565_BLOB .section ${section}")
  endif()
  set(${out} "/* The blob ${blob}, linked in by bmp565_embed_blob(): ${ident}_start and ${ident}_size. */
#define BMP565_JOIN2(a, b) a##b
#define BMP565_JOIN(a, b) BMP565_JOIN2(a, b)
#define BMP565_SYMBOL(name) BMP565_JOIN(__USER_LABEL_PREFIX__, name)
#if defined(__APPLE__)
${macho}
#define BMP565_SIZE .const
#define BMP565_TYPE(name)
#define BMP565_END(name)
#elif defined(_WIN32) || defined(__CYGWIN__)
${coff}
#define BMP565_SIZE .section .rdata,\"dr\"
#define BMP565_TYPE(name)
#define BMP565_END(name)
#else
${elf}
#if defined(__AVR__)
#define BMP565_SIZE .section .progmem.data,\"a\",%progbits
#else
#define BMP565_SIZE .section .rodata,\"a\",%progbits
#endif
#define BMP565_TYPE(name) .type BMP565_SYMBOL(name), %object
#define BMP565_END(name) .size BMP565_SYMBOL(name), . - BMP565_SYMBOL(name)
#endif

    BMP565_BLOB
    .balign ${align}
    .globl BMP565_SYMBOL(${ident}_start)
    BMP565_TYPE(${ident}_start)
BMP565_SYMBOL(${ident}_start):
    .incbin \"${path}\"
BMP565_SYMBOL(${ident}_end):
    BMP565_END(${ident}_start)

    BMP565_SIZE
    .balign 4
    .globl BMP565_SYMBOL(${ident}_size)
    BMP565_TYPE(${ident}_size)
BMP565_SYMBOL(${ident}_size):
    .long BMP565_SYMBOL(${ident}_end) - BMP565_SYMBOL(${ident}_start)
    BMP565_END(${ident}_size)
#if defined(__ELF__)
    /* No executable stack: the linker would otherwise ask for one. */
    .section .note.GNU-stack,\"\",%progbits
#endif
" PARENT_SCOPE)
endfunction()

# The header of the blob: its symbols and the pictures' places, `places`
# their upper-case names in the order of the blob's table.
function(_bmp565_embed_blob_header out ident output section align places)
  string(TOUPPER "${ident}" upper)
  set(where "with the read-only data (on AVR in flash, .progmem.data)")
  set(avr_start "extern const uint8_t ${ident}_start[] PROGMEM;")
  if(NOT section STREQUAL "")
    set(where "in the linker section ${section}")
    set(avr_start "extern const uint8_t ${ident}_start[];")
  endif()
  set(enum "")
  foreach(place IN LISTS places)
    string(APPEND enum "    ${upper}_${place},\n")
  endforeach()
  list(LENGTH places count)
  set(${out} "/* ${output}: ${count} pictures in one blob, as bmp565-export --format=raw writes
 * many pictures (its table, then each picture), linked into the program by
 * bmp565_embed_blob(): ${ident}_start, ${where}, aligned to ${align} bytes. */
#ifndef ${upper}_H
#define ${upper}_H

#include <stdint.h>
#if defined(__AVR__)
#include <avr/pgmspace.h>
#endif

#ifdef __cplusplus
extern \"C\" {
#endif

#if defined(__AVR__)
/* In flash: read them with pgm_read_byte(&${ident}_start[i]) and pgm_read_dword(&${ident}_size). */
${avr_start}
extern const uint32_t ${ident}_size PROGMEM;
#else
/* The blob's bytes, and their count. */
extern const uint8_t ${ident}_start[];
extern const uint32_t ${ident}_size;
#endif

#ifdef __cplusplus
}
#endif

/* The pictures' places in the blob's table. */
enum ${ident}_index {
${enum}    ${upper}_COUNT
};

#endif /* ${upper}_H */
" PARENT_SCOPE)
endfunction()

# Each picture's place in the blob's enum, its identifier in upper case: one
# for each picture, none the count's.
function(_bmp565_embed_blob_place out places ident source output)
  string(TOUPPER "${ident}" place)
  if(place STREQUAL "COUNT")
    _bmp565_embed_fail("${source}'s place in ${output} would be named as the count of its pictures: rename it")
  endif()
  list(FIND places "${place}" at)
  if(NOT at EQUAL -1)
    _bmp565_embed_fail("${source} and an earlier picture of ${output} give the place ${place}: rename one of them")
  endif()
  list(APPEND places "${place}")
  set(${out} "${places}" PARENT_SCOPE)
endfunction()

# OUTPUT, the blob's file: one call makes it, and its base name names the header.
function(_bmp565_embed_claim_output blob)
  if(blob MATCHES ";")
    _bmp565_embed_fail("OUTPUT \"${arg_OUTPUT}\" holds a ';', which CMake's lists take for two names")
  endif()
  get_property(earlier GLOBAL PROPERTY _bmp565_embed_blob_${blob})
  if(NOT "${earlier}" STREQUAL "")
    _bmp565_embed_fail("${blob} is the OUTPUT of two calls, for ${earlier} and ${arg_TARGET}: name another")
  endif()
  set_property(GLOBAL PROPERTY _bmp565_embed_blob_${blob} "${arg_TARGET}")
endfunction()

function(bmp565_embed_blob)
  _bmp565_embed_keywords(blob)
  cmake_parse_arguments(PARSE_ARGV 0 arg "${flags}" "${own};${values}" "${_bmp565_embed_own_lists}")
  set(given "${ARGV}")
  _bmp565_embed_check_arguments(OUTPUT IMAGES)
  _bmp565_embed_check_values(SECTION)
  _bmp565_embed_check_rules(raw_table)
  _bmp565_embed_check_assembler()
  _bmp565_embed_options(options)
  _bmp565_embed_prefix(prefix)
  set(align ${_bmp565_embed_blob_align})
  if(DEFINED arg_ALIGN)
    math(EXPR align "${arg_ALIGN}")
  endif()
  set(section "${arg_SECTION}")

  get_filename_component(blob "${arg_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  _bmp565_embed_claim_output("${blob}")
  get_filename_component(output "${blob}" NAME)
  get_filename_component(stem "${blob}" NAME_WLE)
  _bmp565_embed_identifier(ident "${stem}")
  _bmp565_embed_check_name("${ident}" "OUTPUT ${arg_OUTPUT}")
  set(name "${prefix}/${ident}.h")
  _bmp565_embed_claim(${arg_TARGET} "${name}" "OUTPUT ${arg_OUTPUT}")
  _bmp565_embed_claim_identifier(${arg_TARGET} "${ident}" "OUTPUT ${arg_OUTPUT}")

  set(sources)
  set(places)
  foreach(image IN LISTS arg_IMAGES)
    get_filename_component(source "${image}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    _bmp565_embed_check_source("${image}" "${source}")
    get_filename_component(picture "${source}" NAME_WLE)
    _bmp565_embed_identifier(picture "${picture}")
    _bmp565_embed_check_name("${picture}" "${source}")
    _bmp565_embed_blob_place(places "${places}" "${picture}" "${source}" "${output}")
    list(APPEND sources "${source}")
  endforeach()

  set(folder "${CMAKE_CURRENT_BINARY_DIR}/bmp565_images/${arg_TARGET}")
  file(MAKE_DIRECTORY "${folder}/include/${prefix}" "${folder}/exported/blob" "${folder}/blob")
  set(exported "${folder}/exported/blob/${output}")
  list(LENGTH sources count)
  _bmp565_embed_rule("Exporting ${count} pictures to the blob ${output}" "${exported}" "${blob}"
                     "--format=raw;--table;--align=${align};${options}" "${sources}")
  set(header "${folder}/include/${name}")
  _bmp565_embed_blob_header(text "${ident}" "${output}" "${section}" "${align}" "${places}")
  _bmp565_embed_write("${header}" "${text}")
  set(assembly "${folder}/blob/${ident}.S")
  _bmp565_embed_blob_assembly(text "${ident}" "${blob}" "${section}" "${align}")
  _bmp565_embed_write("${assembly}" "${text}")
  target_sources(${arg_TARGET} PRIVATE "${assembly}")
  # CMake cannot see what .incbin reads.
  if(CMAKE_VERSION VERSION_LESS 3.18)
    set_property(SOURCE "${assembly}" APPEND PROPERTY OBJECT_DEPENDS "${blob}")
  else()
    # Where the target is, which may be another directory.
    set_property(SOURCE "${assembly}" TARGET_DIRECTORY ${arg_TARGET} APPEND PROPERTY OBJECT_DEPENDS "${blob}")
  endif()

  _bmp565_embed_count_call(call ${arg_TARGET})
  _bmp565_embed_depend(${arg_TARGET} ${call} "${exported}")
  _bmp565_embed_record("${folder}" "${exported}" "${blob}" "${header}" "${assembly}")
  target_include_directories(${arg_TARGET} PRIVATE "${folder}/include")
endfunction()
cmake_policy(POP)

if(CMAKE_SCRIPT_MODE_FILE STREQUAL _bmp565_embed_module AND DEFINED BMP565_LVGL_DEFINITION)
  _bmp565_embed_lvgl_header("${BMP565_LVGL_DEFINITION}" "${BMP565_LVGL_HEADER}")
endif()
