// The stream part of a Windows name. Pure: it needs no Windows header, so
// that it is tested on every system.
//
// NTFS names a stream of a file "FILE:STREAM:TYPE". Data is held in streams
// of the type $DATA, and the file's own data is the one without a name:
// "x.bmp::$DATA" is x.bmp itself, while "x.bmp:thumb" and
// "x.bmp:thumb:$DATA" are the stream "thumb" of x.bmp, and "x.bmp:$DATA" is
// a stream named "$DATA" (a name like any other). Names of streams and of
// types are taken in any case.
#pragma once

#include <cstddef>
#include <string>

namespace bmp565 {

// The place of the colon that starts the stream part of the last part of
// `path`, a full path (a drive's colon comes before its last backslash), or
// npos where it names no stream.
std::size_t streamColon(const std::wstring& path);

// Whether what starts at `colon`, the place streamColon gave, names the
// file's own data ("::$DATA" in any case) rather than a stream of it.
bool namesOwnData(const std::wstring& path, std::size_t colon);

}  // namespace bmp565
