#include "bitmap/bitmap.h"

namespace bmp565 {

namespace {

// Reads ask for whole groups of three: a full read ends on a group, and only
// the source's last, incomplete group is left out.
constexpr std::size_t kReadGroups = 64 * 1024;
// The output goes out in blocks that end where the file reaches a multiple
// of their size, two reads' worth: every write but the last fills whole
// pages from a page boundary, which Linux keeps in large folios, where
// writes that straddle pages are cut into single pages. The headers go out
// with the first block, so nothing is copied twice.
constexpr std::size_t kWriteBytes = 256 * 1024;
static_assert(kWriteBytes % 2 == 0 && kWriteBytes > kHeaderSize, "whole values, after the headers");

std::uint8_t inBlock[3 * kReadGroups];
std::uint8_t outBlock[kWriteBytes];

// Packs the source from its current position to its end, after the `filled`
// bytes already at the start of outBlock.
Outcome convertPixels(ByteSource& in, ByteSink& out, std::size_t filled) {
    for (;;) {
        const std::size_t room = (kWriteBytes - filled) / 2;
        const std::size_t want = 3 * (room < kReadGroups ? room : kReadGroups);
        const std::size_t got = in.read(inBlock, want);
        if (got < want && in.failed()) return Outcome::readFailed;
        packPixels(inBlock, got / 3, outBlock + filled);
        filled += 2 * (got / 3);
        const bool end = got < want;
        if (filled == kWriteBytes || (end && filled > 0)) {
            if (!out.write(outBlock, filled)) return Outcome::writeFailed;
            filled = 0;
        }
        if (end) return Outcome::converted;
    }
}

}  // namespace

Outcome convertBitmap(ByteSource& in, ByteSink& out) {
    const std::size_t got = in.read(outBlock, kHeaderSize);
    if (got < kHeaderSize && in.failed()) return Outcome::readFailed;
    switch (classifySource(outBlock, got)) {
    case SourceKind::notBitmap: return Outcome::notBitmap;
    case SourceKind::notTwentyFourBit: return Outcome::notTwentyFourBit;
    case SourceKind::bitmap24: break;
    }
    keepHeaders(outBlock);
    if (!out.open()) return Outcome::noOutput;
    return convertPixels(in, out, kHeaderSize);
}

}  // namespace bmp565
