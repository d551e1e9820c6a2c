# bmp565_embed_images(TARGET target IMAGES file...
#                     [BYTE_ORDER little|big] [ROWS top-down|bottom-up])
#
# Exports each picture with bmp565::export to a C header IDENT.h, where IDENT
# is the picture's base name without its last extension made a C identifier
# (icon-2.bmp gives icon_2.h, with the array icon_2 and ICON_2_WIDTH). The
# headers are made at build time in a folder of the current binary directory
# that is on the target's private include path; an edited picture is exported
# again by the next build, and only the files that include its header are
# compiled again. IMAGES are relative to the current source directory.
#
# Each header holds a static array: include it from one source file and reach
# the pixels from others through a declaration of your own.

include_guard(GLOBAL)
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

# The C standard's own headers: a picture named time.bmp would give time.h,
# and the folder of the headers, on the include path, would then hide <time.h>
# from every file of the target (the exported header itself includes
# <stdint.h>).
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
  set(standard assert complex ctype errno fenv float inttypes iso646 limits locale math setjmp
      signal stdalign stdarg stdatomic stdbool stddef stdint stdio stdlib stdnoreturn string
      tgmath threads time uchar wchar wctype)
  if(ident STREQUAL "")
    _bmp565_embed_fail("${source} has no base name to name a header after")
  endif()
  if(ident IN_LIST standard)
    _bmp565_embed_fail("${source} would give ${ident}.h, which would hide the standard "
                       "<${ident}.h> from ${arg_TARGET}: rename the picture")
  endif()
endfunction()

# Two pictures of one target may not give one header name, in this call or an
# earlier one.
function(_bmp565_embed_claim target ident source)
  set(claim _bmp565_embed_${target}_${ident})
  get_property(earlier GLOBAL PROPERTY ${claim})
  if("${earlier}" STREQUAL "${source}")
    _bmp565_embed_fail("${source} is embedded in ${target} twice")
  elseif(NOT "${earlier}" STREQUAL "")
    _bmp565_embed_fail("${earlier} and ${source} both give ${ident}.h for ${target}: rename one of them")
  endif()
  set_property(GLOBAL PROPERTY ${claim} "${source}")
endfunction()

# A custom target of the call's headers, one a call, built before `target`.
function(_bmp565_embed_depend target headers)
  get_property(calls GLOBAL PROPERTY _bmp565_embed_${target}_calls)
  math(EXPR calls "${calls} + 1")
  set_property(GLOBAL PROPERTY _bmp565_embed_${target}_calls ${calls})
  set(name ${target}_bmp565_images)
  if(calls GREATER 1)
    set(name ${name}_${calls})
  endif()
  add_custom_target(${name} DEPENDS ${headers})
  add_dependencies(${target} ${name})
endfunction()

function(bmp565_embed_images)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;BYTE_ORDER;ROWS" "IMAGES")
  set(given "${ARGV}")
  _bmp565_embed_check_arguments()
  _bmp565_embed_choice(order BYTE_ORDER little little big)
  _bmp565_embed_choice(rows ROWS top-down top-down bottom-up)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/bmp565_images/${arg_TARGET}")
  file(MAKE_DIRECTORY "${folder}")
  set(headers)
  foreach(image IN LISTS arg_IMAGES)
    get_filename_component(source "${image}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    _bmp565_embed_check_source("${source}")
    get_filename_component(stem "${source}" NAME_WLE)
    _bmp565_embed_identifier(ident "${stem}")
    _bmp565_embed_check_name("${ident}" "${source}")
    _bmp565_embed_claim(${arg_TARGET} ${ident} "${source}")
    set(header "${folder}/${ident}.h")
    add_custom_command(OUTPUT "${header}"
      COMMAND "$<TARGET_FILE:bmp565::export>" --format=c --byte-order=${order} --rows=${rows}
              "${source}" "${header}"
      DEPENDS "${source}" "$<TARGET_FILE:bmp565::export>"
      COMMENT "Exporting ${image} to ${ident}.h"
      VERBATIM)
    list(APPEND headers "${header}")
  endforeach()
  _bmp565_embed_depend(${arg_TARGET} "${headers}")
  target_include_directories(${arg_TARGET} PRIVATE "${folder}")
endfunction()
cmake_policy(POP)
