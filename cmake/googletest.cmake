# The unit and end-to-end tests are built only when asked for, with
# -DBMP565_TESTS=ON (the presets that test set it), whatever is installed: a
# plain build gives the programs alone.
#
# They need GoogleTest: an installed one where there is one, else its sources,
# built here with this build's own compiler and flags (Debian's googletest
# package ships them). A sanitized build always takes the sources, so that the
# test framework is instrumented like the code it runs; a cross build finds no
# package of its target and falls back to them too. Asked for without
# GoogleTest, the tests stop the configuration. BMP565_GTEST tells tests/
# which GoogleTest to take.
option(BMP565_TESTS "Build the unit and end-to-end tests (needs GoogleTest)" OFF)
set(BMP565_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, used where no GoogleTest is installed")

if(NOT BMP565_TESTS)
  message(STATUS "Tests off: to build them, configure with -DBMP565_TESTS=ON, or use the native preset")
  return()
endif()

if(NOT BMP565_SANITIZE)
  find_package(GTest QUIET)
endif()
if(GTest_FOUND)
  set(BMP565_GTEST installed)
elseif(EXISTS ${BMP565_GTEST_SOURCE}/CMakeLists.txt)
  set(BMP565_GTEST sources)
else()
  message(FATAL_ERROR "BMP565_TESTS is ON, but there is no GoogleTest: none installed (a sanitized build takes "
          "only the sources) and no sources in ${BMP565_GTEST_SOURCE}. To build the tests, install GoogleTest "
          "(Debian: bash .ci/install-deps, or apt-get install googletest) or give its sources with "
          "-DBMP565_GTEST_SOURCE=DIR; to build the programs alone, configure with -DBMP565_TESTS=OFF")
endif()
