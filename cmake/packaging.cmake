# Install rules and packages: a .deb on Linux, a .zip for Windows.
include(GNUInstallDirs)

set(BMP565_MAINTAINER "bmp565 developers <maintainers@bmp565.invalid>" CACHE STRING
    "Maintainer named in the packages")

if(WIN32)
  # A zip of three files, side by side.
  install(TARGETS bmp565 RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
else()
  configure_file(doc/bmp565.1.in ${CMAKE_BINARY_DIR}/bmp565.1 @ONLY)
  install(TARGETS bmp565 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_BINARY_DIR}/bmp565.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME bmp565)
set(CPACK_PACKAGE_VENDOR "bmp565 developers")
set(CPACK_PACKAGE_CONTACT "${BMP565_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGE_FILE_NAME "bmp565-${PROJECT_VERSION}-windows-x86_64")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BMP565_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Turns 24-bit BMP files into RGB565 pixel data for small displays.\nIt keeps the 54 header bytes and writes two bytes per pixel, for one\nfile or every bitmap of the current directory.")
endif()
include(CPack)
