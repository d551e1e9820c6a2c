# bmp565_layer(TARGET SOURCE...): a static library of one layer. Every layer
# waits for the include check, which fails the build where a source includes
# a header of a layer it may not use (cmake/check_layers.cmake).
file(GLOB_RECURSE _bmp565_layered_files CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/bitmap/*.h ${PROJECT_SOURCE_DIR}/bitmap/*.cpp
  ${PROJECT_SOURCE_DIR}/driver/*.h ${PROJECT_SOURCE_DIR}/driver/*.cpp
  ${PROJECT_SOURCE_DIR}/platform/*.h ${PROJECT_SOURCE_DIR}/platform/*.cpp
  ${PROJECT_SOURCE_DIR}/io/*.h ${PROJECT_SOURCE_DIR}/io/*.cpp
  ${PROJECT_SOURCE_DIR}/picture/*.h ${PROJECT_SOURCE_DIR}/picture/*.cpp
  ${PROJECT_SOURCE_DIR}/decode/*.h ${PROJECT_SOURCE_DIR}/decode/*.cpp
  ${PROJECT_SOURCE_DIR}/steps/*.h ${PROJECT_SOURCE_DIR}/steps/*.cpp
  ${PROJECT_SOURCE_DIR}/colours/*.h ${PROJECT_SOURCE_DIR}/colours/*.cpp
  ${PROJECT_SOURCE_DIR}/formats/*.h ${PROJECT_SOURCE_DIR}/formats/*.cpp
  ${PROJECT_SOURCE_DIR}/export/*.h ${PROJECT_SOURCE_DIR}/export/*.cpp
  ${PROJECT_SOURCE_DIR}/preview/*.h ${PROJECT_SOURCE_DIR}/preview/*.cpp)
set(_bmp565_layers_stamp ${CMAKE_BINARY_DIR}/layers.checked)
add_custom_command(OUTPUT ${_bmp565_layers_stamp}
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSTAMP=${_bmp565_layers_stamp}
          -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
  DEPENDS ${_bmp565_layered_files} ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
  COMMENT "Checking that every include stays within its layer"
  VERBATIM)
add_custom_target(bmp565_layers DEPENDS ${_bmp565_layers_stamp})

function(bmp565_layer target)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_features(${target} PUBLIC cxx_std_17)
  target_link_libraries(${target} PUBLIC bmp565_options)
  add_dependencies(${target} bmp565_layers)
endfunction()
