/*
 * Spreads colour from the pixels with alpha above 0 into those with alpha 0, one ring of
 * neighbours a pass. bleedAlpha searches the whole picture for the first pass; after that
 * waitingNext finds each pass from the one before. The state vector, one byte a pixel, ties the
 * steps together: fillFrom takes colour from filled pixels only, and a filled pixel is not visited
 * for filling again.
 */
#include "steps/steps.h"

#include <cstdint>
#include <vector>

namespace bmp565 {
namespace {

enum State : std::uint8_t { empty, waiting, filled };

// The 8 neighbours of each pixel, those inside the picture.
class Neighbours {
public:
    explicit Neighbours(const Picture& picture) : width_(picture.width), height_(picture.height) {}

    template <typename Visit>
    void each(std::uint32_t index, Visit visit) const {
        const std::uint32_t x = index % width_, y = index / width_;
        for (int dy = -1; dy <= 1; ++dy) {
            if ((dy < 0 && y == 0) || (dy > 0 && y + 1 == height_)) continue;
            for (int dx = -1; dx <= 1; ++dx) {
                if ((dx == 0 && dy == 0) || (dx < 0 && x == 0) || (dx > 0 && x + 1 == width_)) continue;
                // Worked out in signed 64 bits, as the step may be negative: from index 5 in a
                // width of 3, up and left is 5 - 3 - 1 = 1.
                visit(static_cast<std::uint32_t>(static_cast<std::int64_t>(index) + dy * std::int64_t{width_} + dx));
            }
        }
    }

private:
    std::uint32_t width_, height_;
};

std::uint8_t* pixelAt(Picture& picture, std::uint32_t index) { return &picture.rgba[4 * std::size_t{index}]; }

// The pixel takes the mean colour of its filled neighbours, each channel
// rounded to the nearest whole number (a half up).
void fillFrom(Picture& picture, const Neighbours& neighbours, const std::vector<std::uint8_t>& state,
              std::uint32_t index) {
    unsigned sums[3] = {0, 0, 0}, count = 0;
    neighbours.each(index, [&](std::uint32_t n) {
        if (state[n] != filled) return;
        const std::uint8_t* neighbour = pixelAt(picture, n);
        for (unsigned c = 0; c < 3; ++c) sums[c] += neighbour[c];
        ++count;
    });
    std::uint8_t* pixel = pixelAt(picture, index);
    // The count is at least 1, as each pixel of a pass has a filled neighbour, so nothing is
    // divided by zero. A sum of 5 over 2 neighbours gives (10 + 2) / 4 = 3.
    for (unsigned c = 0; c < 3; ++c) pixel[c] = static_cast<std::uint8_t>((2 * sums[c] + count) / (2 * count));
}

// Into `next`, the pixels next to those of `pixels` that are neither
// waiting nor filled, marked waiting.
void waitingNext(const Neighbours& neighbours, std::vector<std::uint8_t>& state, const std::vector<std::uint32_t>& pixels,
                 std::vector<std::uint32_t>& next) {
    next.clear();
    for (const std::uint32_t index : pixels) {
        neighbours.each(index, [&](std::uint32_t n) {
            if (state[n] != empty) return;
            // Marked on discovery, so a pixel that borders two of the pass enters the list once.
            state[n] = waiting;
            next.push_back(n);
        });
    }
}

}  // namespace

void bleedAlpha(Picture& picture) {
    const std::size_t pixels = std::size_t{picture.width} * picture.height;
    std::vector<std::uint8_t> state(pixels, empty);
    for (std::size_t i = 0; i < pixels; ++i) {
        if (picture.rgba[4 * i + 3] != 0) state[i] = filled;
    }
    const Neighbours neighbours(picture);
    std::vector<std::uint32_t> pass, next;
    for (std::uint32_t i = 0; i < pixels; ++i) {
        if (state[i] != empty) continue;
        bool nextToFilled = false;
        neighbours.each(i, [&](std::uint32_t n) { nextToFilled = nextToFilled || state[n] == filled; });
        if (nextToFilled) pass.push_back(i);
    }
    for (const std::uint32_t index : pass) state[index] = waiting;
    while (!pass.empty()) {
        // All colours are taken before any state changes: marking pixels filled along the way
        // would let a pass feed on itself and make the result depend on its order.
        for (const std::uint32_t index : pass) fillFrom(picture, neighbours, state, index);
        for (const std::uint32_t index : pass) state[index] = filled;
        waitingNext(neighbours, state, pass, next);
        pass.swap(next);
    }
}

}  // namespace bmp565
