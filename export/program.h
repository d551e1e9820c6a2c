// The whole of bmp565-export: arguments, files, messages and exit status
// (0 written, 1 a refused or unreadable source or a failed write, 2 wrong
// arguments). Failures go to standard error, one line each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "export/export.h"
#include "export/source_file.h"

namespace bmp565 {

int runExport(int argc, char** argv);

// The last part of a path.
std::string baseName(const std::string& path);

// Names that stand for an open stream rather than a file, whose base name
// ("stdout", "1") says nothing of the picture.
bool namesAStream(const std::string& name);

// A PNG, JPEG, GIF or WebP, or a bitmap other than a 16-bit one (what
// --format=bmp writes), is no earlier export, whatever the format asked
// for: an output of that name is kept, for the reason kPictureKept.
bool isOtherPicture(const std::uint8_t* head, std::size_t count, std::uint64_t size);
extern const char kPictureKept[];

// Opens, reads and judges the source `name` (argument `index`) for
// `options`' format, decoding it whole where its steps ask for that, and
// notes pixels that are not opaque. `rowsOnce`: the export takes each row
// once, top-down, so that an opaque PNG may be decoded as its rows are read.
// False, with the reason printed, where it is refused or cannot be read.
bool prepareSource(const std::string& name, int index, const ExportOptions& options, bool rowsOnce,
                   SourceFile& source, SourceLayout& layout);

}  // namespace bmp565
