# Options shared by every target of the project: warnings, sanitizers, static
# linking for Windows builds made with MinGW.
add_library(bmp565_options INTERFACE)

if(MSVC)
  target_compile_options(bmp565_options INTERFACE /W4)
  # fopen and friends are the portable calls this tool is written against.
  target_compile_definitions(bmp565_options INTERFACE _CRT_SECURE_NO_WARNINGS)
  if(BMP565_WERROR)
    target_compile_options(bmp565_options INTERFACE /WX)
  endif()
else()
  target_compile_options(bmp565_options INTERFACE -Wall -Wextra -Wpedantic)
  if(BMP565_WERROR)
    target_compile_options(bmp565_options INTERFACE -Werror)
  endif()
endif()

if(BMP565_SANITIZE)
  set(_bmp565_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_compile_options(bmp565_options INTERFACE ${_bmp565_san})
  target_link_options(bmp565_options INTERFACE ${_bmp565_san})
endif()

if(MINGW)
  target_link_options(bmp565_options INTERFACE -static)
endif()
