/*
 * Reads a source's width, height and orientation from its headers with a reader picked by its
 * first bytes. Each reader passes its raw numbers through one range check, so a size is known only
 * when that check accepted it; a reader that fails returns the default, with known false and
 * orientation 1.
 */
#include "decode/declared.h"

#include <spng.h>

#include <memory>
#include <string>

#include "bitmap/headers.h"
#include "bitmap/pictures.h"
#include "decode/exif.h"
#include "decode/jpeg_rows.h"

namespace bmp565 {
namespace {

DeclaredSize sized(std::int64_t width, std::int64_t height) {
    DeclaredSize size;
    // A bitmap stores a negative height for top-down rows, so -480 becomes 480; the 64-bit type
    // lets even -2^31 be negated, and the check below then refuses it.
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
    DeclaredSize size = sized(header.width, header.height);
    spng_exif exif{};
    // A PNG without an eXIf chunk gives an error here, which leaves the orientation at 1 and the
    // size intact.
    if (spng_get_exif(context.get(), &exif) == 0) {
        size.orientation = exifOrientation(reinterpret_cast<const std::uint8_t*>(exif.data), exif.length);
    }
    return size;
}

// A JPEG's header read as its decoding reads it, no row decoded.
DeclaredSize jpegSize(const std::uint8_t* bytes, std::size_t count) {
    std::string failure;
    const std::unique_ptr<JpegRows> rows = JpegRows::open(bytes, count, failure);
    if (!rows) return {};
    DeclaredSize size = sized(rows->info().width, rows->info().height);
    size.orientation = rows->info().exifOrientation;
    return size;
}

}  // namespace

DeclaredSize declaredSize(const std::uint8_t* bytes, std::size_t size) {
    switch (pictureKindOf(bytes, size)) {
    case PictureKind::bitmap: return bitmapSize(bytes, size);
    case PictureKind::png: return pngSize(bytes, size);
    case PictureKind::jpeg: return jpegSize(bytes, size);
    // GIF and WebP land here too, so their size stays unknown.
    default: break;
    }
    return {};
}

}  // namespace bmp565
