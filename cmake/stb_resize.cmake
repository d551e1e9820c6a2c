# stb's resizer for the steps and so for bmp565-export: stb_image_resize.h
# v0.97 (stb's v1 resizer, not stb_image_resize2.h), a header that holds the
# code too, which steps/resize.cpp compiles. Linux takes the header of
# Debian's libstb-dev (its library is not linked); a Windows cross build
# takes the same header from Debian's stb source package, put into
# BMP565_WINDOWS_DEPS/stb by cmake/build-windows-deps.sh, or else vcpkg's.
# The folder is a system one for the compiler, which keeps its warnings
# about stb's code out of the build's. Defines the target bmp565_stb_resize
# where the header is found.
if(WIN32 AND EXISTS ${BMP565_WINDOWS_DEPS}/stb/stb_image_resize.h)
  set(BMP565_STB_DIR ${BMP565_WINDOWS_DEPS}/stb)
else()
  find_path(BMP565_STB_DIR stb_image_resize.h PATH_SUFFIXES stb DOC "The folder of stb_image_resize.h")
endif()
if(BMP565_STB_DIR)
  file(STRINGS ${BMP565_STB_DIR}/stb_image_resize.h _bmp565_stb_title LIMIT_COUNT 1)
endif()
if(_bmp565_stb_title MATCHES "stb_image_resize - v0\\.97")
  add_library(bmp565_stb_resize INTERFACE)
  target_include_directories(bmp565_stb_resize SYSTEM INTERFACE ${BMP565_STB_DIR})
else()
  message(STATUS "The steps and bmp565-export are not built: they need stb's stb_image_resize.h v0.97 "
          "(Debian: libstb-dev; for Windows, cmake/build-windows-deps.sh or vcpkg's stb), not found in BMP565_STB_DIR "
          "(${BMP565_STB_DIR})")
endif()
