#include "platform/dirlist.h"

#include <windows.h>

namespace bmp565 {

struct DirListing {
    HANDLE find;
};

void DirListingCloser::operator()(DirListing* listing) const {
    FindClose(listing->find);
    delete listing;
}

namespace {

void take(const WIN32_FIND_DATAA& data, DirEntry& entry) {
    entry.attributes = data.dwFileAttributes;
    entry.name = data.cFileName;
}

}  // namespace

// "*.*" matches every entry, dotted or not.
DirListingPtr openListing(DirEntry& first) {
    WIN32_FIND_DATAA data;
    const HANDLE find = FindFirstFileA("*.*", &data);
    if (find == INVALID_HANDLE_VALUE) return nullptr;
    take(data, first);
    return DirListingPtr(new DirListing{find});
}

bool nextEntry(DirListing& listing, DirEntry& entry) {
    WIN32_FIND_DATAA data;
    if (!FindNextFileA(listing.find, &data)) return false;
    take(data, entry);
    return true;
}

}  // namespace bmp565
