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
constexpr std::uint32_t normal = 0x80;
constexpr std::uint32_t reparsePoint = 0x400;
}  // namespace attr

struct DirEntry {
    std::uint32_t attributes = 0;
    std::string name;
};

struct DirListing;
struct DirListingCloser {
    void operator()(DirListing* listing) const;
};
using DirListingPtr = std::unique_ptr<DirListing, DirListingCloser>;

// Starts a listing of the current directory for `pattern` and fetches its
// first entry into `first`; null when the listing cannot start.
DirListingPtr openListing(const char* pattern, DirEntry& first);

// Fetches the next entry; false at the end or when it cannot be fetched.
bool nextEntry(DirListing& listing, DirEntry& entry);

}  // namespace bmp565
