#include <cstdio>

#include "bitmap/bitmap.h"
#include "driver/counters.h"
#include "driver/driver.h"
#include "platform/console.h"
#include "platform/dirlist.h"

namespace bmp565 {

namespace {

// Hidden, system, directory, temporary, sparse, reparse point, compressed,
// offline and encrypted entries are never sources.
constexpr std::uint32_t kSkipMask = 0x5F16;

void nothingFound() {
    printPlain("cant find bmp file\n");
    pauseForKey();
}

void considerEntry(const DirEntry& entry, int argc, char** argv) {
    if ((entry.attributes & kSkipMask) != 0) return;
    if (isBmpFileName2(entry.name.c_str()) != 1) return;
    ++FileCount;
    std::FILE* stream = std::fopen(entry.name.c_str(), "rb");
    printPlain(entry.name.c_str());
    printPlain(" have found\n");
    if (!stream) {
        ++UnlawFileCount;
        printPlain("but fail to open it\n");
        return;
    }
    analyBmp(stream, entry.name.c_str(), argc, argv);
}

}  // namespace

bool scanDirectory(int argc, char** argv) {
    char pattern[260] = "*.*";
    DirEntry entry;
    DirListingPtr listing = openListing(pattern, entry);
    if (!listing) {
        nothingFound();
        return false;
    }
    do {
        considerEntry(entry, argc, argv);
    } while (nextEntry(*listing, entry));
    if (FileCount == 0) {
        nothingFound();
        return false;
    }
    return true;
}

}  // namespace bmp565
