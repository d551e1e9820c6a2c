#include "platform/dirlist.h"

#include "platform/names_win32.h"

namespace bmp565 {

struct DirListing {
    HANDLE find;
};

void DirListingCloser::operator()(DirListing* listing) const {
    FindClose(listing->find);
    delete listing;
}

namespace {

// The listing is read in UTF-16, as the file system has the names; a name
// the code page cannot hold exactly is marked, never replaced by the name
// of another file.
void take(const WIN32_FIND_DATAW& data, DirEntry& entry) {
    entry.attributes = data.dwFileAttributes;
    entry.exactName = toAnsi(data.cFileName, entry.name);
}

}  // namespace

// "*.*" matches every entry, dotted or not.
DirListingPtr openListing(DirEntry& first) {
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(L"*.*", &data);
    if (find == INVALID_HANDLE_VALUE) return nullptr;
    take(data, first);
    return DirListingPtr(new DirListing{find});
}

bool nextEntry(DirListing& listing, DirEntry& entry) {
    WIN32_FIND_DATAW data;
    if (!FindNextFileW(listing.find, &data)) return false;
    take(data, entry);
    return true;
}

}  // namespace bmp565
