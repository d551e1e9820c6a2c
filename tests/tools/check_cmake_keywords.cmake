# Fails where the committed cmake/bmp565EmbedOptions.cmake is not what
# bmp565-export's table of options gives:
#   cmake -DGENERATOR=bmp565-cmake-keywords -DCOMMITTED=... -DWRITTEN=... -P check_cmake_keywords.cmake
cmake_minimum_required(VERSION 3.20)

execute_process(COMMAND "${GENERATOR}" "${WRITTEN}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${GENERATOR} could not write ${WRITTEN}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files --ignore-eol "${COMMITTED}" "${WRITTEN}"
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${COMMITTED} is not what the table of options gives (${WRITTEN} is): write it again with\n"
                      "  ${GENERATOR} ${COMMITTED}")
endif()
