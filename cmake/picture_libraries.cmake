# The picture libraries of bmp565-export: libspng for PNG (and zlib, which
# it decompresses with, for the CRC of the chunks that the export reads
# itself) and libjpeg-turbo's TurboJPEG for JPEG, the same on both platforms
# so that a picture gives the same values everywhere. Linux takes Debian's
# shared libraries through pkg-config (pkgconf, libspng-dev, zlib1g-dev,
# libturbojpeg0-dev). A Windows cross build
# links them statically, from what cmake/build-windows-deps.sh builds out of
# Debian's source packages into BMP565_WINDOWS_DEPS: libspng's single spng.c
# is compiled here, and zlib is MinGW-w64's static library. Where that folder
# holds none, a Windows build takes vcpkg's libspng and libjpeg-turbo packages.
# Defines the target bmp565_picture_libraries where they are found.
set(_bmp565_needs_windows
    "libspng and libjpeg-turbo, built by cmake/build-windows-deps.sh into BMP565_WINDOWS_DEPS or from vcpkg")
set(_bmp565_needs_linux
    "pkg-config with libspng, zlib and libturbojpeg (Debian: pkgconf libspng-dev zlib1g-dev libturbojpeg0-dev)")

function(bmp565_windows_picture_libraries deps)
  set(spng ${deps}/spng/spng/spng.c)
  set(turbojpeg ${deps}/prefix/lib/libturbojpeg.a)
  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(ZLIB QUIET)
  if(NOT EXISTS ${spng} OR NOT EXISTS ${turbojpeg} OR NOT ZLIB_FOUND)
    return()
  endif()
  add_library(bmp565_spng STATIC ${spng})
  target_compile_definitions(bmp565_spng PUBLIC SPNG_STATIC)
  target_include_directories(bmp565_spng SYSTEM PUBLIC ${deps}/spng/spng)
  target_link_libraries(bmp565_spng PUBLIC ZLIB::ZLIB)  # the export's own CRCs too
  add_library(bmp565_turbojpeg STATIC IMPORTED)
  set_target_properties(bmp565_turbojpeg PROPERTIES IMPORTED_LOCATION ${turbojpeg}
                        INTERFACE_INCLUDE_DIRECTORIES ${deps}/prefix/include)
  add_library(bmp565_picture_libraries INTERFACE)
  target_link_libraries(bmp565_picture_libraries INTERFACE bmp565_spng bmp565_turbojpeg)
endfunction()

# vcpkg's packages: its libspng and libjpeg-turbo ports, static or shared.
function(bmp565_vcpkg_picture_libraries)
  find_package(SPNG CONFIG QUIET)
  find_package(ZLIB QUIET)
  find_package(libjpeg-turbo CONFIG QUIET)
  if(NOT SPNG_FOUND OR NOT ZLIB_FOUND OR NOT libjpeg-turbo_FOUND)
    return()
  endif()
  add_library(bmp565_picture_libraries INTERFACE)
  target_link_libraries(bmp565_picture_libraries INTERFACE ZLIB::ZLIB)
  if(TARGET spng::spng)
    target_link_libraries(bmp565_picture_libraries INTERFACE spng::spng)
  else()
    target_link_libraries(bmp565_picture_libraries INTERFACE spng::spng_static)
    target_compile_definitions(bmp565_picture_libraries INTERFACE SPNG_STATIC)
  endif()
  if(TARGET libjpeg-turbo::turbojpeg)
    target_link_libraries(bmp565_picture_libraries INTERFACE libjpeg-turbo::turbojpeg)
  else()
    target_link_libraries(bmp565_picture_libraries INTERFACE libjpeg-turbo::turbojpeg-static)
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
    pkg_check_modules(BMP565_PICTURE QUIET IMPORTED_TARGET spng zlib libturbojpeg)
  endif()
  if(BMP565_PICTURE_FOUND)
    add_library(bmp565_picture_libraries INTERFACE)
    target_link_libraries(bmp565_picture_libraries INTERFACE PkgConfig::BMP565_PICTURE)
  endif()
  set(_bmp565_needs ${_bmp565_needs_linux})
endif()
if(NOT TARGET bmp565_picture_libraries)
  message(STATUS "bmp565-export is not built: it needs ${_bmp565_needs}")
endif()
