// The listing of the current directory, entry by entry, in the platform's order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace bmp565 {

// Attribute bits with the values Windows gives them.
namespace attr {
constexpr std::uint32_t readOnly = 0x1;
constexpr std::uint32_t hidden = 0x2;
constexpr std::uint32_t system = 0x4;
constexpr std::uint32_t directory = 0x10;
constexpr std::uint32_t archive = 0x20;
constexpr std::uint32_t device = 0x40;
constexpr std::uint32_t normal = 0x80;
constexpr std::uint32_t temporary = 0x100;
constexpr std::uint32_t sparseFile = 0x200;
constexpr std::uint32_t reparsePoint = 0x400;
constexpr std::uint32_t compressed = 0x800;
constexpr std::uint32_t offline = 0x1000;
constexpr std::uint32_t notContentIndexed = 0x2000;
constexpr std::uint32_t encrypted = 0x4000;
}  // namespace attr

struct DirEntry {
    std::uint32_t attributes = 0;
    std::string name;
    // False where the system can give the name only with substitute
    // characters: a file opened by such a name would be another file.
    bool exactName = true;
};

struct DirListing;
struct DirListingCloser {
    void operator()(DirListing* listing) const;
};
using DirListingPtr = std::unique_ptr<DirListing, DirListingCloser>;

// Starts a listing of every entry of the current directory and fetches the
// first into `first`; null when the listing cannot start.
DirListingPtr openListing(DirEntry& first);

// Fetches the next entry; false at the end or when it cannot be fetched.
bool nextEntry(DirListing& listing, DirEntry& entry);

}  // namespace bmp565
