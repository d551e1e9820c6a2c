/*
 * Copies a rectangle of pixels into a picture of its own and works out how a picture divides into
 * tiles, each given as such a rectangle. The two refusal functions do the checking: the copying
 * and dividing code relies on them and does not test the sizes again.
 */
#include "steps/crop.h"

#include <cstring>
#include <new>

namespace bmp565 {
namespace {

std::string sizeInWords(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

}  // namespace

std::string cropRefusal(const PixelRect& rect, std::uint32_t width, std::uint32_t height) {
    const std::string what = "a rectangle of " + sizeInWords(rect.width, rect.height);
    if (rect.width == 0 || rect.height == 0) return what + " holds no pixel";
    // Added in 64 bits: x 4294967295 plus width 2 would wrap to 1 in 32 bits and pass.
    const bool right = std::uint64_t{rect.x} + rect.width > width;
    const bool bottom = std::uint64_t{rect.y} + rect.height > height;
    if (!right && !bottom) return {};
    const char* edges = right && bottom ? "right and bottom edges" : right ? "right edge" : "bottom edge";
    return what + " at " + std::to_string(rect.x) + "," + std::to_string(rect.y) + " passes the " + edges +
           " of the picture's " + sizeInWords(width, height);
}

Picture croppedPicture(const Picture& picture, const PixelRect& rect) {
    Picture crop;
    std::string reason;
    if (!allocatePicture(crop, rect.width, rect.height, reason)) throw std::bad_alloc();
    crop.xPelsPerMeter = picture.xPelsPerMeter;
    crop.yPelsPerMeter = picture.yPelsPerMeter;
    crop.palette = picture.palette;
    const std::size_t rowBytes = std::size_t{4} * rect.width;
    for (std::uint32_t y = 0; y < rect.height; ++y) {
        // Row and column become a byte offset at 4 bytes a pixel: with x 2 and y 1 in a picture 10
        // wide, the first row comes from byte 4 * (10 + 2) = 48.
        const std::size_t from = 4 * ((std::size_t{rect.y} + y) * picture.width + rect.x);
        std::memcpy(&crop.rgba[y * rowBytes], &picture.rgba[from], rowBytes);
    }
    return crop;
}

void cropPicture(Picture& picture, const PixelRect& rect) {
    // A rectangle that is the whole picture needs no copy.
    if (rect.x == 0 && rect.y == 0 && rect.width == picture.width && rect.height == picture.height) return;
    picture = croppedPicture(picture, rect);
}

PixelRect TileGrid::tile(std::uint64_t i) const {
    PixelRect rect;
    // With 3 columns of 16 x 8 tiles, tile 4 is in column 1 of row 1: x 16, y 8.
    rect.x = static_cast<std::uint32_t>(i % columns) * tileWidth;
    rect.y = static_cast<std::uint32_t>(i / columns) * tileHeight;
    rect.width = tileWidth;
    rect.height = tileHeight;
    return rect;
}

std::string tilesRefusal(std::uint32_t width, std::uint32_t height, std::uint32_t tileWidth,
                         std::uint32_t tileHeight) {
    if (tileWidth == 0 || tileHeight == 0) return "a tile of " + sizeInWords(tileWidth, tileHeight) + " holds no pixel";
    // 0 is a multiple of any tile size, so the >= tests are what refuse an empty picture. Tiles of
    // size 0 have to be refused before this, as % would divide by them.
    if (width % tileWidth == 0 && height % tileHeight == 0 && width >= tileWidth && height >= tileHeight) return {};
    return "the picture's " + sizeInWords(width, height) + " are not a whole number of tiles of " +
           sizeInWords(tileWidth, tileHeight);
}

TileGrid tileGrid(std::uint32_t width, std::uint32_t height, std::uint32_t tileWidth, std::uint32_t tileHeight) {
    TileGrid grid;
    grid.tileWidth = tileWidth;
    grid.tileHeight = tileHeight;
    grid.columns = width / tileWidth;
    grid.rows = height / tileHeight;
    return grid;
}

}  // namespace bmp565
