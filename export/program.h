// The whole of bmp565-export: arguments, files, messages and exit status
// (0 written, 1 a refused or unreadable source or a failed write, 2 wrong
// arguments). Failures go to standard error, one line each.
#pragma once

namespace bmp565 {

int runExport(int argc, char** argv);

}  // namespace bmp565
