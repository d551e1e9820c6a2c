#include <cstdio>

#include "bitmap/bitmap.h"
#include "driver/counters.h"
#include "driver/driver.h"
#include "driver/texts.h"
#include "platform/console.h"
#include "platform/dirlist.h"
#include "platform/files.h"
#include "platform/output.h"

namespace bmp565 {

namespace {

// Entries with any of these bits are never sources.
constexpr std::uint32_t kSkipMask = attr::hidden | attr::system | attr::directory | attr::temporary |
                                    attr::sparseFile | attr::reparsePoint | attr::compressed |
                                    attr::offline | attr::encrypted;
static_assert(kSkipMask == 0x5F16, "the nine attributes that keep an entry from being a source");

const char kInexactName[] = "the system gives this name only with substitute characters";

void nothingFound() {
    printPlain(text::cantFindBitmap);
    pauseForKey();
}

void considerEntry(const DirEntry& entry, int argc, char** argv) {
    if ((entry.attributes & kSkipMask) != 0) return;
    if (isBmpFileName2(entry.name.c_str()) != 1) return;
    ++FileCount;
    std::FILE* stream = entry.exactName ? openListedSource(entry.name.c_str()) : nullptr;
    const Cause cause = entry.exactName ? lastSystemError() : Cause{0, kInexactName, nullptr};
    printName(entry.name.c_str());
    printPlain(text::haveFound);
    if (!stream) {
        ++UnlawFileCount;
        printPlain(text::failToOpenFound);
        printCause(entry.name.c_str(), cause.text());
        return;
    }
    analyBmp(stream, entry.name.c_str(), argc, argv);
}

}  // namespace

bool scanDirectory(int argc, char** argv) {
    DirEntry entry;
    DirListingPtr listing = openListing(entry);
    if (!listing) {
        printCause(".", lastSystemError().text());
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
