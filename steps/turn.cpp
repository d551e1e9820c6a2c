#include "steps/turn.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace bmp565 {
namespace {

// A band of turned rows takes about this much memory, and from 8 to 64
// rows: 64 pixels of each source row are read at once, a cache line or more.
constexpr std::size_t kBandBytes = 1024 * 1024;
constexpr std::uint64_t kLeastBandRows = 8, kMostBandRows = 64;

// The eight bytes of v in the other order; compilers make this one
// instruction.
std::uint64_t swappedBytes(std::uint64_t v) {
    v = (v & 0x00FF00FF00FF00FFu) << 8 | (v >> 8 & 0x00FF00FF00FF00FFu);
    v = (v & 0x0000FFFF0000FFFFu) << 16 | (v >> 16 & 0x0000FFFF0000FFFFu);
    return v << 32 | v >> 32;
}

// Eight bytes from `in` into `out` in the other order.
void reverseEight(const std::uint8_t* in, std::uint8_t* out) {
    std::uint64_t v;
    std::memcpy(&v, in, 8);
    v = swappedBytes(v);
    std::memcpy(out, &v, 8);
}

// The `count` bytes of `in` in the other order, into `out`, 32 at a time.
void reverseBytes(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
    std::size_t i = 0;
    for (const std::uint8_t* end = in + count; i + 32 <= count; i += 32, end -= 32) {
        reverseEight(end - 8, out + i);
        reverseEight(end - 16, out + i + 8);
        reverseEight(end - 24, out + i + 16);
        reverseEight(end - 32, out + i + 24);
    }
    for (; i < count; ++i) out[i] = in[count - 1 - i];
}

template <typename Unit>
void reverseUnits(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
    for (std::size_t i = 0; i < count; ++i) {
        Unit unit;
        std::memcpy(&unit, in + sizeof(Unit) * (count - 1 - i), sizeof(Unit));
        std::memcpy(out + sizeof(Unit) * i, &unit, sizeof(Unit));
    }
}

// The `width` pixels of `bytes` bytes each of `in` in the other order, into
// `out`. Pixels of three bytes have their bytes reversed with them.
void reversePixels(const std::uint8_t* in, std::uint32_t width, unsigned bytes, std::uint8_t* out) {
    switch (bytes) {
    case 2: reverseUnits<std::uint16_t>(in, width, out); break;
    case 4: reverseUnits<std::uint32_t>(in, width, out); break;
    default: reverseBytes(in, std::size_t{bytes} * width, out); break;
    }
}

PixelLayout reversedLayout(PixelLayout layout) {
    if (layout == PixelLayout::bgr8) return PixelLayout::rgb8;
    return layout == PixelLayout::rgb8 ? PixelLayout::bgr8 : layout;
}

// A turn across moves each pixel on its own: a bitmap's three bytes go as
// four, the fourth the next pixel's blue or nothing.
PixelLayout acrossLayout(PixelLayout layout) {
    return layout == PixelLayout::bgr8 ? PixelLayout::bgrx8 : layout;
}

// Rows of pixels held.
class HeldRows : public RowSource {
public:
    explicit HeldRows(const HeldPixels& pixels) : pixels_(pixels) {}
    const std::uint8_t* row(std::uint64_t y) override {
        return pixels_.top + static_cast<std::ptrdiff_t>(y) * pixels_.stride;
    }

private:
    HeldPixels pixels_;
};

// A turn that keeps rows rows: each from the source's row at its place,
// reversed where left and right swap.
class ReversedRows : public RowSource {
public:
    ReversedRows(RowSource& rows, const PictureInfo& info, Turn turn)
        : rows_(rows), width_(info.width), height_(info.height), bytes_(bytesPerPixel(info.layout)), turn_(turn),
          row_(turn.mirrorX ? std::size_t{bytes_} * width_ : 0) {}

    const std::uint8_t* row(std::uint64_t y) override {
        const std::uint8_t* from = rows_.row(turn_.mirrorY ? height_ - 1 - y : y);
        if (!from || !turn_.mirrorX) return from;
        reversePixels(from, width_, bytes_, row_.data());
        return row_.data();
    }

private:
    RowSource& rows_;
    std::uint32_t width_;
    std::uint64_t height_;
    unsigned bytes_;
    Turn turn_;
    std::vector<std::uint8_t> row_;
};

// The same, from pixels held.
class ReversedHeldRows : public RowSource {
public:
    ReversedHeldRows(const HeldPixels& pixels, const PictureInfo& info, Turn turn)
        : held_(pixels), reversed_(held_, info, turn) {}
    const std::uint8_t* row(std::uint64_t y) override { return reversed_.row(y); }

private:
    HeldRows held_;
    ReversedRows reversed_;
};

// One pixel moved as `To` bytes: three bytes go as four where the pixel is
// not the last of its row, the fourth read from the next pixel.
template <unsigned To>
void movePixel(const std::uint8_t* from, std::uint8_t* to) {
    std::uint8_t pixel[To];
    std::memcpy(pixel, from, To);
    std::memcpy(to, pixel, To);
}

// Four pixels of four source rows (`from`, the first of the first row, the
// others `Direction` pixels apart) into four band rows (`to`, the first of
// the first): each source row's pixels go down a column of the band.
template <unsigned From, unsigned To, int Direction>
void turnTile(const std::uint8_t* from, std::ptrdiff_t stride, std::uint8_t* to, std::size_t rowBytes) {
    const std::uint8_t* const rows[4] = {from, from + stride, from + 2 * stride, from + 3 * stride};
    std::uint8_t* const bandRows[4] = {to, to + rowBytes, to + 2 * rowBytes, to + 3 * rowBytes};
    for (int k = 0; k < 4; ++k) {
        for (int r = 0; r < 4; ++r) movePixel<To>(rows[r] + Direction * k * static_cast<int>(From), bandRows[k] + r * To);
    }
}

// `count` rows of a band, each of `height` pixels of `To` bytes, from the
// columns of a source of `height` rows `stride` bytes apart: band row j is
// the column whose top pixel is at `column0` + Direction * j pixels. The
// source is read four rows at a time, from the top row down, each four
// pixels of them going into four rows of the band, so that the source is
// read in its order and the band, at most 64 rows of a row of pixels,
// stays in the cache.
template <unsigned From, unsigned To, int Direction>
void turnColumns(const std::uint8_t* column0, std::ptrdiff_t stride, std::uint64_t height, std::uint64_t count,
                 std::uint8_t* band) {
    const std::size_t rowBytes = std::size_t{To} * height;
    const std::ptrdiff_t pixelStep = Direction * static_cast<std::ptrdiff_t>(From);
    const std::uint64_t grouped = count / 4 * 4;
    std::uint64_t x = 0;
    for (; x + 4 <= height; x += 4) {
        const std::uint8_t* from = column0 + static_cast<std::ptrdiff_t>(x) * stride;
        std::uint8_t* to = band + x * To;
        for (std::uint64_t j = 0; j < grouped; j += 4) {
            turnTile<From, To, Direction>(from + static_cast<std::ptrdiff_t>(j) * pixelStep, stride,
                                          to + j * rowBytes, rowBytes);
        }
    }
    // The source rows below the last four, and the band rows after the last four.
    for (std::uint64_t j = 0; j < count; ++j) {
        const std::uint8_t* from = column0 + static_cast<std::ptrdiff_t>(j) * pixelStep;
        std::uint8_t* to = band + j * rowBytes;
        for (std::uint64_t y = j < grouped ? x : 0; y < height; ++y) {
            movePixel<To>(from + static_cast<std::ptrdiff_t>(y) * stride, to + y * To);
        }
    }
}

// Rows `first` to `first + count - 1` of the picture of `width` x `height`
// pixels held in `pixels`, turned across, into `band` (rows of `height`
// pixels of `To` bytes). Each turned row is a column of the source, read
// from the bottom up where left and right are mirrored, and the columns go
// from right to left where top and bottom are.
template <unsigned From, unsigned To>
void turnBand(const HeldPixels& pixels, std::uint32_t width, std::uint64_t height, Turn turn, std::uint64_t first,
              std::uint64_t count, std::uint8_t* band) {
    const std::uint8_t* top = pixels.top;
    std::ptrdiff_t stride = pixels.stride;
    if (turn.mirrorX) {
        top += static_cast<std::ptrdiff_t>(height - 1) * stride;
        stride = -stride;
    }
    const std::size_t rowBytes = std::size_t{To} * height;
    std::uint64_t column = turn.mirrorY ? width - 1 - first : first;
    // A pixel widened from three bytes to four is read as four but in the
    // source's last column, whose band row is made apart.
    if (From < To && (turn.mirrorY ? first == 0 : first + count == width)) {
        std::uint8_t* to = band + (turn.mirrorY ? 0 : (count - 1) * rowBytes);
        const std::uint8_t* from = top + std::size_t{From} * (width - 1);
        for (std::uint64_t x = 0; x < height; ++x, from += stride, to += To) std::memcpy(to, from, From);
        if (turn.mirrorY) {
            band += rowBytes;
            --column;
        }
        --count;
    }
    const std::uint8_t* column0 = top + column * From;
    if (turn.mirrorY) {
        turnColumns<From, To, -1>(column0, stride, height, count, band);
    } else {
        turnColumns<From, To, 1>(column0, stride, height, count, band);
    }
}

using BandTurner = void (*)(const HeldPixels&, std::uint32_t, std::uint64_t, Turn, std::uint64_t, std::uint64_t,
                            std::uint8_t*);

BandTurner bandTurnerFor(PixelLayout layout) {
    switch (bytesPerPixel(layout)) {
    case 2: return turnBand<2, 2>;
    case 4: return turnBand<4, 4>;
    default: break;
    }
    return acrossLayout(layout) == PixelLayout::bgrx8 ? turnBand<3, 4> : turnBand<3, 3>;
}

// A turn across: the rows a band at a time, a band made whenever a row
// outside the one at hand is asked for.
class AcrossRows : public RowSource {
public:
    AcrossRows(const HeldPixels& pixels, const PictureInfo& info, Turn turn)
        : pixels_(pixels), width_(info.width), height_(info.height), turn_(turn),
          rowBytes_(std::size_t{bytesPerPixel(acrossLayout(info.layout))} * info.height),
          bandRows_(std::min<std::uint64_t>(
              info.width, std::clamp<std::uint64_t>(kBandBytes / std::max<std::size_t>(rowBytes_, 1), kLeastBandRows,
                                                    kMostBandRows))),
          turnBand_(bandTurnerFor(info.layout)), band_(static_cast<std::size_t>(bandRows_) * rowBytes_) {}

    const std::uint8_t* row(std::uint64_t y) override {
        const std::uint64_t first = y / bandRows_ * bandRows_;
        if (first != first_) {
            turnBand_(pixels_, width_, height_, turn_, first, std::min(bandRows_, width_ - first), band_.data());
            first_ = first;
        }
        return band_.data() + (y - first) * rowBytes_;
    }

private:
    HeldPixels pixels_;
    std::uint64_t width_;
    std::uint64_t height_;
    Turn turn_;
    std::size_t rowBytes_;
    std::uint64_t bandRows_;
    BandTurner turnBand_;
    std::vector<std::uint8_t> band_;
    std::uint64_t first_ = ~std::uint64_t{0};  // the band held: none yet
};

std::uint8_t* pixelAt(Picture& picture, std::uint64_t x, std::uint64_t y) {
    return &picture.rgba[4 * (y * picture.width + x)];
}

// Reverses `count` pixels of four bytes in place.
void reverseInPlace(std::uint8_t* pixels, std::size_t count) {
    std::uint8_t swapped[4];
    for (std::size_t i = 0, k = count; i + 1 < k; ++i, --k) {
        std::memcpy(swapped, pixels + 4 * i, 4);
        std::memcpy(pixels + 4 * i, pixels + 4 * (k - 1), 4);
        std::memcpy(pixels + 4 * (k - 1), swapped, 4);
    }
}

}  // namespace

Turn turnOf(unsigned degrees, Flip flip) {
    Turn turn;
    turn.across = degrees == 90 || degrees == 270;
    turn.mirrorX = (degrees == 90 || degrees == 180) != (flip == Flip::horizontal);
    turn.mirrorY = (degrees == 180 || degrees == 270) != (flip == Flip::vertical);
    return turn;
}

PictureInfo turnedInfo(const PictureInfo& info, Turn turn) {
    PictureInfo turned = info;
    if (turn.across) {
        turned.width = static_cast<std::uint32_t>(info.height);
        turned.height = info.width;
        std::swap(turned.xPelsPerMeter, turned.yPelsPerMeter);
        turned.layout = acrossLayout(info.layout);
    } else if (turn.mirrorX) {
        turned.layout = reversedLayout(info.layout);
    }
    return turned;
}

std::unique_ptr<RowSource> turnedRows(RowSource& rows, const PictureInfo& info, Turn turn) {
    return std::make_unique<ReversedRows>(rows, info, turn);
}

std::unique_ptr<RowSource> turnedRows(const HeldPixels& pixels, const PictureInfo& info, Turn turn) {
    if (!turn.across) return std::make_unique<ReversedHeldRows>(pixels, info, turn);
    return std::make_unique<AcrossRows>(pixels, info, turn);
}

void rotatePicture(Picture& picture, unsigned degrees) {
    if (degrees == 0) return;
    if (degrees == 180) {
        reverseInPlace(picture.rgba.data(), std::size_t{picture.width} * picture.height);
        return;
    }
    const Turn turn = turnOf(degrees, Flip::none);
    Picture turned;
    std::string reason;
    if (!allocatePicture(turned, picture.height, picture.width, reason)) throw std::bad_alloc();
    turned.xPelsPerMeter = picture.yPelsPerMeter;
    turned.yPelsPerMeter = picture.xPelsPerMeter;
    turned.palette = picture.palette;
    const std::size_t rowBytes = 4 * std::size_t{turned.width};
    for (std::uint64_t first = 0; first < turned.height; first += kMostBandRows) {
        turnBand<4, 4>(heldPixels(picture), picture.width, picture.height, turn, first,
                       std::min<std::uint64_t>(kMostBandRows, turned.height - first),
                       turned.rgba.data() + first * rowBytes);
    }
    picture = std::move(turned);
}

void flipPicture(Picture& picture, Flip flip) {
    const std::uint32_t w = picture.width, h = picture.height;
    if (flip == Flip::horizontal) {
        for (std::uint32_t y = 0; y < h; ++y) reverseInPlace(pixelAt(picture, 0, y), w);
    } else if (flip == Flip::vertical) {
        for (std::uint32_t y = 0; y < h / 2; ++y) {
            std::swap_ranges(pixelAt(picture, 0, y), pixelAt(picture, 0, y) + 4 * std::size_t{w},
                             pixelAt(picture, 0, h - 1 - y));
        }
    }
}

}  // namespace bmp565
