// GIF through giflib's record API (decode/gif.h says what is composed and
// what is refused). giflib reads the file from memory through readInput;
// the frames keep giflib's handle, the canvas, the canvas saved for a frame
// disposed of as "previous", and one line of indices.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "bitmap/bitmap.h"
#include "decode/gif.h"

namespace bmp565 {
namespace {

// The file as giflib reads it. A read past the end gives what is left,
// which giflib takes as an error; `ranOut` then says that the file is cut
// short, whatever error giflib reports.
struct MemoryInput {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    std::size_t offset = 0;
    bool ranOut = false;
};

int readInput(GifFileType* gif, GifByteType* into, int count) {
    MemoryInput& input = *static_cast<MemoryInput*>(gif->UserData);
    const std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
    const std::size_t given = std::min(wanted, input.size - input.offset);
    if (given != 0) std::memcpy(into, input.bytes + input.offset, given);
    input.offset += given;
    input.ranOut = input.ranOut || given < wanted;
    return static_cast<int>(given);
}

struct GifClose {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifClose>;

// What the graphic control block before a frame says of it.
enum class Disposal { keep, clear, restore };

struct FrameControl {
    Disposal disposal = Disposal::keep;
    int transparent = -1;  // the transparent index; -1 for none
    unsigned hundredths = 0;
};

Disposal disposalOf(unsigned method) {
    if (method == 2) return Disposal::clear;
    if (method == 3 || method == 4) return Disposal::restore;
    return Disposal::keep;
}

// Browsers show a delay of 0 or 1 hundredths for 100 ms.
std::uint32_t delayOf(unsigned hundredths) { return hundredths <= 1 ? 100 : 10 * hundredths; }

struct Rectangle {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

void clearRectangle(Picture& canvas, const Rectangle& r) {
    for (std::uint32_t y = r.y; y < r.y + r.height; ++y) {
        std::memset(canvas.rgba.data() + 4 * (std::size_t{y} * canvas.width + r.x), 0, 4 * std::size_t{r.width});
    }
}

void copyRectangle(const Picture& from, Picture& to, const Rectangle& r) {
    for (std::uint32_t y = r.y; y < r.y + r.height; ++y) {
        const std::size_t at = 4 * (std::size_t{y} * from.width + r.x);
        std::memcpy(to.rgba.data() + at, from.rgba.data() + at, 4 * std::size_t{r.width});
    }
}

// A colour table as a picture keeps its palette: four bytes a colour (red,
// green, blue, alpha), in its order, the transparent index's alpha 0.
std::vector<std::uint8_t> paletteOf(const ColorMapObject& table, int transparent) {
    std::vector<std::uint8_t> palette;
    const int count = std::min(table.ColorCount, 256);
    for (int i = 0; i < count; ++i) {
        const GifColorType& c = table.Colors[i];
        const std::uint8_t alpha = i == transparent ? 0 : 255;
        palette.insert(palette.end(), {c.Red, c.Green, c.Blue, alpha});
    }
    return palette;
}

// A frame's colours by index, four bytes each; alpha 0 marks an index that
// leaves the pixel below: the transparent one and those past the table.
using Colours = std::array<std::uint8_t, 4 * 256>;

Colours coloursOf(const std::vector<std::uint8_t>& palette) {
    Colours colours{};
    std::copy(palette.begin(), palette.end(), colours.begin());
    return colours;
}

void drawLine(const GifPixelType* line, std::uint32_t width, const Colours& colours, std::uint8_t* into) {
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t* colour = &colours[4 * std::size_t{line[x]}];
        if (colour[3] != 0) std::memcpy(into + 4 * std::size_t{x}, colour, 4);
    }
}

// The rows of an interlaced frame in the order they are stored: every 8th
// from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
class InterlacedRows {
public:
    explicit InterlacedRows(std::uint32_t height) : height_(height) {}
    std::uint32_t next() {
        const std::uint32_t row = row_;
        row_ += kStep[pass_];
        while (pass_ < 3 && row_ >= height_) row_ = kStart[++pass_];
        return row;
    }

private:
    static constexpr std::uint32_t kStart[4] = {0, 4, 2, 1};
    static constexpr std::uint32_t kStep[4] = {8, 8, 4, 2};
    std::uint32_t height_;
    std::uint32_t row_ = 0;
    unsigned pass_ = 0;
};

// The bits of a frame's LZW codes, low bit first, across its sub-blocks.
class CodeReader {
public:
    CodeReader(const std::uint8_t* bytes, std::size_t size, std::size_t at) : bytes_(bytes), size_(size), at_(at) {}
    // False where the sub-blocks end first (`cut` where the file does).
    bool read(unsigned width, unsigned& code) {
        while (count_ < width) {
            if (!nextByte()) return false;
        }
        code = bits_ & ((1u << width) - 1);
        bits_ >>= width;
        count_ -= width;
        return true;
    }
    bool cut() const { return cut_; }

private:
    bool nextByte() {
        while (left_ == 0) {
            if (at_ >= size_) return !(cut_ = true);
            left_ = bytes_[at_++];
            if (left_ == 0) return false;
        }
        if (at_ >= size_) return !(cut_ = true);
        bits_ |= std::uint32_t{bytes_[at_++]} << count_;
        count_ += 8;
        --left_;
        return true;
    }
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t at_;
    std::size_t left_ = 0;
    std::uint32_t bits_ = 0;
    unsigned count_ = 0;
    bool cut_ = false;
};

enum class CodesCheck { whole, pastTable, endEarly, cut };

// Whether the LZW codes at `at` (after the code size byte, at most 8) give
// `pixels` pixels. giflib takes a code past its table, but for the first
// after a clear code, as a few pixels of garbage: the codes are followed
// here first, widening as giflib widens them, up to the frame's last pixel
// (giflib reads no further).
CodesCheck checkCodes(const std::uint8_t* bytes, std::size_t size, std::size_t at, unsigned codeSize,
                      std::uint64_t pixels) {
    constexpr unsigned kCodes = 4096;
    const unsigned clear = 1u << codeSize;
    const unsigned end = clear + 1;
    std::array<std::uint16_t, kCodes> length{};  // pixels of each code defined
    std::fill(length.begin(), length.begin() + clear, 1);
    CodeReader reader(bytes, size, at);
    unsigned width = 0, running = 0, widest = 0, next = 0;
    int last = -1;
    const auto restart = [&] {
        width = codeSize + 1;
        widest = 1u << width;
        running = end + 1;
        next = clear + 2;
        last = -1;
    };
    restart();
    for (std::uint64_t done = 0; done < pixels;) {
        unsigned code = 0;
        if (!reader.read(width, code)) return reader.cut() ? CodesCheck::cut : CodesCheck::endEarly;
        if (running < kCodes + 1 && ++running > widest && width < 12) {
            widest <<= 1;
            ++width;
        }
        if (code == clear) {
            restart();
            continue;
        }
        if (code == end) return CodesCheck::endEarly;
        if (last < 0) {
            if (code > clear) return CodesCheck::pastTable;
            done += 1;
        } else {
            if (code > next) return CodesCheck::pastTable;
            const unsigned grown = length[static_cast<unsigned>(last)] + 1u;
            done += code == next ? grown : length[code];
            if (next < kCodes) length[next++] = static_cast<std::uint16_t>(grown);
        }
        last = static_cast<int>(code);
    }
    return CodesCheck::whole;
}

class GifFrames final : public Frames {
public:
    GifFrames(GifHandle gif, std::unique_ptr<MemoryInput> input, Picture canvas)
        : Frames(canvas.width, canvas.height), input_(std::move(input)), gif_(std::move(gif)),
          canvas_(std::move(canvas)), line_(canvas_.width) {}

    bool next() override {
        if (ended_) return false;
        dispose();
        FrameControl control;
        for (;;) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif_.get(), &type) == GIF_ERROR) return failed();
            if (type == IMAGE_DESC_RECORD_TYPE) return readFrame(control);
            if (type == TERMINATE_RECORD_TYPE) {
                ended_ = true;
                return frames_ == 0 ? fail("it holds no frame") : false;
            }
            if (!readExtension(control)) return false;
        }
    }

    const std::uint8_t* pixels() const override { return canvas_.rgba.data(); }

    // The canvas, taken from the frames, with the first frame's colour table
    // as its palette.
    Picture takeCanvas() {
        canvas_.palette = std::move(firstPalette_);
        return std::move(canvas_);
    }

private:
    // Where the file is, for a reason: "inside frame 3", "after frame 3".
    std::string place() const {
        if (inFrame_) return "inside frame " + std::to_string(frames_ + 1);
        if (frames_ == 0) return "before its first frame";
        return "after frame " + std::to_string(frames_) + ", before its trailer";
    }

    std::string frameName() const { return "frame " + std::to_string(frames_ + 1); }

    // The reason of giflib's last error, in words.
    bool failed() {
        ended_ = true;
        if (input_->ranOut) return fail("it is cut short: it ends " + place());
        switch (gif_->Error) {
        case D_GIF_ERR_NOT_ENOUGH_MEM: return fail("memory exhausted");
        case D_GIF_ERR_WRONG_RECORD:
            return fail("it holds a block of no known kind " + place() + ", where a frame, an extension or its "
                        "trailer should be");
        case D_GIF_ERR_READ_FAILED: return fail(frameName() + "'s LZW code size is more than 8 bits");
        default: return fail(frameName() + "'s compressed pixels are damaged");
        }
    }

    bool readExtension(FrameControl& control) {
        int kind = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif_.get(), &kind, &block) == GIF_ERROR) return failed();
        const bool application = kind == APPLICATION_EXT_FUNC_CODE && block && block[0] == 11 &&
                                 (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 ||
                                  std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0);
        if (kind == GRAPHICS_EXT_FUNC_CODE && block) {
            if (block[0] < 4) {
                ended_ = true;
                return fail("the graphic control block before " + frameName() + " holds " + std::to_string(block[0]) +
                            " bytes, not 4");
            }
            control.disposal = disposalOf((block[1] >> 2) & 7u);
            control.hundredths = readLe16(block + 2);
            control.transparent = (block[1] & 1u) ? block[4] : -1;
        }
        while (block) {
            if (DGifGetExtensionNext(gif_.get(), &block) == GIF_ERROR) return failed();
            // The loop sub-block: 1, then the count (the first such block counts).
            if (application && block && block[0] >= 3 && (block[1] & 7u) == 1 && !loops_.stored) {
                loops_ = {true, readLe16(block + 2)};
            }
        }
        return true;
    }

    bool readFrame(const FrameControl& control) {
        inFrame_ = true;
        if (DGifGetImageHeader(gif_.get()) == GIF_ERROR) return failed();
        const GifImageDesc& image = gif_->Image;
        const Rectangle area{static_cast<std::uint32_t>(image.Left), static_cast<std::uint32_t>(image.Top),
                             static_cast<std::uint32_t>(image.Width), static_cast<std::uint32_t>(image.Height)};
        std::string refusal = frameRefusal(area);
        const ColorMapObject* table = image.ColorMap ? image.ColorMap : gif_->SColorMap;
        if (refusal.empty() && !table) refusal = frameName() + " has no colour table, neither its own nor a global one";
        if (refusal.empty()) refusal = codesRefusal(std::uint64_t{area.width} * area.height);
        if (!refusal.empty()) {
            ended_ = true;
            return fail(refusal);
        }
        if (control.disposal == Disposal::restore && frames_ > 0 && !save(area)) return false;
        std::vector<std::uint8_t> palette = paletteOf(*table, control.transparent);
        const Colours colours = coloursOf(palette);
        if (frames_ == 0) firstPalette_ = std::move(palette);
        InterlacedRows interlaced(area.height);
        for (std::uint32_t i = 0; i < area.height; ++i) {
            if (DGifGetLine(gif_.get(), line_.data(), static_cast<int>(area.width)) == GIF_ERROR) return failed();
            const std::uint32_t row = image.Interlace ? interlaced.next() : i;
            drawLine(line_.data(), area.width, colours,
                     canvas_.rgba.data() + 4 * ((std::size_t{area.y} + row) * canvas_.width + area.x));
        }
        inFrame_ = false;
        ++frames_;
        disposal_ = control.disposal;
        area_ = area;
        delayMs_ = delayOf(control.hundredths);
        return true;
    }

    // Why the frame in `area` is refused before its pixels are read.
    std::string frameRefusal(const Rectangle& area) const {
        if (area.width == 0 || area.height == 0) return frameName() + " has no pixels: its width or height is 0";
        if (std::uint64_t{area.x} + area.width > width() || std::uint64_t{area.y} + area.height > height()) {
            return frameName() + " lies outside the screen: its " + std::to_string(area.width) + " x " +
                   std::to_string(area.height) + " pixels at (" + std::to_string(area.x) + ", " +
                   std::to_string(area.y) + ") pass the " + std::to_string(width()) + " x " +
                   std::to_string(height()) + " screen";
        }
        const std::uint64_t screen = std::uint64_t{width()} * height();
        if (screen * (frames_ + 1) > kAnimationLimit) {
            return "its frames hold more than the 268435456 (2^28) pixels that an animation may: " + frameName() +
                   " of " + std::to_string(width()) + " x " + std::to_string(height()) + " passes them";
        }
        return {};
    }

    std::string codesRefusal(std::uint64_t pixels) const {
        const std::size_t at = input_->offset;
        switch (checkCodes(input_->bytes, input_->size, at, input_->bytes[at - 1], pixels)) {
        case CodesCheck::whole: return {};
        case CodesCheck::pastTable:
            return frameName() + " holds an LZW code past the table of codes: its compressed pixels are damaged";
        case CodesCheck::endEarly: return frameName() + "'s compressed pixels end before its last pixel";
        case CodesCheck::cut: break;
        }
        return "it is cut short: it ends " + place();
    }

    // Keeps the pixels under `area` for "previous" disposal.
    bool save(const Rectangle& area) {
        if (saved_.rgba.empty()) {
            std::string reason;
            if (!allocatePicture(saved_, width(), height(), reason)) {
                ended_ = true;
                return fail(reason);
            }
        }
        copyRectangle(canvas_, saved_, area);
        return true;
    }

    // Disposes of the frame shown last. The first frame's "previous" is the
    // transparent screen before it.
    void dispose() {
        if (disposal_ == Disposal::clear || (disposal_ == Disposal::restore && frames_ == 1)) {
            clearRectangle(canvas_, area_);
        } else if (disposal_ == Disposal::restore) {
            copyRectangle(saved_, canvas_, area_);
        }
        disposal_ = Disposal::keep;
    }

    std::unique_ptr<MemoryInput> input_;  // giflib reads it through gif_
    GifHandle gif_;
    Picture canvas_;
    Picture saved_;
    std::vector<GifPixelType> line_;
    std::vector<std::uint8_t> firstPalette_;
    std::uint32_t frames_ = 0;
    bool inFrame_ = false;
    bool ended_ = false;
    Disposal disposal_ = Disposal::keep;
    Rectangle area_;
};

std::unique_ptr<GifFrames> openGif(const std::uint8_t* bytes, std::size_t size, std::string& reason) {
    auto input = std::make_unique<MemoryInput>();
    input->bytes = bytes;
    input->size = size;
    int error = 0;
    GifHandle gif(DGifOpen(input.get(), readInput, &error));
    if (!gif) {
        if (input->ranOut) {
            reason = "it is cut short: it ends inside its header";
        } else if (error == D_GIF_ERR_NOT_GIF_FILE) {
            reason = "it is no GIF: it does not start with GIF";
        } else {
            reason = "memory exhausted";
        }
        return nullptr;
    }
    if (gif->SWidth <= 0 || gif->SHeight <= 0) {
        reason = "its screen has a width or height of 0";
        return nullptr;
    }
    const auto width = static_cast<std::uint32_t>(gif->SWidth);
    const auto height = static_cast<std::uint32_t>(gif->SHeight);
    reason = pictureSizeRefusal(width, height);
    Picture canvas;
    if (!reason.empty() || !allocatePicture(canvas, width, height, reason)) return nullptr;
    return std::make_unique<GifFrames>(std::move(gif), std::move(input), std::move(canvas));
}

}  // namespace

std::unique_ptr<Frames> openGifFrames(const std::uint8_t* bytes, std::size_t size, std::string& reason) {
    return openGif(bytes, size, reason);
}

namespace {

// Whether the first frame holds alpha: its colour table names a transparent
// index, or it leaves pixels of the screen transparent (outside the frame,
// or of indices past the table). Otherwise the GIF is opaque.
bool holdsAlpha(const Picture& first) {
    for (std::size_t i = 3; i < first.palette.size(); i += 4) {
        if (first.palette[i] != 255) return true;
    }
    for (std::size_t i = 3; i < first.rgba.size(); i += 4) {
        if (first.rgba[i] != 255) return true;
    }
    return false;
}

}  // namespace

Decoded decodeGif(const std::uint8_t* bytes, std::size_t size) {
    std::string reason;
    const std::unique_ptr<GifFrames> frames = openGif(bytes, size, reason);
    if (!frames) return Decoded::refused(reason);
    if (!frames->next()) return Decoded::refused(frames->failure());
    Decoded decoded;
    decoded.picture = frames->takeCanvas();
    decoded.picture.opaque = !holdsAlpha(decoded.picture);
    return decoded;
}

}  // namespace bmp565
