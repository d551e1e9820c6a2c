#pragma once

#include <cstdint>

namespace bmp565 {

// The whole run: one named file, or the current directory; always 0.
int runTool(int argc, char** argv);

// Converts the eligible files of the current directory. False when it found
// none and has already closed the run with its own message and wait.
bool scanDirectory(int argc, char** argv);

// 1 when a directory entry's name marks it as a source, 0 when not.
std::int32_t isBmpFileName2(const char* buf);

}  // namespace bmp565
