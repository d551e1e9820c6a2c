# The picture libraries of bmp565-export: libspng for PNG (and zlib, which
# it decompresses with, for the CRC of the chunks that the export reads
# itself), libjpeg-turbo's libjpeg API for JPEG, giflib for GIF and libwebp
# with its demuxer for WebP, the same on both platforms so that a picture
# gives the same values everywhere. Linux takes Debian's libspng, zlib and
# libjpeg as shared libraries through pkg-config (pkgconf, libspng-dev,
# zlib1g-dev, libjpeg62-turbo-dev), and giflib and libwebp (libgif-dev,
# libwebp-dev) as the static archives that those packages hold: mapping and
# relocating three more shared libraries would cost a tiny export's start
# 14 % more instructions (doc/performance.md). A Windows cross build links
# them all statically, from what cmake/build-windows-deps.sh builds out of
# Debian's source packages into BMP565_WINDOWS_DEPS: libspng's single spng.c
# and giflib's decoder are compiled here, and zlib is MinGW-w64's static
# library. Where that folder holds none, a Windows build takes vcpkg's
# libspng, zlib, libjpeg-turbo, giflib and libwebp packages. Defines the
# target bmp565_picture_libraries where they are found.
string(CONCAT _bmp565_needs_windows "libspng, libjpeg-turbo, giflib and libwebp, built by "
       "cmake/build-windows-deps.sh into BMP565_WINDOWS_DEPS or from vcpkg")
string(CONCAT _bmp565_needs_linux "pkg-config with libspng, zlib and libjpeg, giflib and libwebp (Debian: pkgconf "
       "libspng-dev zlib1g-dev libjpeg62-turbo-dev libgif-dev libwebp-dev)")

# giflib's decoder: the three files of its sources that reading takes.
function(bmp565_giflib_sources folder)
  add_library(bmp565_gif STATIC ${folder}/dgif_lib.c ${folder}/gifalloc.c ${folder}/openbsd-reallocarray.c)
  target_include_directories(bmp565_gif SYSTEM PUBLIC ${folder})
endfunction()

function(bmp565_windows_picture_libraries deps)
  set(spng ${deps}/spng/spng/spng.c)
  set(jpeg ${deps}/prefix/lib/libjpeg.a)
  set(webp ${deps}/prefix/lib/libwebp.a)
  set(webpdemux ${deps}/prefix/lib/libwebpdemux.a)
  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(ZLIB QUIET)
  foreach(file ${spng} ${jpeg} ${webp} ${webpdemux} ${deps}/giflib/dgif_lib.c)
    if(NOT EXISTS ${file})
      return()
    endif()
  endforeach()
  if(NOT ZLIB_FOUND)
    return()
  endif()
  add_library(bmp565_spng STATIC ${spng})
  target_compile_definitions(bmp565_spng PUBLIC SPNG_STATIC)
  target_include_directories(bmp565_spng SYSTEM PUBLIC ${deps}/spng/spng)
  target_link_libraries(bmp565_spng PUBLIC ZLIB::ZLIB)  # the export's own CRCs too
  add_library(bmp565_jpeg STATIC IMPORTED)
  set_target_properties(bmp565_jpeg PROPERTIES IMPORTED_LOCATION ${jpeg}
                        INTERFACE_INCLUDE_DIRECTORIES ${deps}/prefix/include)
  bmp565_giflib_sources(${deps}/giflib)
  add_library(bmp565_webp INTERFACE)
  target_include_directories(bmp565_webp SYSTEM INTERFACE ${deps}/prefix/include)
  target_link_libraries(bmp565_webp INTERFACE ${webpdemux} ${webp})
  add_library(bmp565_picture_libraries INTERFACE)
  target_link_libraries(bmp565_picture_libraries INTERFACE bmp565_spng bmp565_jpeg bmp565_gif bmp565_webp)
endfunction()

# vcpkg's packages: its libspng, libjpeg-turbo, giflib and libwebp ports,
# static or shared.
function(bmp565_vcpkg_picture_libraries)
  find_package(SPNG CONFIG QUIET)
  find_package(ZLIB QUIET)
  find_package(libjpeg-turbo CONFIG QUIET)
  find_package(GIF QUIET)
  find_package(WebP CONFIG QUIET)
  if(NOT SPNG_FOUND OR NOT ZLIB_FOUND OR NOT libjpeg-turbo_FOUND OR NOT GIF_FOUND OR NOT WebP_FOUND)
    return()
  endif()
  add_library(bmp565_picture_libraries INTERFACE)
  target_link_libraries(bmp565_picture_libraries INTERFACE ZLIB::ZLIB GIF::GIF WebP::webpdemux WebP::webp)
  if(TARGET spng::spng)
    target_link_libraries(bmp565_picture_libraries INTERFACE spng::spng)
  else()
    target_link_libraries(bmp565_picture_libraries INTERFACE spng::spng_static)
    target_compile_definitions(bmp565_picture_libraries INTERFACE SPNG_STATIC)
  endif()
  if(TARGET libjpeg-turbo::jpeg)
    target_link_libraries(bmp565_picture_libraries INTERFACE libjpeg-turbo::jpeg)
  else()
    target_link_libraries(bmp565_picture_libraries INTERFACE libjpeg-turbo::jpeg-static)
  endif()
endfunction()

if(WIN32)
  # spng.c is C; a language is enabled for the whole directory, never in a function.
  enable_language(C)
  set(BMP565_WINDOWS_DEPS ${PROJECT_SOURCE_DIR}/build-windows-deps CACHE PATH
      "Where cmake/build-windows-deps.sh built the picture libraries of bmp565-export")
  bmp565_windows_picture_libraries(${BMP565_WINDOWS_DEPS})
  if(NOT TARGET bmp565_picture_libraries)
    bmp565_vcpkg_picture_libraries()
  endif()
  set(_bmp565_needs ${_bmp565_needs_windows})
else()
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(BMP565_PICTURE QUIET IMPORTED_TARGET spng zlib libjpeg)
  endif()
  # The archives first, the shared libraries where a system has none. giflib
  # has no pkg-config file before Debian 12's point releases.
  find_path(BMP565_GIF_INCLUDE_DIR gif_lib.h)
  find_path(BMP565_WEBP_INCLUDE_DIR webp/demux.h)
  find_library(BMP565_GIF_LIBRARY NAMES libgif.a gif)
  find_library(BMP565_WEBP_LIBRARY NAMES libwebp.a webp)
  find_library(BMP565_WEBPDEMUX_LIBRARY NAMES libwebpdemux.a webpdemux)
  set(THREADS_PREFER_PTHREAD_FLAG ON)
  find_package(Threads QUIET)
  if(BMP565_PICTURE_FOUND AND BMP565_GIF_INCLUDE_DIR AND BMP565_WEBP_INCLUDE_DIR AND BMP565_GIF_LIBRARY AND
     BMP565_WEBP_LIBRARY AND BMP565_WEBPDEMUX_LIBRARY AND Threads_FOUND)
    add_library(bmp565_picture_libraries INTERFACE)
    target_include_directories(bmp565_picture_libraries SYSTEM INTERFACE ${BMP565_GIF_INCLUDE_DIR}
                               ${BMP565_WEBP_INCLUDE_DIR})
    # libwebp decodes in threads where asked, and takes libm.
    target_link_libraries(bmp565_picture_libraries INTERFACE PkgConfig::BMP565_PICTURE ${BMP565_WEBPDEMUX_LIBRARY}
                          ${BMP565_WEBP_LIBRARY} ${BMP565_GIF_LIBRARY} Threads::Threads m)
  endif()
  set(_bmp565_needs ${_bmp565_needs_linux})
endif()
if(NOT TARGET bmp565_picture_libraries)
  message(STATUS "bmp565-export is not built: it needs ${_bmp565_needs}")
endif()
