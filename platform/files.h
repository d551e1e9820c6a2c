// File operations the conversion needs beyond standard streams: an output is
// written under a temporary name beside it and moved over the final name only
// once it is complete, so a failed conversion never costs the previous file.
#pragma once

#include <cstdio>
#include <string>

namespace bmp565 {

struct TempFile {
    std::FILE* stream = nullptr;
    std::string name;
};

// Creates a new, uniquely named "*.tmp" file in the directory of `finalName`,
// opened for binary update. `stream` stays null when that fails, or when a
// file of the final name exists and may not be written.
TempFile createTempBeside(const std::string& finalName);

// Gives a completed temporary file the final name, replacing any file there.
// The file has the permissions a newly created file would get. False on failure.
bool replaceWithTemp(const TempFile& temp, const std::string& finalName);

// True when `path` is the very file open as `stream`, however it is spelled.
bool isSameFile(std::FILE* stream, const std::string& path);

}  // namespace bmp565
