# Run by `cmake --install` (and by CPack) for one manual page: names the
# examples' and the device library's folders under this install's prefix in
# it, compresses it as Debian asks (gzip -9n: no name, no time stamp) and
# installs it.
#   BMP565_TEMPLATE  the page, configured but for @BMP565_EXAMPLES_DIR@ and @BMP565_DEVICE_DIR@
#   BMP565_GZIP      gzip
#   BMP565_DOCDIR, BMP565_DATADIR, BMP565_MANDIR  GNUInstallDirs' folders, relative to the prefix or absolute
foreach(kind DOCDIR DATADIR MANDIR)
  if(IS_ABSOLUTE "${BMP565_${kind}}")
    set(${kind} "${BMP565_${kind}}")
  else()
    set(${kind} "${CMAKE_INSTALL_PREFIX}/${BMP565_${kind}}")
  endif()
endforeach()
set(BMP565_EXAMPLES_DIR "${DOCDIR}/examples")
set(BMP565_DEVICE_DIR "${DATADIR}/bmp565/device")
# Made in a folder of this prefix's own: two installs into two prefixes at
# once (the end-to-end suites', the package's) never write the same file.
string(MD5 prefix "$ENV{DESTDIR}|${MANDIR}")
get_filename_component(name "${BMP565_TEMPLATE}" NAME_WE)
get_filename_component(folder "${BMP565_TEMPLATE}" DIRECTORY)
set(page "${folder}/${prefix}/${name}.1")
configure_file("${BMP565_TEMPLATE}" "${page}" @ONLY)
execute_process(COMMAND "${BMP565_GZIP}" -9nc "${page}" OUTPUT_FILE "${page}.gz" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip could not compress ${page}")
endif()
file(INSTALL "${page}.gz" DESTINATION "${MANDIR}/man1")
