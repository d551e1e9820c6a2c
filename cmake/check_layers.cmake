# Fails where a source of the tool includes a header of a layer that it may
# not use, or names any header through "../". Run by the build before any
# layer is compiled: cmake -DSOURCE_DIR=... -DSTAMP=... -P check_layers.cmake
#
#   layer      files                          may include
#   codec      bitmap/ (but analybmp.cpp)     codec
#   platform   platform/                      platform
#   io         io/                            codec, platform, io
#   converter  driver/, bitmap/analybmp.cpp   codec, platform, io, converter
#   picture    picture/                       codec, picture
#   steps      steps/                         codec, picture, steps
#   colours    colours/                       codec, picture, steps, colours
#   formats    formats/                       codec, picture, steps, colours, formats
#   decode     decode/                        codec, picture, decode
#   preview    preview/                       codec, platform, io, picture, steps, colours, formats, preview
#   export     export/ (but its command line) every layer but the converter, the preview and cli
#   cli        export/cli/                    the export's layers and cli
#
# The picture, the steps, the colours, the formats and the decoders know no file and no
# platform: they take bytes and rows, and give bytes to a sink.

cmake_minimum_required(VERSION 3.20)

set(_allowed_codec codec)
set(_allowed_platform platform)
set(_allowed_io codec platform io)
set(_allowed_converter codec platform io converter)
set(_allowed_picture codec picture)
set(_allowed_steps codec picture steps)
set(_allowed_colours codec picture steps colours)
set(_allowed_formats codec picture steps colours formats)
set(_allowed_decode codec picture decode)
set(_allowed_preview codec platform io picture steps colours formats preview)
set(_allowed_export codec platform io picture steps colours formats decode export)
set(_allowed_cli codec platform io picture steps colours formats decode export cli)

# The layer of a path relative to the source root; empty for none of the tool's.
function(layer_of path out)
  set(layer "")
  if(path STREQUAL "bitmap/analybmp.cpp" OR path MATCHES "^driver/")
    set(layer converter)
  elseif(path MATCHES "^bitmap/")
    set(layer codec)
  elseif(path MATCHES "^export/cli/")
    set(layer cli)
  elseif(path MATCHES "^(platform|io|picture|steps|colours|formats|decode|export|preview)/")
    string(REGEX REPLACE "/.*" "" layer "${path}")
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

set(problems "")
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/bitmap/* ${SOURCE_DIR}/driver/* ${SOURCE_DIR}/platform/* ${SOURCE_DIR}/io/* ${SOURCE_DIR}/picture/*
  ${SOURCE_DIR}/steps/* ${SOURCE_DIR}/colours/* ${SOURCE_DIR}/formats/* ${SOURCE_DIR}/decode/* ${SOURCE_DIR}/export/* ${SOURCE_DIR}/preview/*)
foreach(source IN LISTS sources)
  if(NOT source MATCHES "\\.(h|cpp)$")
    continue()
  endif()
  layer_of("${source}" layer)
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" header "${line}")
    if(header MATCHES "(^|/)\\.\\.(/|$)")
      string(APPEND problems "  ${source}: #include \"${header}\" climbs out of its folder; name headers from the source root\n")
      continue()
    endif()
    layer_of("${header}" included)
    if(included STREQUAL "" OR included IN_LIST _allowed_${layer})
      continue()
    endif()
    string(REPLACE ";" ", " allowed "${_allowed_${layer}}")
    string(APPEND problems "  ${source}: #include \"${header}\": the ${layer} layer may include only ${allowed}, not ${included}\n")
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes that break the layers:\n${problems}")
endif()
file(TOUCH ${STAMP})
