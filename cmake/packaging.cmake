# Install rules and packages: a .deb on Linux, a .zip for Windows.
include(GNUInstallDirs)

set(BMP565_MAINTAINER "bmp565 developers <maintainers@bmp565.invalid>" CACHE STRING
    "Maintainer named in the packages")

# What Debian asks of a package: manual pages and changelog compressed with
# gzip -9n (no name, no time stamp, so every build gives the same bytes), the
# copyright file in its machine-readable format, and programs built with the
# hardening flags of dpkg-buildflags (BMP565_HARDENING, on in the package
# preset: other builds keep the compiler's own flags).
function(bmp565_gzip source name)
  execute_process(COMMAND ${BMP565_GZIP} -9nc ${source} OUTPUT_FILE ${CMAKE_BINARY_DIR}/${name}.gz
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${source}")
  endif()
endfunction()

# A manual page names the examples' and the device library's folders under
# the prefix it is installed into, which `cmake --install --prefix` chooses
# only then: the page of the build tree (man -l build/PAGE) names the
# configured prefix's, and the install configures the page again for its own
# prefix.
function(bmp565_manual_page page)
  set(BMP565_EXAMPLES_DIR ${CMAKE_INSTALL_FULL_DOCDIR}/examples)
  set(BMP565_DEVICE_DIR ${CMAKE_INSTALL_FULL_DATADIR}/bmp565/device)
  configure_file(doc/${page}.in ${CMAKE_BINARY_DIR}/${page} @ONLY)
  set(BMP565_EXAMPLES_DIR @BMP565_EXAMPLES_DIR@)
  set(BMP565_DEVICE_DIR @BMP565_DEVICE_DIR@)
  set(template ${CMAKE_BINARY_DIR}/install/${page}.in)
  configure_file(doc/${page}.in ${template} @ONLY)
  install(CODE "set(BMP565_TEMPLATE \"${template}\")
set(BMP565_GZIP \"${BMP565_GZIP}\")
set(BMP565_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
set(BMP565_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
set(BMP565_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/install_manual_page.cmake\")")
endfunction()

function(bmp565_debian_changelog)
  file(STRINGS cmake/debian/changelog.in top LIMIT_COUNT 1)
  if(NOT top MATCHES "^bmp565 \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "cmake/debian/changelog.in has no entry for version ${PROJECT_VERSION} on top")
  endif()
  configure_file(cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
  bmp565_gzip(${CMAKE_BINARY_DIR}/changelog changelog)
endfunction()

# Only the hardening part: the build type keeps choosing the optimization,
# and _FORTIFY_SOURCE, which needs optimization, stays out of Debug builds.
function(bmp565_dpkg_buildflags)
  foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            "DEB_${kind}_MAINT_STRIP=-g -O2" ${BMP565_DPKG_BUILDFLAGS} --get ${kind}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(${kind} UNIX_COMMAND "${flags}")
  endforeach()
  target_compile_options(bmp565_options INTERFACE $<$<NOT:$<CONFIG:Debug>>:${CPPFLAGS}>
                         $<$<COMPILE_LANGUAGE:C>:${CFLAGS}> $<$<COMPILE_LANGUAGE:CXX>:${CXXFLAGS}>)
  target_link_options(bmp565_options INTERFACE ${LDFLAGS})
endfunction()

# The CMake package: bmp565::export, bmp565::device, bmp565_embed_images() and
# bmp565_embed_blob(). The config file finds the program and the device
# library's files relative to its own place, so that the installed tree (or
# the unpacked zip) works wherever it is.
function(bmp565_cmake_package bindir devicedir)
  include(CMakePackageConfigHelpers)
  set(destination ${CMAKE_INSTALL_LIBDIR}/cmake/bmp565)
  set(BMP565_INSTALL_BINDIR ${bindir})
  set(BMP565_INSTALL_DEVICEDIR ${devicedir})
  set(BMP565_EXPORT_FILE bmp565-export${CMAKE_EXECUTABLE_SUFFIX})
  configure_package_config_file(cmake/bmp565Config.cmake.in ${CMAKE_BINARY_DIR}/bmp565Config.cmake
                                INSTALL_DESTINATION ${destination}
                                PATH_VARS BMP565_INSTALL_BINDIR BMP565_INSTALL_DEVICEDIR)
  # The package holds a host program and sources, no library built for a
  # target: a firmware build for a 32-bit target takes it as well as a 64-bit one.
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/bmp565ConfigVersion.cmake
                                   COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
  install(FILES ${CMAKE_BINARY_DIR}/bmp565Config.cmake ${CMAKE_BINARY_DIR}/bmp565ConfigVersion.cmake
                cmake/bmp565EmbedImages.cmake cmake/bmp565EmbedOptions.cmake DESTINATION ${destination})
endfunction()

include(cmake/installed_documents.cmake)

# The device library's files, which firmware compiles with its own compiler.
set(BMP565_DEVICE_FILES unpack565.h unpack565.c read565.h read565.c)
# The examples: the device library's demonstrations, and the projects that
# embed pictures, the second for LVGL. They are named one by one: a folder
# installed whole would take along whatever else lies in it, such as the
# build folder of an example built where it is, as its CMakeLists.txt shows.
set(BMP565_EXAMPLE_FILES read565_demo.c unpack565_demo.c
    embed/CMakeLists.txt embed/main.c embed/images.c embed/images.h embed/logo.bmp embed/icon-2.bmp
    lvgl/CMakeLists.txt lvgl/main.c lvgl/conf/lv_conf.h lvgl/splash.png lvgl/button.bmp)

# Installs the device library into `devicedir` and the examples into
# `docdir`/examples (both relative to the prefix, "." for the prefix itself),
# and lists every file they install, relative to the prefix, in
# shipped_sources.txt of the build folder, which the package tests compare
# with the install and the packages.
function(bmp565_sources devicedir docdir)
  set(shipped "")
  foreach(file IN LISTS BMP565_DEVICE_FILES)
    install(FILES device/${file} DESTINATION ${devicedir})
    string(APPEND shipped "${devicedir}/${file}\n")
  endforeach()
  foreach(file IN LISTS BMP565_EXAMPLE_FILES)
    get_filename_component(folder ${file} DIRECTORY)
    install(FILES examples/${file} DESTINATION ${docdir}/examples/${folder})
    string(APPEND shipped "${docdir}/examples/${file}\n")
  endforeach()
  string(REPLACE "./" "" shipped "${shipped}")
  file(WRITE ${CMAKE_BINARY_DIR}/shipped_sources.txt "${shipped}")
endfunction()

set(BMP565_PROGRAMS bmp565 bmp565-preview)
if(TARGET bmp565-export)
  list(APPEND BMP565_PROGRAMS bmp565-export)
endif()
if(WIN32)
  # A zip of the programs and the documents, side by side.
  install(TARGETS ${BMP565_PROGRAMS} RUNTIME DESTINATION .)
  install(FILES LICENSE doc/README.txt DESTINATION .)
  bmp565_manual_texts(texts)
  if(texts)
    bmp565_install_documents(. @NAME@.txt README.txt LICENSE device)
  else()
    bmp565_install_documents(. - README.txt LICENSE device)
  endif()
  # bmp565-export carries libspng, libjpeg-turbo, giflib, libwebp, zlib and stb's resizer: their licences go
  # with it.
  if(TARGET bmp565-export AND EXISTS ${BMP565_WINDOWS_DEPS}/licenses)
    install(DIRECTORY ${BMP565_WINDOWS_DEPS}/licenses/ DESTINATION licenses)
  endif()
  bmp565_cmake_package(. device)
  bmp565_sources(device .)
else()
  find_program(BMP565_GZIP gzip REQUIRED)
  if(BMP565_HARDENING)
    find_program(BMP565_DPKG_BUILDFLAGS dpkg-buildflags)
    if(NOT BMP565_DPKG_BUILDFLAGS)
      message(FATAL_ERROR "BMP565_HARDENING takes its flags from dpkg-buildflags, which is not installed "
              "(Debian: dpkg-dev); install it, or configure with -DBMP565_HARDENING=OFF")
    endif()
    bmp565_dpkg_buildflags()
  endif()
  foreach(page bmp565.1 bmp565-preview.1 bmp565-export.1)
    bmp565_manual_page(${page})
  endforeach()
  bmp565_debian_changelog()
  install(TARGETS ${BMP565_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES cmake/debian/copyright ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The manual pages are man's; the licence is in the copyright file.
  file(RELATIVE_PATH device /${CMAKE_INSTALL_DOCDIR} /${CMAKE_INSTALL_DATADIR}/bmp565/device)
  bmp565_install_documents(${CMAKE_INSTALL_DOCDIR} - - copyright ${device})
  bmp565_cmake_package(${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DATADIR}/bmp565/device)
  bmp565_sources(${CMAKE_INSTALL_DATADIR}/bmp565/device ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME bmp565)
set(CPACK_PACKAGE_VENDOR "bmp565 developers")
set(CPACK_PACKAGE_CONTACT "${BMP565_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "24-bit BMP to RGB565 converter for small displays")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  # Named here too for tests/package: CPack leaves its source package's name in CPACK_PACKAGE_FILE_NAME.
  set(BMP565_ZIP_NAME "bmp565-${PROJECT_VERSION}-windows-x86_64")
  set(CPACK_PACKAGE_FILE_NAME ${BMP565_ZIP_NAME})
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BMP565_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "bmp565 turns 24-bit BMP files into RGB565 pixel data for small displays.\nIt keeps the 54 header bytes and writes two bytes per pixel, for one\nfile or every bitmap of the current directory. bmp565-preview writes a\nconverted file as a 16-bit bitmap that image viewers open, showing it as\nthe display will. bmp565-export reads PNG, JPEG, GIF, WebP and every\nkind of bitmap, of any width, and writes C arrays, raw values, 16-bit\nbitmaps or LVGL 9 and 8 image descriptors for firmware: many pictures in\none table, rows run-length coded, turned, flipped, blended, dithered and\nwith their alpha as asked. A CMake package embeds pictures in a firmware\nbuild, and a C99 library that firmware compiles reads the tables and\ncoded rows on the device.")
endif()
include(CPack)
