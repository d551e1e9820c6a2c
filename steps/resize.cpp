#include "steps/resize.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "bitmap/headers.h"

// The one translation unit that holds stb's resizer, its functions static to
// it. Its folder is a system one for the compiler (cmake/stb_resize.cmake),
// which keeps the warnings about stb's own code out of this build's.
//
// stb's own checks are off in every build, as they are in a release build:
// one of them, that a shrinking filter's weights sum to less than 1.1 before
// they are normalised, fails for the triangle at ratios of about 0.64 to
// 0.86, where the sum is up to 1.125 and normalising puts it right
// (github.com/nothings/stb/issues/1449). The sizes and parameters that stb
// would check are checked here first.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#define STBIR_ASSERT(condition) ((void)0)
#include <stb_image_resize.h>

namespace bmp565 {
namespace {

constexpr std::uint64_t kFloatBytes = 4, kChannels = 4;
// Bands of the result made side by side, and threads that make them, at most.
constexpr std::uint64_t kResizeBands = 16, kResizeThreads = 8;

std::string sizeInWords(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

std::uint64_t ceilingOf(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// What stb holds for one axis going from `from` to `to` pixels, at most,
// taking every filter as wide as the widest (radius 2): the number of
// source pixels that one pixel of the result spans, and the bytes of the
// weights (a pair of ints and four floats for each pixel, of the result
// where the axis grows, of the source and its margins where it shrinks).
struct AxisCost {
    std::uint64_t span;
    std::uint64_t margin;
    std::uint64_t weightBytes;
};

AxisCost axisCost(std::uint64_t from, std::uint64_t to) {
    AxisCost cost;
    const bool grows = to > from;
    // One more than the exact ceiling, for stb's own rounding in float.
    cost.span = grows ? 4 : ceilingOf(4 * from, to) + 1;
    cost.margin = cost.span / 2;
    const std::uint64_t weighted = grows ? to : from + 2 * cost.margin;
    cost.weightBytes = weighted * (2 * 4 + 4 * kFloatBytes);
    return cost;
}

// stb's one allocation, from its own sums: the weights of both axes, a
// source row with its margins, a row of the result, and a ring of rows of
// the result one more than the vertical span.
std::uint64_t workingMemory(std::uint64_t fromWidth, std::uint64_t fromHeight, std::uint64_t width,
                            std::uint64_t height) {
    const AxisCost across = axisCost(fromWidth, width), down = axisCost(fromHeight, height);
    const std::uint64_t resultRow = width * kChannels * kFloatBytes;
    return across.weightBytes + down.weightBytes + (fromWidth + 2 * across.margin) * kChannels * kFloatBytes +
           resultRow + resultRow * (down.span + 1);
}

// An axis that keeps its size takes the triangle, which at a ratio of 1
// weighs each pixel 1 and its neighbours 0.
stbir_filter axisFilter(ResizeFilter filter, std::uint32_t from, std::uint32_t to) {
    if (from == to) return STBIR_FILTER_TRIANGLE;
    switch (filter) {
    case ResizeFilter::automatic: return to > from ? STBIR_FILTER_CATMULLROM : STBIR_FILTER_MITCHELL;
    case ResizeFilter::box: return STBIR_FILTER_BOX;
    case ResizeFilter::triangle: return STBIR_FILTER_TRIANGLE;
    case ResizeFilter::catmullRom: return STBIR_FILTER_CATMULLROM;
    case ResizeFilter::mitchell: return STBIR_FILTER_MITCHELL;
    case ResizeFilter::cubicBSpline: return STBIR_FILTER_CUBICBSPLINE;
    }
    return STBIR_FILTER_DEFAULT;
}

// Where the height shrinks, the result is made in bands of rows, each by a
// call of stb's of its own, side by side. A band's call works out its rows'
// weights from the same floats as one call for the whole picture would
// (the band's place is a whole number of rows, taken off values near it
// exactly), so its pixels are those that one call gives. The bands are fixed
// by the sizes alone, never by the machine: at most kResizeBands, each of at
// least 32 rows of the result and 2^16 pixels of the source, and, where the
// width shrinks too, no more than the source's height over the result's
// width (each call prepares the horizontal weights anew, in time of the two
// widths' product).
unsigned bandCount(std::uint64_t fromWidth, std::uint64_t fromHeight, std::uint64_t width, std::uint64_t height) {
    if (height >= fromHeight) return 1;
    std::uint64_t bands = std::min<std::uint64_t>({kResizeBands, height / 32, fromWidth * fromHeight >> 16});
    if (width < fromWidth) bands = std::min(bands, fromHeight / width);
    return static_cast<unsigned>(std::max<std::uint64_t>(bands, 1));
}

// One resize, band by band.
class Resizer {
public:
    Resizer(const Picture& source, Picture& result, ResizeFilter filter, ResizeSpace space)
        : source_(source),
          result_(result),
          across_(axisFilter(filter, source.width, result.width)),
          down_(axisFilter(filter, source.height, result.height)),
          space_(space == ResizeSpace::linearLight ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR),
          // Weighting by an alpha that is 255 everywhere changes nothing but
          // costs a multiplication a channel: an opaque picture is filtered
          // without it, its alpha channel as a colour one, which stays 255.
          alpha_(countNotOpaque(source) == 0 ? STBIR_ALPHA_CHANNEL_NONE : 3) {}

    // The rows [first, first + rows) of the result: stb's own scales, and
    // the band's place as a shift in rows of the result. False where stb's
    // working memory cannot be had (the sizes and parameters are checked).
    bool band(std::uint32_t first, std::uint32_t rows) const {
        const auto xScale = static_cast<float>(result_.width) / static_cast<float>(source_.width);
        const auto yScale = static_cast<float>(result_.height) / static_cast<float>(source_.height);
        std::uint8_t* out = &result_.rgba[std::size_t{first} * result_.width * kChannels];
        return stbir_resize_subpixel(source_.rgba.data(), static_cast<int>(source_.width),
                                     static_cast<int>(source_.height), 0, out, static_cast<int>(result_.width),
                                     static_cast<int>(rows), 0, STBIR_TYPE_UINT8, static_cast<int>(kChannels), alpha_,
                                     0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, across_, down_, space_, nullptr, xScale,
                                     yScale, 0.0f, static_cast<float>(first)) != 0;
    }

    // Every band, on `threads` threads (this one and the others that can be
    // started). False where a band failed.
    bool allBands(unsigned bands, unsigned threads) const {
        std::atomic<unsigned> next{0};
        std::atomic<bool> failed{false};
        const auto work = [&] {
            for (unsigned b; (b = next++) < bands;) {
                const auto first = static_cast<std::uint32_t>(std::uint64_t{result_.height} * b / bands);
                const auto end = static_cast<std::uint32_t>(std::uint64_t{result_.height} * (b + 1) / bands);
                if (!band(first, end - first)) failed = true;
            }
        };
        std::vector<std::thread> others;
        try {
            for (unsigned t = 1; t < threads; ++t) others.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads do the same bands.
        }
        work();
        for (std::thread& other : others) other.join();
        return !failed;
    }

private:
    const Picture& source_;
    Picture& result_;
    stbir_filter across_, down_;
    stbir_colorspace space_;
    int alpha_;
};

}  // namespace

std::string resizeRefusal(std::uint64_t fromWidth, std::uint64_t fromHeight, std::uint64_t width,
                          std::uint64_t height) {
    if (width == 0 || height == 0) return "a size of " + sizeInWords(width, height) + " holds no pixel";
    const std::string held = pictureSizeRefusal(width, height);
    if (!held.empty()) return "resized, " + held;
    const std::string resizing = "resizing " + sizeInWords(fromWidth, fromHeight) + " to " + sizeInWords(width, height);
    if (fromWidth > kResizeSideLimit || fromHeight > kResizeSideLimit || width > kResizeSideLimit ||
        height > kResizeSideLimit) {
        return resizing + " passes the resizer's limit of " + std::to_string(kResizeSideLimit) + " pixels a side";
    }
    const std::uint64_t memory = workingMemory(fromWidth, fromHeight, width, height);
    if (memory > kResizeMemoryLimit) {
        return resizing + " takes " + std::to_string(ceilingOf(memory, 1u << 20)) +
               " MiB of working memory, more than the resizer's " + std::to_string(kResizeMemoryLimit >> 20) +
               " MiB";
    }
    return {};
}

void resizePicture(Picture& picture, std::uint32_t width, std::uint32_t height, ResizeFilter filter,
                   ResizeSpace space) {
    if (width == picture.width && height == picture.height) return;
    Picture resized;
    std::string reason;
    if (!allocatePicture(resized, width, height, reason)) throw std::bad_alloc();
    resized.xPelsPerMeter = picture.xPelsPerMeter;
    resized.yPelsPerMeter = picture.yPelsPerMeter;
    const Resizer resizer(picture, resized, filter, space);
    const unsigned bands = bandCount(picture.width, picture.height, width, height);
    const std::uint64_t memory = workingMemory(picture.width, picture.height, width, height);
    const unsigned threads = static_cast<unsigned>(
        std::min<std::uint64_t>({bands, std::max(1u, std::thread::hardware_concurrency()), kResizeThreads,
                                 std::max<std::uint64_t>(1, kResizeMemoryLimit / memory)}));
    if (!resizer.allBands(bands, threads)) throw std::bad_alloc();
    picture = std::move(resized);
}

}  // namespace bmp565
