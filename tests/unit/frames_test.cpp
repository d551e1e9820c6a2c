#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decode/decode.h"
#include "decode/frames.h"
#include "decode/gif.h"
#include "fixtures.h"

namespace bmp565 {
namespace {

using test::Bytes;

// The LZW codes of one frame, 3 bits each: with a code size of 2, codes stay
// 3 bits wide for the first three after a clear code (4); 5 ends them.
using Codes = std::vector<unsigned>;

// A GIF89a of a `width` x 1 screen with the global palette red, green,
// blue, white, and one frame over the whole screen for each list of codes,
// its data in sub-blocks of at most `block` bytes.
Bytes gifOf(std::uint8_t width, const std::vector<Codes>& frames, std::size_t block = 255) {
    Bytes out = {'G', 'I', 'F', '8', '9', 'a', width, 0, 1, 0, 0x81, 0, 0};
    const Bytes palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    out.insert(out.end(), palette.begin(), palette.end());
    for (const Codes& codes : frames) {
        const Bytes head = {',', 0, 0, 0, 0, width, 0, 1, 0, 0, 2};
        out.insert(out.end(), head.begin(), head.end());
        Bytes data;
        unsigned bits = 0, count = 0;
        for (unsigned code : codes) {
            bits |= code << count;
            for (count += 3; count >= 8; count -= 8, bits >>= 8) data.push_back(static_cast<std::uint8_t>(bits));
        }
        if (count != 0) data.push_back(static_cast<std::uint8_t>(bits));
        for (std::size_t at = 0; at < data.size(); at += block) {
            const std::size_t length = std::min(block, data.size() - at);
            out.push_back(static_cast<std::uint8_t>(length));
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                       data.begin() + static_cast<std::ptrdiff_t>(at + length));
        }
        out.push_back(0);
    }
    out.push_back(';');
    return out;
}

// Pixels whose channels are each 0 or 255 as letters: K, R, G, B, W and the
// others, and . for transparent.
std::string lettersOf(const std::uint8_t* rgba, std::size_t pixels) {
    std::string letters;
    for (std::size_t i = 0; i < pixels; ++i, rgba += 4) {
        const char* names = "KBGCRMYW";
        letters += rgba[3] == 0 ? '.' : names[(rgba[0] & 4) | (rgba[1] & 2) | (rgba[2] & 1)];
    }
    return letters;
}

// giflib takes a code past its table, after the first code of a table, as a
// few pixels of garbage: the codes are followed before giflib decodes them.
// Valid ones, the code that is defined by its own use among them, decode.
TEST(GifCodes, PastTheTableAreRefusedAndEveryValidCodeDecodes) {
    const struct {
        Codes codes;
        const char* shown;  // the pixels, or the reason
    } cases[] = {
        {{4, 0, 1, 4, 2, 3, 5}, "RGBW"},
        {{4, 1, 6, 1}, "GGGG"},  // 6 is defined as it is used: 1 then 1
        {{4, 0, 6, 2}, "RRRB"},
        {{4, 0, 7, 5}, "frame 1 holds an LZW code past the table of codes: its compressed pixels are damaged"},
        {{4, 6, 0, 5}, "frame 1 holds an LZW code past the table of codes: its compressed pixels are damaged"},
        {{4, 0, 1, 5}, "frame 1's compressed pixels end before its last pixel"},
        {{4, 0}, "frame 1's compressed pixels end before its last pixel"},
    };
    for (const auto& c : cases) {
        const Bytes gif = gifOf(4, {c.codes});
        const Decoded decoded = decodeGif(gif.data(), gif.size());
        const std::string shown = decoded.ok() ? lettersOf(decoded.picture.rgba.data(), 4) : decoded.reason;
        EXPECT_EQ(shown, c.shown) << c.codes.size();
    }
}

// The codes run on across sub-blocks of any length, down to one byte, and
// end at the empty block, the frame after it decoding too.
TEST(GifCodes, RunOnAcrossSubBlocksOfEveryLength) {
    for (const std::size_t block : {1, 2, 3}) {
        SCOPED_TRACE(block);
        const Bytes gif = gifOf(4, {{4, 0, 1, 4, 2, 3, 5}, {4, 3, 3, 4, 1, 1, 5}}, block);
        std::string reason;
        const std::unique_ptr<Frames> frames = openFrames(gif.data(), gif.size(), reason);
        ASSERT_TRUE(frames) << reason;
        std::vector<std::string> shown;
        while (frames->next()) shown.push_back(lettersOf(frames->pixels(), 4));
        EXPECT_EQ(frames->failure(), "");
        EXPECT_EQ(shown, (std::vector<std::string>{"RGBW", "WWGG"}));
    }
}

// A table of codes that fills up is used on without a clear code: the codes
// stay 12 bits wide (a "deferred clear"). A still GIF of 70 x 60 pixels of
// literal codes only, written with the widths that a decoder reads them at:
// 3 bits after the clear code, one more as each power of two of the table is
// passed, 12 at most; red, green, blue and white in turn, then green alone
// once the table is full (green's code 1, read 13 bits wide with the bit of
// the next, would be past the table).
TEST(GifCodes, AFullTableGoesOnAtTwelveBits) {
    constexpr unsigned kWidth = 70, kHeight = 60;
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', kWidth, 0, kHeight, 0, 0x81, 0, 0,
                 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255,
                 ',', 0, 0, 0, 0, kWidth, 0, kHeight, 0, 0, 2};
    std::vector<unsigned> codes = {4};
    const auto colourAt = [](unsigned i) { return i < 4000 ? i % 4 : 1u; };
    for (unsigned i = 0; i < kWidth * kHeight; ++i) codes.push_back(colourAt(i));
    codes.push_back(5);
    Bytes data;
    std::uint64_t bits = 0;
    unsigned count = 0, width = 3, widest = 8, running = 6;
    for (const unsigned code : codes) {
        bits |= std::uint64_t{code} << count;
        for (count += width; count >= 8; count -= 8, bits >>= 8) data.push_back(static_cast<std::uint8_t>(bits));
        if (code == 4) {
            width = 3, widest = 8, running = 6;
        } else if (running < 4097 && ++running > widest && width < 12) {
            widest <<= 1;
            ++width;
        }
    }
    if (count != 0) data.push_back(static_cast<std::uint8_t>(bits));
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, data.size() - at);
        gif.push_back(static_cast<std::uint8_t>(length));
        gif.insert(gif.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    gif.push_back(0);
    gif.push_back(';');
    ASSERT_GT(kWidth * kHeight, 4096u - 6u);  // the table fills before the last pixel

    const Decoded decoded = decodeGif(gif.data(), gif.size());
    ASSERT_TRUE(decoded.ok()) << decoded.reason;
    std::string want;
    for (unsigned i = 0; i < kWidth * kHeight; ++i) want += "RGBW"[colourAt(i)];
    EXPECT_EQ(lettersOf(decoded.picture.rgba.data(), kWidth * kHeight), want);
}

// The first frame is the picture, whatever comes after it; its frames fail
// where the second is damaged, and stay failed.
TEST(GifFrames, TheFirstFrameAloneIsThePictureAndAFailureIsFinal) {
    const Bytes gif = gifOf(3, {{4, 0, 1, 4, 2, 5}, {4, 0, 7, 5}});
    const Decoded decoded = decodePicture(gif.data(), gif.size());
    ASSERT_TRUE(decoded.ok()) << decoded.reason;
    EXPECT_EQ(lettersOf(decoded.picture.rgba.data(), 3), "RGB");

    std::string reason;
    const std::unique_ptr<Frames> frames = openFrames(gif.data(), gif.size(), reason);
    ASSERT_TRUE(frames) << reason;
    ASSERT_TRUE(frames->next());
    EXPECT_EQ(lettersOf(frames->pixels(), 3), "RGB");
    const std::string damaged = "frame 2 holds an LZW code past the table of codes: its compressed pixels are damaged";
    EXPECT_FALSE(frames->next());
    EXPECT_EQ(frames->failure(), damaged);
    EXPECT_FALSE(frames->next());
    EXPECT_EQ(frames->failure(), damaged);
}

// A still GIF keeps the colour table of its first frame as its palette, in
// its order, its transparent index of alpha 0, and is described as RGBA.
TEST(GifFrames, TheFirstFramesColourTableIsThePalette) {
    const Bytes opaque = gifOf(2, {{4, 3, 0, 5}});
    Bytes transparent = opaque;
    const Bytes control = {0x21, 0xF9, 4, 0x01, 0, 0, 2, 0};  // index 2 transparent
    transparent.insert(transparent.begin() + 25, control.begin(), control.end());
    const struct {
        const Bytes& gif;
        Bytes palette;
    } cases[] = {
        {opaque, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}},
        {transparent, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 0, 255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        const Decoded decoded = decodePicture(c.gif.data(), c.gif.size());
        ASSERT_TRUE(decoded.ok()) << decoded.reason;
        EXPECT_EQ(lettersOf(decoded.picture.rgba.data(), 2), "WR");
        const PictureInfo info = pictureInfo(decoded.picture);
        EXPECT_EQ(info.layout, PixelLayout::rgba8);
        EXPECT_EQ(info.palette, c.palette);
    }
}

TEST(GifFrames, TheEndIsFinalAndNoFailure) {
    const Bytes gif = gifOf(2, {{4, 3, 2, 5}, {4, 1, 0, 5}});
    std::string reason;
    const std::unique_ptr<Frames> frames = openGifFrames(gif.data(), gif.size(), reason);
    ASSERT_TRUE(frames) << reason;
    EXPECT_EQ(frames->width(), 2u);
    EXPECT_EQ(frames->height(), 1u);
    std::vector<std::string> shown;
    while (frames->next()) shown.push_back(lettersOf(frames->pixels(), 2) + " " + std::to_string(frames->delayMs()));
    EXPECT_EQ(shown, (std::vector<std::string>{"WB 100", "GR 100"}));
    EXPECT_EQ(frames->failure(), "");
    EXPECT_FALSE(frames->next());
    EXPECT_EQ(frames->failure(), "");
    EXPECT_FALSE(frames->loops().stored);
}

TEST(GifFrames, OnlyGifAndWebpHoldFrames) {
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::string reason;
    EXPECT_FALSE(openFrames(png.data(), png.size(), reason));
    EXPECT_EQ(reason, "it is no GIF or WebP: it starts with neither of their signatures");
}

}  // namespace
}  // namespace bmp565
