// The link that a reparse point holds, decoded from the bytes that
// FSCTL_GET_REPARSE_POINT gives (a REPARSE_DATA_BUFFER). Pure: it needs no
// Windows header, so that it is tested on every system.
//
// The layout, every field little-endian:
//   0  tag (4)                 4  length of what follows the header (2)
//   6  reserved (2)            8  substitute name: offset, length (2 + 2)
//   12 print name: offset, length (2 + 2)
//   16 a symbolic link's flags (4), its names from 20;
//      a mount point's (a junction's) names from 16.
// Offsets and lengths are in bytes, from the start of the names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bmp565 {

constexpr std::uint32_t kSymbolicLinkTag = 0xA000000Cu;  // IO_REPARSE_TAG_SYMLINK
constexpr std::uint32_t kMountPointTag = 0xA0000003u;    // IO_REPARSE_TAG_MOUNT_POINT: a junction

struct ReparseLink {
    std::uint32_t tag = 0;
    // Where the link leads, as the system takes it: "\??\C:\x" when
    // absolute, "..\x" or "\x" when relative.
    std::u16string target;
    // How the link is shown to users ("C:\x"); may be empty.
    std::u16string printName;
    // SYMLINK_FLAG_RELATIVE: the target is taken from the link's own folder.
    // A junction is never relative.
    bool relative = false;
};

// Decodes the `size` bytes of `data`. False, with `link` unspecified, for
// any reparse point but a symbolic link or a junction, a buffer shorter than
// its header and fields, a name that lies past the end of the data the
// header counts or of the bytes given, a name of an odd number of bytes,
// or an empty target.
bool decodeReparseLink(const std::uint8_t* data, std::size_t size, ReparseLink& link);

}  // namespace bmp565
