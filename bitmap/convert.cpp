#include <cstring>

#include "bitmap/bitmap.h"

namespace bmp565 {

namespace {

// Whole groups of three, so that only an incomplete group is ever carried over.
constexpr std::size_t kBlockGroups = 64 * 1024;
// Each block is read and written in one call, and the headers go out with
// the first block, so nothing is copied twice.
std::uint8_t inBlock[3 * kBlockGroups];
std::uint8_t outBlock[kHeaderSize + 2 * kBlockGroups];

// Packs the source from its current position to its end, after the `lead`
// bytes already at the start of outBlock.
Outcome convertPixels(ByteSource& in, ByteSink& out, std::size_t lead) {
    std::size_t carry = 0;
    for (;;) {
        const std::size_t want = sizeof inBlock - carry;
        const std::size_t got = in.read(inBlock + carry, want);
        if (got < want && in.failed()) return Outcome::readFailed;
        const std::size_t groups = (carry + got) / 3;
        packPixels(inBlock, groups, outBlock + lead);
        if (!out.write(outBlock, lead + 2 * groups)) return Outcome::writeFailed;
        lead = 0;
        carry = carry + got - 3 * groups;
        if (got < want) return Outcome::converted;
        std::memmove(inBlock, inBlock + 3 * groups, carry);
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
