// Cutting a rectangle out of a picture, and cutting a picture into tiles.
#pragma once

#include <cstdint>
#include <string>

#include "picture/picture.h"

namespace bmp565 {

// The pixels from column x and row y (counted from the top left), width
// columns wide and height rows high.
struct PixelRect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Why `rect` is no rectangle of a picture of width x height pixels, in
// words that give both sizes; empty when it is one. A rectangle of no
// pixels, and one that reaches past the right or the bottom edge, are
// refused.
std::string cropRefusal(const PixelRect& rect, std::uint32_t width, std::uint32_t height);

// The pixels of `rect`, which has passed cropRefusal, as a picture of their
// own with the source's resolution and palette (whose colours its pixels
// still are). Throws std::bad_alloc where it cannot
// be had.
Picture croppedPicture(const Picture& picture, const PixelRect& rect);
void cropPicture(Picture& picture, const PixelRect& rect);

// A picture cut into tiles of one size, row by row: tile i is the
// (i mod columns)-th from the left in the (i / columns)-th row of tiles
// from the top.
struct TileGrid {
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;

    std::uint64_t count() const { return std::uint64_t{columns} * rows; }
    PixelRect tile(std::uint64_t i) const;
};

// Why a picture of width x height pixels is not cut into tiles of
// tileWidth x tileHeight, naming both sizes: a tile of no pixels, or a
// picture whose width or height is not a whole number (1 or more) of tiles.
// Empty when it is cut.
std::string tilesRefusal(std::uint32_t width, std::uint32_t height, std::uint32_t tileWidth,
                         std::uint32_t tileHeight);

// The tiles of a picture of width x height pixels, which have passed
// tilesRefusal.
TileGrid tileGrid(std::uint32_t width, std::uint32_t height, std::uint32_t tileWidth, std::uint32_t tileHeight);

}  // namespace bmp565
