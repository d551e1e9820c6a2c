# The unit tests need GoogleTest: an installed one where there is one, else its
# sources, built here with this build's own compiler and flags (Debian's
# googletest package ships them). A sanitized build always takes the sources,
# so that the test framework is instrumented like the code it runs; a cross
# build finds no package of its target and falls back to them too.
#
# Unless BMP565_TESTS is given, the tests are built where GoogleTest is found
# and the tool alone elsewhere; asked for without GoogleTest, they stop the
# configuration. BMP565_GTEST tells tests/ which GoogleTest to take.
set(BMP565_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, used where no GoogleTest is installed")

if(NOT DEFINED BMP565_TESTS OR BMP565_TESTS)
  if(NOT BMP565_SANITIZE)
    find_package(GTest QUIET)
  endif()
  if(GTest_FOUND)
    set(BMP565_GTEST installed)
  elseif(EXISTS ${BMP565_GTEST_SOURCE}/CMakeLists.txt)
    set(BMP565_GTEST sources)
  endif()
endif()

set(_bmp565_gtest_advice "install GoogleTest (Debian: googletest) or give its sources with -DBMP565_GTEST_SOURCE=DIR")
if(NOT DEFINED BMP565_TESTS)
  if(BMP565_GTEST)
    set(BMP565_TESTS ON)
  else()
    set(BMP565_TESTS OFF)
    message(STATUS "Tests off, no GoogleTest found. To build them: ${_bmp565_gtest_advice}, and configure with -DBMP565_TESTS=ON")
  endif()
elseif(BMP565_TESTS AND NOT BMP565_GTEST)
  message(FATAL_ERROR "BMP565_TESTS is ON, but there is no GoogleTest: none installed (a sanitized build takes "
          "only the sources) and no sources in ${BMP565_GTEST_SOURCE}. To build the tests, ${_bmp565_gtest_advice}; "
          "to build the tool alone, configure with -DBMP565_TESTS=OFF")
endif()
