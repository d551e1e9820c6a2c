# The documents of an installed copy, the .deb's and the zip's: README.md and
# the pages it links to, each of their links leading to what the copy holds.
# A link to a file that the copy holds under another name (a manual page:
# installed as one on Linux, as text beside the programs in the zip) is
# rewritten as the copy is made; one to a file that only the sources hold
# (CONTRIBUTING.md, the manual pages' sources) becomes plain text. The
# package tests follow every link of the installed documents.

# The pages that README.md links to, installed in doc/ beside it, with the
# picture it shows.
set(BMP565_PAGES doc/firmware.md doc/windows.md doc/output-safety.md doc/performance.md)
set(BMP565_PICTURES doc/quantize.png)
set(BMP565_MANUAL_PAGES bmp565 bmp565-preview bmp565-export)

# bmp565_install_document(FILE DESTINATION [LINK TARGET NEW]...): FILE, from
# the source root, installed into DESTINATION, each Markdown link to TARGET
# (as FILE writes it) leading to NEW instead, or plain text where NEW is "-".
function(bmp565_install_document file destination)
  file(READ ${PROJECT_SOURCE_DIR}/${file} text)
  set(links ${ARGN})
  while(links)
    list(POP_FRONT links keyword target new)
    if(NOT keyword STREQUAL "LINK" OR "${new}" STREQUAL "")
      message(FATAL_ERROR "bmp565_install_document(${file}): LINK TARGET NEW expected, not '${keyword}'")
    endif()
    string(REPLACE "." "\\." pattern "${target}")
    if(new STREQUAL "-")
      string(REGEX REPLACE "\\[([^]]*)\\]\\(${pattern}\\)" "\\1" text "${text}")
    else()
      string(REGEX REPLACE "\\[([^]]*)\\]\\(${pattern}\\)" "[\\1](${new})" text "${text}")
    endif()
  endwhile()
  set(copy ${CMAKE_BINARY_DIR}/installed/${file})
  file(WRITE ${copy}.new "${text}")
  configure_file(${copy}.new ${copy} COPYONLY)
  install(FILES ${copy} DESTINATION ${destination})
endfunction()

# README.md in ROOT and its pages in ROOT/doc. MANUAL is what a manual page
# is in the copy, @NAME@ standing for the page's name, relative to ROOT ("-"
# for none that a link may lead to); WINDOWS_README and LICENCE are the zip's
# README.txt and the licence there, or "-"; DEVICE is the device library's
# folder, relative to ROOT.
function(bmp565_install_documents root manual windows_readme licence device)
  # CONTRIBUTING.md is about the sources; the banding script's measurements are in performance.md.
  set(readme_links LINK CONTRIBUTING.md - LINK doc/README.txt ${windows_readme} LINK LICENSE ${licence}
                   LINK bench/banding.py "doc/performance.md#banding-of-the-quantisation-rules")
  if(NOT device STREQUAL "device")
    foreach(file ${BMP565_DEVICE_FILES})
      list(APPEND readme_links LINK device/${file} ${device}/${file})
    endforeach()
  endif()
  set(page_links)
  if(windows_readme STREQUAL "-")
    list(APPEND page_links LINK README.txt -)
  else()
    list(APPEND page_links LINK README.txt ../${windows_readme})
  endif()
  foreach(name ${BMP565_MANUAL_PAGES})
    if(manual STREQUAL "-")
      list(APPEND readme_links LINK doc/${name}.1.in -)
      list(APPEND page_links LINK ${name}.1.in -)
    else()
      string(REPLACE "@NAME@" ${name} page "${manual}")
      list(APPEND readme_links LINK doc/${name}.1.in ${page})
      list(APPEND page_links LINK ${name}.1.in ../${page})
    endif()
  endforeach()
  bmp565_install_document(README.md ${root} ${readme_links})
  foreach(page ${BMP565_PAGES})
    bmp565_install_document(${page} ${root}/doc ${page_links})
  endforeach()
  install(FILES ${BMP565_PICTURES} DESTINATION ${root}/doc)
endfunction()

# The manual pages as text, for the zip: rendered by groff at build time
# (Debian's groff-base; the cross build runs on Linux), UTF-8 with CRLF line
# ends and a byte-order mark, as README.txt, beside the programs. False in
# `made` where groff is missing: the zip then holds none.
function(bmp565_manual_texts made)
  find_program(BMP565_GROFF groff)
  if(NOT BMP565_GROFF)
    message(STATUS "groff not found: the zip will hold no manual pages, which its README.txt lists "
            "(Debian: groff-base)")
    set(${made} FALSE PARENT_SCOPE)
    return()
  endif()
  set(BMP565_EXAMPLES_DIR examples)
  set(texts)
  foreach(name ${BMP565_MANUAL_PAGES})
    set(page ${CMAKE_BINARY_DIR}/manual/${name}.1)
    configure_file(doc/${name}.1.in ${page} @ONLY)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/manual/${name}.txt
      COMMAND ${CMAKE_COMMAND} -DGROFF=${BMP565_GROFF} -DPAGE=${page} -DTEXT=${CMAKE_BINARY_DIR}/manual/${name}.txt
              -P ${PROJECT_SOURCE_DIR}/cmake/render_manual_page.cmake
      DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/render_manual_page.cmake
      COMMENT "Rendering ${name}(1) as text for the zip"
      VERBATIM)
    list(APPEND texts ${CMAKE_BINARY_DIR}/manual/${name}.txt)
  endforeach()
  add_custom_target(bmp565_manual_texts ALL DEPENDS ${texts})
  install(FILES ${texts} DESTINATION .)
  set(${made} TRUE PARENT_SCOPE)
endfunction()
