// PNG through libspng: every colour type and depth as 8-bit RGBA, 16-bit
// channels by their high byte, tRNS applied, gamma and colour profiles not.
#include <spng.h>

#include <memory>

#include "export/picture.h"

namespace bmp565 {
namespace {

// Ancillary chunks (text, profiles) are held up to this size, each and in all.
constexpr std::size_t kChunkLimit = 64u * 1024 * 1024;

struct ContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

Decoded failure(std::string reason) {
    Decoded decoded;
    decoded.reason = std::move(reason);
    return decoded;
}

Decoded libraryFailure(int error) { return failure(std::string("PNG: ") + spng_strerror(error)); }

// The header's size, once the signature and IHDR have been read.
int readHeader(spng_ctx* context, const std::uint8_t* bytes, std::size_t size, spng_ihdr& header) {
    int error = spng_set_png_buffer(context, bytes, size);
    if (error == 0) error = spng_set_chunk_limits(context, kChunkLimit, kChunkLimit);
    if (error == 0) error = spng_get_ihdr(context, &header);
    return error;
}

}  // namespace

Decoded decodePng(const std::uint8_t* bytes, std::size_t size) {
    const Context context(spng_ctx_new(0));
    if (!context) return failure("memory exhausted");
    spng_ihdr header{};
    if (const int error = readHeader(context.get(), bytes, size, header)) return libraryFailure(error);
    std::string reason = pictureSizeRefusal(header.width, header.height);
    if (!reason.empty()) return failure(reason);
    Decoded decoded;
    if (!allocatePicture(decoded.picture, header.width, header.height, decoded.reason)) return decoded;
    PixelBuffer& pixels = decoded.picture.rgba;
    const int error = spng_decode_image(context.get(), pixels.data(), pixels.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    if (error == SPNG_EMEM) return failure("memory exhausted");
    if (error != 0) return libraryFailure(error);
    return decoded;
}

}  // namespace bmp565
