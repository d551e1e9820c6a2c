# Fails where a source of the tool includes a header of a layer that it may
# not use, or names any header through "../". Run by the build before any
# layer is compiled: cmake -DSOURCE_DIR=... -DSTAMP=... -P check_layers.cmake
#
#   layer      files                              may include
#   codec      bitmap/ (but the two below)        codec
#   platform   platform/                          platform
#   files      bitmap/file_io.*                   codec, platform, files
#   converter  driver/, bitmap/analybmp.cpp       codec, platform, files, converter
#   export     export/ (but its command line),    codec, platform, files, export
#              decode/
#   cli        export/cli/                        codec, platform, files, export, cli
#   preview    preview/                           codec, platform, files, preview

cmake_minimum_required(VERSION 3.20)

set(_allowed_codec codec)
set(_allowed_platform platform)
set(_allowed_files codec platform files)
set(_allowed_converter codec platform files converter)
set(_allowed_export codec platform files export)
set(_allowed_cli codec platform files export cli)
set(_allowed_preview codec platform files preview)

# The layer of a path relative to the source root; empty for none of the tool's.
function(layer_of path out)
  set(layer "")
  if(path MATCHES "^bitmap/file_io\\.(h|cpp)$")
    set(layer files)
  elseif(path STREQUAL "bitmap/analybmp.cpp" OR path MATCHES "^driver/")
    set(layer converter)
  elseif(path MATCHES "^bitmap/")
    set(layer codec)
  elseif(path MATCHES "^decode/")
    # The decoders of bmp565-export, compiled into its library.
    set(layer export)
  elseif(path MATCHES "^export/cli/")
    set(layer cli)
  elseif(path MATCHES "^(platform|export|preview)/")
    string(REGEX REPLACE "/.*" "" layer "${path}")
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

set(problems "")
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/bitmap/* ${SOURCE_DIR}/driver/* ${SOURCE_DIR}/platform/* ${SOURCE_DIR}/export/* ${SOURCE_DIR}/decode/* ${SOURCE_DIR}/preview/*)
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
