#include <cstring>

#include "bitmap/bitmap.h"
#include "driver/counters.h"
#include "platform/console.h"
#include "platform/files.h"

namespace bmp565 {

namespace {

// "不是bmp文件\n": is not a bmp file
constexpr LocalText kNotBitmap{"\xB2\xBB\xCA\xC7" "bmp\xCE\xC4\xBC\xFE\n",
                               "\xE4\xB8\x8D\xE6\x98\xAF" "bmp\xE6\x96\x87\xE4\xBB\xB6\n"};
// "不是24位图像文件\n": is not a 24-bit image file
constexpr LocalText kNotTwentyFourBit{
    "\xB2\xBB\xCA\xC7" "24\xCE\xBB\xCD\xBC\xCF\xF1\xCE\xC4\xBC\xFE\n",
    "\xE4\xB8\x8D\xE6\x98\xAF" "24\xE4\xBD\x8D\xE5\x9B\xBE\xE5\x83\x8F\xE6\x96\x87\xE4\xBB\xB6\n"};

// Whole groups of three, so that only an incomplete group is ever carried over.
constexpr std::size_t kBlockGroups = 64 * 1024;
// The streams run unbuffered: each block is read and written in one call,
// and the headers go out with the first block, so nothing is copied twice.
std::uint8_t inBlock[3 * kBlockGroups];
std::uint8_t outBlock[kHeaderSize + 2 * kBlockGroups];

void rejectSource(const char* filename, const LocalText& why) {
    printPlain(filename);
    printLocal(why);
    ++UnlawFileCount;
}

void failOutput(const char* what, const std::string& name) {
    printPlain(what);
    printPlain(name.c_str());
    printPlain("\n");
    ++UnlawFileCount;
}

// Packs the source from its current position to its end, after the `lead`
// bytes already at the start of outBlock. A read error ends the stream like
// its end does; false only when a write fails.
bool convertPixels(std::FILE* src, std::FILE* dst, std::size_t lead) {
    std::size_t carry = 0;
    for (;;) {
        const std::size_t want = sizeof inBlock - carry;
        const std::size_t got = std::fread(inBlock + carry, 1, want, src);
        const std::size_t groups = (carry + got) / 3;
        packPixels(inBlock, groups, outBlock + lead);
        const std::size_t size = lead + 2 * groups;
        if (std::fwrite(outBlock, 1, size, dst) != size) return false;
        lead = 0;
        carry = carry + got - 3 * groups;
        if (got < want) return true;
        std::memmove(inBlock, inBlock + 3 * groups, carry);
    }
}

void writeOutput(std::FILE* src, const std::uint8_t* header, const std::string& outName) {
    TempFile temp = createTempBeside(outName);
    if (!temp.stream) {
        failOutput("cant create the dst file ", outName);
        return;
    }
    std::setvbuf(temp.stream, nullptr, _IONBF, 0);
    std::memcpy(outBlock, header, kHeaderSize);
    const bool written = convertPixels(src, temp.stream, kHeaderSize);
    if (!written) discardTemp(temp);
    if (!written || !commitTemp(temp, outName)) failOutput("fail to write the dst file ", outName);
}

void convertSource(std::FILE* src, const char* filename, int argc, char** argv) {
    std::uint8_t header[kHeaderSize];
    const std::size_t got = std::fread(header, 1, kHeaderSize, src);
    switch (classifySource(header, got)) {
    case SourceKind::notBitmap: return rejectSource(filename, kNotBitmap);
    case SourceKind::notTwentyFourBit: return rejectSource(filename, kNotTwentyFourBit);
    case SourceKind::bitmap24: break;
    }
    if (argc <= 2) return writeOutput(src, header, deriveOutputName(filename));
    // A derived name is never the source's own entry, and a link to the source
    // under that name is merely replaced; only a given name can be the source.
    const std::string outName = argv[2];
    if (isSameFile(src, outName)) return failOutput("the dst file is the src file ", outName);
    writeOutput(src, header, outName);
}

}  // namespace

std::string deriveOutputName(const std::string& filename) {
    const std::size_t keep = filename.size() < 4 ? filename.size() : filename.size() - 4;
    return filename.substr(0, keep) + "_s.bmp";
}

void analyBmp(std::FILE* bmpfp, const char* filename, int argc, char** argv) {
    std::setvbuf(bmpfp, nullptr, _IONBF, 0);
    convertSource(bmpfp, filename, argc, argv);
    std::fclose(bmpfp);
}

}  // namespace bmp565
