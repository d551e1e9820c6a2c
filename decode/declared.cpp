#include "decode/declared.h"

#include <spng.h>
#include <turbojpeg.h>

#include <memory>

#include "bitmap/headers.h"
#include "bitmap/pictures.h"

namespace bmp565 {
namespace {

DeclaredSize sized(std::int64_t width, std::int64_t height) {
    DeclaredSize size;
    if (height < 0) height = -height;
    if (width <= 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return size;
    size.width = static_cast<std::uint32_t>(width);
    size.height = static_cast<std::uint32_t>(height);
    size.known = true;
    return size;
}

DeclaredSize bitmapSize(const std::uint8_t* bytes, std::size_t count) {
    const BitmapHeaders headers = readBitmapHeaders(bytes, count);
    if (!headers.signature || !headers.kind || !headers.complete) return {};
    return sized(headers.fields.width, headers.fields.height);
}

DeclaredSize pngSize(const std::uint8_t* bytes, std::size_t count) {
    const std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(0), spng_ctx_free);
    spng_ihdr header{};
    if (!context || spng_set_png_buffer(context.get(), bytes, count) != 0 ||
        spng_get_ihdr(context.get(), &header) != 0) {
        return {};
    }
    return sized(header.width, header.height);
}

DeclaredSize jpegSize(const std::uint8_t* bytes, std::size_t count) {
    const std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    const auto length = static_cast<unsigned long>(count);
    if (!handle || length != count ||
        tjDecompressHeader3(handle.get(), bytes, length, &width, &height, &subsampling, &colourSpace) != 0) {
        return {};
    }
    return sized(width, height);
}

}  // namespace

DeclaredSize declaredSize(const std::uint8_t* bytes, std::size_t size) {
    switch (pictureKindOf(bytes, size)) {
    case PictureKind::bitmap: return bitmapSize(bytes, size);
    case PictureKind::png: return pngSize(bytes, size);
    case PictureKind::jpeg: return jpegSize(bytes, size);
    default: break;
    }
    return {};
}

}  // namespace bmp565
