# Run at build time for the zip: one manual page as plain text.
#   cmake -DGROFF=groff -DPAGE=bmp565.1 -DTEXT=bmp565.txt -P render_manual_page.cmake
# groff's UTF-8 device without its bold, underlining and overstriking (-P-cbou),
# so that Notepad shows it as it is; CRLF line ends and a byte-order mark, as
# the zip's README.txt has.
execute_process(COMMAND "${GROFF}" -ww -man -Tutf8 -P-cbou "${PAGE}"
                OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE failed)
if(failed OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff could not render ${PAGE}:\n${warnings}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 bom)
file(WRITE "${TEXT}" "${bom}${text}")
