#include "platform/dirlist.h"

#include <dirent.h>
#include <sys/stat.h>

namespace bmp565 {

struct DirListing {
    DIR* dir;
};

void DirListingCloser::operator()(DirListing* listing) const {
    closedir(listing->dir);
    delete listing;
}

namespace {

// POSIX has no attribute bits, so each entry gets the ones Windows would show
// for its kind: a link is a reparse point, a FIFO, socket or device is a
// system file (never opened, so a FIFO cannot block the scan), a dotfile is
// hidden, and a file that nobody may write is read-only.
std::uint32_t attributesOf(const char* name) {
    struct stat st {};
    if (lstat(name, &st) != 0) return attr::system;
    std::uint32_t bits = 0;
    if (S_ISDIR(st.st_mode)) bits |= attr::directory;
    else if (S_ISLNK(st.st_mode)) bits |= attr::reparsePoint;
    else if (!S_ISREG(st.st_mode)) bits |= attr::system;
    else if ((st.st_mode & 0222) == 0) bits |= attr::readOnly;
    if (name[0] == '.') bits |= attr::hidden;
    return bits ? bits : attr::normal;
}

}  // namespace

DirListingPtr openListing(DirEntry& first) {
    DIR* dir = opendir(".");
    if (!dir) return nullptr;
    DirListingPtr listing(new DirListing{dir});
    if (!nextEntry(*listing, first)) return nullptr;
    return listing;
}

bool nextEntry(DirListing& listing, DirEntry& entry) {
    const dirent* d = readdir(listing.dir);
    if (!d) return false;
    entry.name = d->d_name;
    entry.attributes = attributesOf(d->d_name);
    return true;
}

}  // namespace bmp565
