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
# The keywords that give bmp565-export's options, what each takes and the
# combinations that the program refuses come from its table of options,
# through bmp565EmbedOptions.cmake: a call that the program would refuse
# fails at configure time, with the program's words in the keywords' terms
# (--alpha=interleaved written ALPHA interleaved, --section written SECTION,
# "the lvgl format" written FORMAT lvgl). A word of the call that looks like
# a keyword (BOGUS, COMPRESS) and is none is refused by its name.
#
# A picture's identifier may not clash with another's of the target in upper
# case (Logo.png and logo.png would share LOGO_H and LOGO_WIDTH), and a name
# holding a ';' is refused (CMake's lists would split it). With CMake 3.19 or
# later, the headers and C files that an earlier configuration made and no
# call makes any more (a renamed picture's) are removed from the function's
# folders; no other file is.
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
include("${CMAKE_CURRENT_LIST_DIR}/bmp565EmbedOptions.cmake")
# The functions keep these policies wherever they are called from.
cmake_policy(PUSH)
cmake_policy(VERSION 3.15...3.25)

# The arguments, one after another, as the message: a ';' in them is kept.
function(_bmp565_embed_fail)
  set(text "")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE ${last})
    string(APPEND text "${ARGV${i}}")
  endforeach()
  message(FATAL_ERROR "bmp565_embed_images: ${text}")
endfunction()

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
# program checks the option's value.
function(_bmp565_embed_check_values)
  foreach(keyword IN LISTS _bmp565_embed_values)
    if(NOT DEFINED arg_${keyword} AND keyword IN_LIST given)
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

# Whether a rule's condition holds: KEYWORD given, or KEYWORD=VALUE its value.
function(_bmp565_embed_holds out condition)
  if(condition MATCHES "^([A-Z0-9_]+)=(.*)$")
    set(wanted "${CMAKE_MATCH_2}")
    _bmp565_embed_effective(value ${CMAKE_MATCH_1})
    if(value STREQUAL wanted)
      set(${out} TRUE PARENT_SCOPE)
    else()
      set(${out} FALSE PARENT_SCOPE)
    endif()
  elseif(condition IN_LIST _bmp565_embed_flags AND arg_${condition})
    set(${out} TRUE PARENT_SCOPE)
  elseif(NOT condition IN_LIST _bmp565_embed_flags AND DEFINED arg_${condition})
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Fails on the first combination that bmp565-export refuses for `output`
# (c, lvgl9 or lvgl8), as bmp565EmbedOptions.cmake lists them: stage by
# stage, and in a stage the broken rule whose first keyword comes first.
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

# bmp565-export's options for the keywords given, but FORMAT and LINKAGE,
# which the function passes itself.
function(_bmp565_embed_options out)
  set(options)
  foreach(keyword IN LISTS _bmp565_embed_flags)
    if(arg_${keyword})
      list(APPEND options "--${_bmp565_embed_${keyword}_option}")
    endif()
  endforeach()
  foreach(keyword IN LISTS _bmp565_embed_values)
    if(DEFINED arg_${keyword} AND NOT keyword MATCHES "^(FORMAT|LINKAGE)$")
      list(APPEND options "--${_bmp565_embed_${keyword}_option}=${arg_${keyword}}")
    endif()
  endforeach()
  set(${out} ${options} PARENT_SCOPE)
endfunction()

# A word that looks like a keyword (capitals, digits and underscores) and is
# none fails by its name; bmp565-export's options that are no keyword say so.
function(_bmp565_embed_check_keyword word)
  if(NOT word MATCHES "^[A-Z][A-Z0-9_]*$")
    return()
  endif()
  if(word IN_LIST _bmp565_embed_not_keywords)
    string(TOLOWER "${word}" option)
    string(REPLACE "_" "-" option "${option}")
    _bmp565_embed_fail("${word} is not a keyword of this function: it has none for bmp565-export's --${option}")
  endif()
  set(keywords TARGET IMAGES HEADER_PREFIX ${_bmp565_embed_values} ${_bmp565_embed_flags})
  list(JOIN keywords ", " keywords)
  _bmp565_embed_fail("${word} is not a keyword of this function, which takes ${keywords}")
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
    list(JOIN arg_KEYWORDS_MISSING_VALUES ", " keywords)
    _bmp565_embed_fail("no value after ${keywords}")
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
  if("${earlier}" STREQUAL "${ident}")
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
  file(WRITE "${file}.new" "/* The pictures of one bmp565_embed_images() call for ${target}, defined. */\n${text}")
  configure_file("${file}.new" "${file}" COPYONLY)
  file(REMOVE "${file}.new")
  target_sources(${target} PRIVATE "${file}")
  set(${out} "${file}" PARENT_SCOPE)
endfunction()

# FORMAT lvgl's C files need C.
function(_bmp565_embed_check_lvgl_language)
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages)
    _bmp565_embed_fail("FORMAT lvgl defines the descriptors in C files, and the project has no C: enable it")
  endif()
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
  cmake_parse_arguments(PARSE_ARGV 0 arg "${_bmp565_embed_flags}" "TARGET;HEADER_PREFIX;${_bmp565_embed_values}"
                        "IMAGES")
  set(given "${ARGV}")
  _bmp565_embed_check_arguments()
  _bmp565_embed_check_values()
  _bmp565_embed_effective(format FORMAT)
  _bmp565_embed_effective(version LVGL_VERSION)
  _bmp565_embed_effective(linkage LINKAGE)
  if(format STREQUAL "lvgl")
    _bmp565_embed_check_rules(lvgl${version})
    _bmp565_embed_check_lvgl_language()
  else()
    _bmp565_embed_check_rules(${format})
  endif()
  _bmp565_embed_options(options)
  string(CONCAT folders "a relative folder whose names are of letters, digits, dots, underscores and dashes, "
                "none starting with a dot")
  _bmp565_embed_value(prefix HEADER_PREFIX bmp565 "^[A-Za-z0-9_-][A-Za-z0-9_.-]*(/[A-Za-z0-9_-][A-Za-z0-9_.-]*)*$"
                      "${folders}")
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/bmp565_images/${arg_TARGET}")
  file(MAKE_DIRECTORY "${folder}/include/${prefix}" "${folder}/lvgl")
  set(headers)
  set(made)
  set(definitions)
  foreach(image IN LISTS arg_IMAGES)
    get_filename_component(source "${image}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    _bmp565_embed_check_source("${image}" "${source}")
    get_filename_component(stem "${source}" NAME_WLE)
    _bmp565_embed_identifier(ident "${stem}")
    _bmp565_embed_check_name("${ident}" "${source}")
    set(name "${prefix}/${ident}.h")
    _bmp565_embed_claim(${arg_TARGET} "${name}" "${source}")
    _bmp565_embed_claim_identifier(${arg_TARGET} "${ident}" "${source}")
    set(header "${folder}/include/${name}")
    list(APPEND headers "${header}")
    if(format STREQUAL "lvgl")
      set(definition "${folder}/lvgl/${ident}.c")
      list(APPEND made "${definition}")
      _bmp565_embed_lvgl_rule("${image}" "${source}" "${definition}" "${header}" "${name}" "${options}")
      target_sources(${arg_TARGET} PRIVATE "${definition}")
      continue()
    endif()
    add_custom_command(OUTPUT "${header}"
      COMMAND "$<TARGET_FILE:bmp565::export>" --format=c --linkage=${linkage} ${options} "${source}" "${header}"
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
    _bmp565_embed_definitions(file ${arg_TARGET} "${folder}/definitions_${call}" "${definitions}")
    list(APPEND made "${file}")
  endif()
  _bmp565_embed_record("${folder}" ${headers} ${made})
  target_include_directories(${arg_TARGET} PRIVATE "${folder}/include")
endfunction()
cmake_policy(POP)

if(CMAKE_SCRIPT_MODE_FILE STREQUAL _bmp565_embed_module AND DEFINED BMP565_LVGL_DEFINITION)
  _bmp565_embed_lvgl_header("${BMP565_LVGL_DEFINITION}" "${BMP565_LVGL_HEADER}")
endif()
