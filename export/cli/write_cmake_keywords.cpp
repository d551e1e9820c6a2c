// bmp565-cmake-keywords FILE: writes the CMake function's keywords and
// checks, made from bmp565-export's table of options, to FILE
// (cmake/bmp565EmbedOptions.cmake in the sources).
#include <cstdio>
#include <fstream>
#include <string>
#include <stdexcept>

#include "export/cli/cmake_keywords.h"

int main(int argc, char** argv) {
    // A word that starts with "-" is no file to write: "--help" asks for this line.
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs("usage: bmp565-cmake-keywords FILE\n", stderr);
        return 2;
    }
    try {
        const std::string text = bmp565::cmakeKeywordsModule();
        std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
        file << text;
        file.close();
        if (!file) {
            std::fprintf(stderr, "bmp565-cmake-keywords: %s: cannot be written\n", argv[1]);
            return 1;
        }
    } catch (const std::logic_error& error) {
        std::fprintf(stderr, "bmp565-cmake-keywords: the table of options: %s\n", error.what());
        return 1;
    }
    return 0;
}
