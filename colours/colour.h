// The colour formats of bmp565-export: how a pixel of 8-bit channels becomes
// the bits that a display takes (RGB565, grey, alpha masks, 1-bit rows and
// pages, 8-, 18-, 24- and 32-bit colour). A format is a file of its own in
// colours/ that defines its description (ColourFormat, below) and a line in
// the registry (colours/registry.cpp): its word of --color-format, the bits
// it keeps of each channel, how its pixels lie in memory, and the packer
// that reads every row layout (picture/layout.h) into them. The command
// line, the outputs and the quantising step take all they need from the
// description.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/layout.h"
#include "steps/steps.h"

namespace bmp565 {

enum class ByteOrder { little, big };
// bgr: red and blue swapped, for panels wired or set up as BGR.
enum class ChannelOrder { rgb, bgr };
// Pixels below a byte fill it from its most significant bit, or from its least.
enum class BitOrder { msb, lsb };
// pages: bytes of eight pixels stacked vertically, the top one in bit 0, as
// an SSD1306 keeps its memory.
enum class MonoLayout { rows, pages };

// How a format's pixels are packed beyond its own rule.
struct PackOptions {
    ChannelOrder channels = ChannelOrder::rgb;
    BitOrder bitOrder = BitOrder::msb;
    MonoLayout monoLayout = MonoLayout::rows;
    bool invert = false;          // 1-bit grey: 0 and 1 swapped
    std::uint8_t threshold = 128; // 1-bit grey: 1 where the luma is at least this
    bool keyed = false;           // a chroma key marks the pixels whose alpha is below 128
    std::array<std::uint8_t, 3> key{};  // its colour, red first
    bool alphaFromLuma = false;   // the alpha is the luma, not the pixel's alpha
};

// How a bmp output holds a format's pixels, where it can.
enum class BitmapKind {
    none,
    rgb565,   // 16 bits, BI_BITFIELDS F800 07E0 001F
    bgr24,    // 24 bits, blue, green, red
    bgra32,   // 32 bits, a 108-byte header with the masks of red, green, blue and alpha
    grey8,    // 8 bits, a palette of 256 greys
    mono1,    // 1 bit, a palette of black and white
};

// Makes the rows of a picture into a format's rows, one at a time, in the
// order they come. pack() gives the packed row, rowBytes() long: `out`,
// which holds rowBytes() bytes, or `row` itself where it is packed already.
// With pages, eight rows make one: a row's bits go into `out` as it comes
// (which the caller clears before the first row of each page), and the
// page is whole after its eighth row or the picture's last.
class RowPacker {
public:
    virtual ~RowPacker() = default;
    virtual const std::uint8_t* pack(const std::uint8_t* row, std::uint64_t y, std::uint8_t* out) = 0;
};

using MakeRowPacker = std::unique_ptr<RowPacker> (*)(PixelLayout layout, std::uint32_t width, ByteOrder order,
                                                     const PackOptions& options);

struct ColourFormat {
    const char* name;     // its word of --color-format
    unsigned bits;        // a pixel's bits: 1, 2, 4, 8, 16, 24 or 32
    unsigned itemBytes;   // the bytes of one item of a c array of its pixels: 1, 2 or 4
    ChannelBits levels;        // the bits it keeps of each channel
    bool byteOrdered;     // --byte-order orders the bytes of its values
    bool alphaPlanes;     // --alpha adds a plane or interleaves the alpha (rgb565)
    BitmapKind bitmap;
    // What a pixel holds, for the comment of a c export ("pixels of L8,
    // grey"), and how each is made from the 8-bit channels: lines without
    // their end, the last one open for the row order to follow.
    std::string (*title)(const PackOptions& options);
    std::string (*rule)(const PackOptions& options);
    MakeRowPacker makePacker;
    // A packed value as a number: the key's value, for IDENT_CHROMA_KEY.
    std::uint32_t (*keyValue)(const PackOptions& options);
};

// Every format, in the order --help lists them; rgb565 first.
const std::vector<const ColourFormat*>& colourFormats();
// The format of that word, or null.
const ColourFormat* colourFormatNamed(const std::string& name);

extern const ColourFormat kRgb565;

// What a format's description says of it.
inline bool holdsColour(const ColourFormat& f) { return f.levels.red != 0; }
inline bool holdsAlpha(const ColourFormat& f) { return f.levels.alpha != 0; }
inline bool holdsGrey(const ColourFormat& f) { return f.levels.grey != 0; }
// Alpha alone: a8, a4, a2, a1.
inline bool alphaAlone(const ColourFormat& f) { return holdsAlpha(f) && !holdsColour(f) && !holdsGrey(f); }
// Two levels of grey, chosen by a threshold or by dithering: mono.
inline bool isMono(const ColourFormat& f) { return f.levels.grey == 1; }

// The bytes of a row of `width` pixels: ceil(width * bits / 8), each row
// starting on a byte; with pages, `width` (a byte a column of a page).
std::uint64_t rowBytesOf(const ColourFormat& f, std::uint64_t width, MonoLayout layout = MonoLayout::rows);
// The rows of a picture `height` rows high: with pages, ceil(height / 8).
std::uint64_t rowCountOf(std::uint64_t height, MonoLayout layout);

// The levels that the quantising step chooses for a format's pixels: its
// own, and with the alpha made of the luma, that alpha quantised as grey
// where the format holds no colour.
ChannelBits quantizedLevels(const ColourFormat& format, const PackOptions& options);

}  // namespace bmp565
