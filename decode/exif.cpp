/*
 * Finds the orientation tag by walking a TIFF structure: the byte-order letters choose how fields
 * are read, the header's offset leads to the first IFD, and its entries are searched in turn until
 * the tag turns up. A failed check or read along the way ends in 1, so callers need no error path.
 */
#include "decode/exif.h"

#include <cstring>

namespace bmp565 {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;
constexpr std::uint16_t kTiffMagic = 42;
constexpr std::size_t kEntryBytes = 12;
constexpr unsigned kAsStored = 1;
const char kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};

// The fields of a TIFF structure in its byte order; every read is checked
// against the bytes there are.
class TiffFields {
public:
    TiffFields(const std::uint8_t* bytes, std::size_t size, bool little) : bytes_(bytes), size_(size), little_(little) {}

    bool u16(std::uint64_t at, std::uint16_t& value) const {
        if (!holds(at, 2)) return false;
        const unsigned a = bytes_[at], b = bytes_[at + 1];
        // The bytes 01 12 give 0x0112 in big-endian order and 0x1201 in little-endian.
        value = static_cast<std::uint16_t>(little_ ? a | b << 8 : a << 8 | b);
        return true;
    }

    bool u32(std::uint64_t at, std::uint32_t& value) const {
        std::uint16_t first = 0, second = 0;
        if (!u16(at, first) || !u16(at + 2, second)) return false;
        value = little_ ? std::uint32_t{second} << 16 | first : std::uint32_t{first} << 16 | second;
        return true;
    }

private:
    // Comparing at first keeps size_ - at from wrapping below zero, and no sum of at and count is
    // formed that could overflow.
    bool holds(std::uint64_t at, std::uint64_t count) const { return at <= size_ && size_ - at >= count; }

    const std::uint8_t* bytes_;
    std::size_t size_;
    bool little_;
};

// The orientation of the IFD entry at `entry`, whose tag is the orientation's.
unsigned orientationOf(const TiffFields& fields, std::uint64_t entry) {
    std::uint16_t type = 0, value = 0;
    std::uint32_t count = 0;
    // A SHORT sits in the first two bytes of the entry's four-byte value field in either byte
    // order, so it is read as 16 bits at offset 8.
    if (!fields.u16(entry + 2, type) || !fields.u32(entry + 4, count) || !fields.u16(entry + 8, value)) {
        return kAsStored;
    }
    if (type != kShortType || count != 1 || value < 1 || value > 8) return kAsStored;
    return value;
}

}  // namespace

unsigned exifOrientation(const std::uint8_t* tiff, std::size_t size) {
    if (size < 8 || tiff[0] != tiff[1] || (tiff[0] != 'I' && tiff[0] != 'M')) return kAsStored;
    const TiffFields fields(tiff, size, tiff[0] == 'I');
    std::uint16_t magic = 0, entries = 0;
    std::uint32_t ifd = 0;
    if (!fields.u16(2, magic) || magic != kTiffMagic || !fields.u32(4, ifd) || !fields.u16(ifd, entries)) {
        return kAsStored;
    }
    for (std::uint32_t i = 0; i < entries; ++i) {
        // Entries follow the two-byte count: with the IFD at 8, entry 1 is at 8 + 2 + 12 = 22. The
        // 64-bit sum cannot wrap for an offset near 2^32.
        const std::uint64_t entry = std::uint64_t{ifd} + 2 + kEntryBytes * i;
        std::uint16_t tag = 0;
        if (!fields.u16(entry, tag)) return kAsStored;
        if (tag == kOrientationTag) return orientationOf(fields, entry);
    }
    return kAsStored;
}

bool jpegExifOrientation(const std::uint8_t* segment, std::size_t size, unsigned& orientation) {
    if (size < sizeof kExifSignature || std::memcmp(segment, kExifSignature, sizeof kExifSignature) != 0) return false;
    orientation = exifOrientation(segment + sizeof kExifSignature, size - sizeof kExifSignature);
    return true;
}

}  // namespace bmp565
