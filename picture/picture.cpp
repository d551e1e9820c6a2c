#include "picture/picture.h"

#include <cstring>

namespace bmp565 {

std::uint8_t widenChannel(std::uint32_t value, unsigned bits) {
    const std::uint64_t top = (std::uint64_t{1} << bits) - 1;
    return static_cast<std::uint8_t>((value * std::uint64_t{255} + top / 2) / top);
}

bool allocatePicture(Picture& picture, std::uint32_t width, std::uint32_t height, std::string& reason) {
    if (!picture.rgba.allocate(std::size_t{4} * width * height)) {
        reason = "memory exhausted";
        return false;
    }
    picture.width = width;
    picture.height = height;
    return true;
}

std::uint64_t countNotOpaque(const Picture& picture) {
    std::uint64_t count = 0;
    for (std::size_t i = 3; i < picture.rgba.size(); i += 4) count += picture.rgba[i] != 255;
    return count;
}

PictureInfo pictureInfo(const Picture& picture) {
    PictureInfo info;
    info.width = picture.width;
    info.height = picture.height;
    info.layout = PixelLayout::rgba8;
    info.xPelsPerMeter = picture.xPelsPerMeter;
    info.yPelsPerMeter = picture.yPelsPerMeter;
    info.palette = picture.palette;
    info.exifOrientation = picture.exifOrientation;
    return info;
}

HeldPixels heldPixels(const Picture& picture) {
    return {picture.rgba.data(), static_cast<std::ptrdiff_t>(4 * std::size_t{picture.width})};
}

MirroredRows::MirroredRows(RowSource& rows, PixelLayout layout, std::uint32_t width)
    : rows_(rows), pixelBytes_(bytesPerPixel(layout)), row_(std::size_t{width} * bytesPerPixel(layout)) {}

const std::uint8_t* MirroredRows::row(std::uint64_t y) {
    const std::uint8_t* stored = rows_.row(y);
    if (!stored) return nullptr;
    const std::size_t size = row_.size();
    for (std::size_t at = 0; at < size; at += pixelBytes_) {
        std::memcpy(&row_[size - pixelBytes_ - at], stored + at, pixelBytes_);
    }
    return row_.data();
}

}  // namespace bmp565
