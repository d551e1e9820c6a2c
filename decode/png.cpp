// PNG through libspng: every colour type and depth as 8-bit RGBA, 16-bit
// channels by their high byte, tRNS applied, gamma and colour profiles not,
// and the Exif orientation of an eXIf chunk before the pixels.
// An opaque PNG that is not interlaced can also be decoded row by row, as
// 8-bit RGB with the same widening of its channels, straight into the rows
// that are packed.
#include <spng.h>

// Any C library header: glibc names itself in them (__GLIBC__).
#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "decode/decode.h"
#include "decode/exif.h"
#include "decode/png_rows.h"

namespace bmp565 {
namespace {

// Ancillary chunks (text, profiles) are held up to this size, each and in all.
constexpr std::size_t kChunkLimit = 64u * 1024 * 1024;

struct ContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

std::string libraryReason(int error) {
    if (error == SPNG_EMEM) return "memory exhausted";
    return std::string("PNG: ") + spng_strerror(error);
}

// The header, once the signature and IHDR have been read; an empty reason
// where they were read and the picture's size is held.
std::string readHeader(spng_ctx* context, const std::uint8_t* bytes, std::size_t size, spng_ihdr& header) {
    if (!context) return "memory exhausted";
    int error = spng_set_png_buffer(context, bytes, size);
    if (error == 0) error = spng_set_chunk_limits(context, kChunkLimit, kChunkLimit);
    if (error == 0) error = spng_get_ihdr(context, &header);
    if (error != 0) return libraryReason(error);
    return pictureSizeRefusal(header.width, header.height);
}

// Whether every pixel is opaque: no alpha channel and no tRNS chunk. Reads
// the chunks before the pixel data; an error there is the reason.
bool isOpaque(spng_ctx* context, const spng_ihdr& header, std::string& reason) {
    if (header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) {
        return false;
    }
    spng_trns trns{};
    const int error = spng_get_trns(context, &trns);
    if (error != 0 && error != SPNG_ECHUNKAVAIL) reason = libraryReason(error);
    return error == SPNG_ECHUNKAVAIL;
}

// The colours of an indexed PNG's palette, with its tRNS alpha, as a
// picture holds them; none for the other colour types.
std::vector<std::uint8_t> paletteOf(spng_ctx* context, const spng_ihdr& header) {
    std::vector<std::uint8_t> palette;
    spng_plte plte{};
    if (header.color_type != SPNG_COLOR_TYPE_INDEXED || spng_get_plte(context, &plte) != 0) return palette;
    spng_trns trns{};
    if (spng_get_trns(context, &trns) != 0) trns.n_type3_entries = 0;
    for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
        const std::uint8_t alpha = i < trns.n_type3_entries ? trns.type3_alpha[i] : 255;
        palette.insert(palette.end(), {plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue, alpha});
    }
    return palette;
}

// The Exif orientation of the eXIf chunk before the pixel data, 1 where
// there is none. Reads the chunks before the pixel data: an error there is
// the reason.
std::uint8_t orientationOf(spng_ctx* context, std::string& reason) {
    spng_exif exif{};
    const int error = spng_get_exif(context, &exif);
    if (error != 0 && error != SPNG_ECHUNKAVAIL) reason = libraryReason(error);
    if (error != 0) return 1;
    return static_cast<std::uint8_t>(exifOrientation(reinterpret_cast<const std::uint8_t*>(exif.data), exif.length));
}

}  // namespace

Decoded decodePng(const std::uint8_t* bytes, std::size_t size) {
    const Context context(spng_ctx_new(0));
    spng_ihdr header{};
    std::string reason = readHeader(context.get(), bytes, size, header);
    if (!reason.empty()) return Decoded::refused(reason);
    const std::uint8_t orientation = orientationOf(context.get(), reason);
    if (!reason.empty()) return Decoded::refused(reason);
    Decoded decoded;
    if (!allocatePicture(decoded.picture, header.width, header.height, decoded.reason)) return decoded;
    decoded.picture.exifOrientation = orientation;
    PixelBuffer& pixels = decoded.picture.rgba;
    const int error = spng_decode_image(context.get(), pixels.data(), pixels.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    if (error != 0) return Decoded::refused(libraryReason(error));
    decoded.picture.palette = paletteOf(context.get(), header);
    std::string unread;  // the chunks before the pixels were read whole already
    decoded.picture.alphaChannel = !isOpaque(context.get(), header, unread);
    return decoded;
}

std::unique_ptr<PngRows> PngRows::open(const std::uint8_t* bytes, std::size_t size, std::string& failure) {
    Context context(spng_ctx_new(0));
    spng_ihdr header{};
    failure = readHeader(context.get(), bytes, size, header);
    if (!failure.empty() || header.interlace_method != SPNG_INTERLACE_NONE) return nullptr;
    if (!isOpaque(context.get(), header, failure)) return nullptr;
    const std::uint8_t orientation = orientationOf(context.get(), failure);
    if (!failure.empty()) return nullptr;
    const int error = spng_decode_image(context.get(), nullptr, 0, SPNG_FMT_RGB8, SPNG_DECODE_PROGRESSIVE);
    if (error != 0) {
        failure = libraryReason(error);
        return nullptr;
    }
    std::unique_ptr<PngRows> rows(new PngRows(context.release(), header.width, header.height));
    rows->info_.exifOrientation = orientation;
    return rows;
}

PngRows::PngRows(spng_ctx* context, std::uint32_t width, std::uint32_t height)
    : context_(context), row_(3 * std::size_t{width}) {
    info_.width = width;
    info_.height = height;
    info_.layout = PixelLayout::rgb8;
}

PngRows::~PngRows() { spng_ctx_free(context_); }

// The last row's decoding reports the end of the picture (SPNG_EOI).
const std::uint8_t* PngRows::row(std::uint64_t y) {
    if (y != next_) {
        failure_ = "its rows were asked for out of order";
        return nullptr;
    }
    const int error = spng_decode_row(context_, row_.data(), row_.size());
    const bool last = ++next_ == info_.height;
    if (error != 0 && !(last && error == SPNG_EOI)) {
        failure_ = libraryReason(error);
        return nullptr;
    }
    return row_.data();
}

}  // namespace bmp565
