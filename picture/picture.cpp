#include "picture/picture.h"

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
    return info;
}

}  // namespace bmp565
