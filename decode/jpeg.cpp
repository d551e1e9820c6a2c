// JPEG through libjpeg-turbo's TurboJPEG API: baseline and progressive,
// greyscale and YCbCr, with its accurate DCT and smooth upsampling, as djpeg
// decodes by default. A warning (a truncated or damaged stream) is a failure:
// the library would fill the rest with grey.
//
// A progressive or multi-scan JPEG is decoded from coefficients of the whole
// picture, held at once beside it (2 bytes a pixel for each component at
// full resolution). libjpeg-turbo takes its memory limit from the JPEGMEM
// environment variable, in thousands of bytes, when a decoder is made; past
// the limit it asks for a backing store, which it is built without, and
// stops before allocating them.
#include <turbojpeg.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "decode/decode.h"

namespace bmp565 {
namespace {

// What the decoder may hold beside the picture: as much as the picture itself.
constexpr std::uint64_t kDecoderMemory = 4 * kPictureLimit;
const char kBackingStoreRefused[] = "Backing store not supported";
const char kOutOfMemory[] = "Insufficient memory";

void limitDecoderMemory() {
    const std::string thousands = std::to_string(kDecoderMemory / 1000);
#ifdef _WIN32
    _putenv(("JPEGMEM=" + thousands).c_str());
#else
    setenv("JPEGMEM", thousands.c_str(), 1);
#endif
}

struct HandleFree {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleFree>;

Decoded libraryFailure(tjhandle handle) {
    const char* said = tjGetErrorStr2(handle);
    if (std::strcmp(said, kBackingStoreRefused) == 0) {
        return Decoded::refused("its decoding would hold more than 1 GiB beside the picture: a progressive or "
                                "multi-scan JPEG keeps the coefficients of the whole picture");
    }
    if (std::strncmp(said, kOutOfMemory, sizeof kOutOfMemory - 1) == 0) return Decoded::refused("memory exhausted");
    return Decoded::refused(std::string("JPEG: ") + said);
}

std::string colourSpaceRefusal(int colourSpace) {
    if (colourSpace == TJCS_CMYK) return "it is a CMYK JPEG; only greyscale and YCbCr (or RGB) JPEGs are taken";
    if (colourSpace == TJCS_YCCK) return "it is a YCCK (CMYK) JPEG; only greyscale and YCbCr (or RGB) JPEGs are taken";
    return {};
}

}  // namespace

Decoded decodeJpeg(const std::uint8_t* bytes, std::size_t size) {
    limitDecoderMemory();
    const Handle handle(tjInitDecompress());
    if (!handle) return Decoded::refused("memory exhausted");
    const auto length = static_cast<unsigned long>(size);
    if (length != size) return Decoded::refused("it is more than a JPEG decoder takes");
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    if (tjDecompressHeader3(handle.get(), bytes, length, &width, &height, &subsampling, &colourSpace) != 0) {
        return libraryFailure(handle.get());
    }
    std::string reason = colourSpaceRefusal(colourSpace);
    if (reason.empty()) reason = pictureSizeRefusal(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (!reason.empty()) return Decoded::refused(reason);
    Decoded decoded;
    if (!allocatePicture(decoded.picture, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                         decoded.reason)) {
        return decoded;
    }
    const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    if (tjDecompress2(handle.get(), bytes, length, decoded.picture.rgba.data(), width, 0, height, TJPF_RGBA, flags) != 0) {
        return libraryFailure(handle.get());
    }
    return decoded;
}

}  // namespace bmp565
