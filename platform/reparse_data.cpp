#include "platform/reparse_data.h"

namespace bmp565 {

namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kSymbolicLinkNames = 20;
constexpr std::size_t kMountPointNames = 16;
constexpr std::uint32_t kRelativeFlag = 1;  // SYMLINK_FLAG_RELATIVE

std::uint32_t readLe16(const std::uint8_t* at) { return static_cast<std::uint32_t>(at[0] | (at[1] << 8)); }

std::uint32_t readLe32(const std::uint8_t* at) { return readLe16(at) | readLe16(at + 2) << 16; }

// The name whose offset and length are at `field`, from the names at
// `names`, none of it at or past `end`.
bool readName(const std::uint8_t* data, std::size_t field, std::size_t names, std::size_t end,
              std::u16string& name) {
    const std::size_t start = names + readLe16(data + field);
    const std::size_t length = readLe16(data + field + 2);
    if (length % 2 != 0 || start > end || length > end - start) return false;
    name.clear();
    for (std::size_t at = start; at < start + length; at += 2) {
        name += static_cast<char16_t>(readLe16(data + at));
    }
    return true;
}

}  // namespace

bool decodeReparseLink(const std::uint8_t* data, std::size_t size, ReparseLink& link) {
    if (size < kHeaderSize) return false;
    const std::size_t end = kHeaderSize + readLe16(data + 4);
    link.tag = readLe32(data);
    const bool symbolic = link.tag == kSymbolicLinkTag;
    if (!symbolic && link.tag != kMountPointTag) return false;
    const std::size_t names = symbolic ? kSymbolicLinkNames : kMountPointNames;
    if (end > size || end < names) return false;
    link.relative = symbolic && (readLe32(data + 16) & kRelativeFlag) != 0;
    return readName(data, 8, names, end, link.target) && readName(data, 12, names, end, link.printName) &&
           !link.target.empty();
}

}  // namespace bmp565
