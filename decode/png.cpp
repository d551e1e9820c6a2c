// PNG through libspng: every colour type and depth as 8-bit RGBA, 16-bit
// channels by their high byte, tRNS applied, gamma and colour profiles not,
// and the Exif orientation of an eXIf chunk before the pixels.
// An indexed PNG is decoded as its indices, looked up here: an index beyond
// the palette is refused with its place, where libspng would give black. The
// chunks after the pixels are read too (the last IDAT's CRC, IEND), so that
// a damaged end fails as a damaged start does. A PNG can also be decoded row
// by row (decode/png_rows.h), with the same widening of its channels,
// straight into the rows that are packed.
#include <spng.h>
#include <zlib.h>

// Any C library header: glibc names itself in them (__GLIBC__).
#include <climits>
#include <cstring>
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
// tRNS applied to greyscale and RGB pixels, as to a palette's.
constexpr int kFlags = SPNG_DECODE_TRNS;
constexpr std::size_t kSignatureSize = 8;

struct ContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

std::string number(std::uint64_t n) { return std::to_string(n); }

std::string libraryReason(int error) {
    if (error == SPNG_EMEM) return "memory exhausted";
    return std::string("PNG: ") + spng_strerror(error);
}

// --- the chunks before the pixels, as read here ---

std::uint32_t readBe32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// The chunk at `at`, of `length` bytes, whose type is `type`: whole where
// its body and CRC are within the bytes.
struct Chunk {
    const std::uint8_t* type = nullptr;
    std::uint32_t length = 0;
    bool whole = false;
};

// False where the bytes end before the chunk's length and type.
bool chunkAt(const std::uint8_t* bytes, std::size_t size, std::size_t at, Chunk& chunk) {
    if (at > size || size - at < 8) return false;
    chunk.length = readBe32(bytes + at);
    chunk.type = bytes + at + 4;
    chunk.whole = size - at - 8 >= std::uint64_t{chunk.length} + 4;
    return true;
}

bool isType(const Chunk& chunk, const char* type) { return std::memcmp(chunk.type, type, 4) == 0; }

struct ChunkBody {
    const std::uint8_t* data = nullptr;  // null: there is none
    std::uint32_t length = 0;
    bool intact = false;  // whole, and its CRC holds
};

// The PLTE chunk and the first tRNS chunk after it, before the first IDAT:
// libspng refuses a PLTE of a wrong length without saying why (and reads
// its length where the bytes end within it), and drops a tRNS of more
// alphas than there are colours, which Pillow reads.
struct PaletteChunks {
    ChunkBody palette, alphas;
};

PaletteChunks paletteChunks(const std::uint8_t* bytes, std::size_t size) {
    PaletteChunks found;
    Chunk chunk;
    for (std::size_t at = kSignatureSize; chunkAt(bytes, size, at, chunk) && !isType(chunk, "IDAT");
         at += 12 + std::size_t{chunk.length}) {
        const bool intact = chunk.whole && crc32(0, chunk.type, static_cast<uInt>(chunk.length + 4)) ==
                                               readBe32(chunk.type + 4 + chunk.length);
        const ChunkBody body{chunk.type + 4, chunk.length, intact};
        if (isType(chunk, "PLTE") && !found.palette.data) found.palette = body;
        if (isType(chunk, "tRNS") && found.palette.data && !found.alphas.data) found.alphas = body;
        if (!chunk.whole) break;
    }
    return found;
}

// Whether the first IEND chunk is whole: libspng takes one whose CRC the
// bytes cut short.
bool endIsWhole(const std::uint8_t* bytes, std::size_t size) {
    Chunk chunk;
    for (std::size_t at = kSignatureSize; chunkAt(bytes, size, at, chunk) && chunk.whole;
         at += 12 + std::size_t{chunk.length}) {
        if (isType(chunk, "IEND")) return true;
    }
    return false;
}

// Why libspng refuses a PLTE chunk for its length, in words; empty where it
// does not.
std::string paletteLengthReason(const ChunkBody& palette, const spng_ihdr& header) {
    if (!palette.data) return {};
    const std::uint32_t colours = palette.length / 3;
    const std::string what = "its palette (PLTE) ";
    if (palette.length % 3 != 0) {
        return what + "is " + number(palette.length) + " bytes long, which is no whole number of colours of 3 bytes";
    }
    if (colours == 0) return what + "is empty";
    const std::string holds = what + "holds " + number(colours) + " colours, more than ";
    if (colours > 256) return holds + "the 256 a palette may hold";
    const std::uint32_t reach = 1u << header.bit_depth;
    if (header.color_type == SPNG_COLOR_TYPE_INDEXED && colours > reach) {
        return holds + "its " + number(header.bit_depth) + "-bit indices reach (" + number(reach) + ")";
    }
    return {};
}

// The header, the signature and the chunks before the pixels; an empty
// reason where they were read and the picture's size is held.
std::string readHead(spng_ctx* context, const std::uint8_t* bytes, std::size_t size, spng_ihdr& header) {
    if (!context) return "memory exhausted";
    int error = spng_set_png_buffer(context, bytes, size);
    if (error == 0) error = spng_set_chunk_limits(context, kChunkLimit, kChunkLimit);
    if (error == 0) error = spng_get_ihdr(context, &header);
    if (error != 0) return libraryReason(error);
    std::string reason = pictureSizeRefusal(header.width, header.height);
    if (!reason.empty()) return reason;
    error = spng_decode_chunks(context);
    if (error == SPNG_ECHUNK_SIZE) reason = paletteLengthReason(paletteChunks(bytes, size).palette, header);
    return error != 0 && reason.empty() ? libraryReason(error) : reason;
}

// The chunks after the pixels, once they are decoded: the CRC of the last
// IDAT, any chunk after it and IEND, whole and intact.
std::string tailReason(spng_ctx* context, const std::uint8_t* bytes, std::size_t size) {
    int error = spng_decode_chunks(context);
    if (error == 0 && !endIsWhole(bytes, size)) error = SPNG_IO_EOF;
    return error == 0 ? std::string() : libraryReason(error);
}

// The colours of an indexed PNG's palette as a picture holds them (red,
// green, blue, alpha), the alphas from tRNS: libspng's, or where it dropped
// an intact chunk of more alphas than there are colours, the first of them.
// None for the other colour types.
std::vector<std::uint8_t> paletteOf(spng_ctx* context, const spng_ihdr& header, const std::uint8_t* bytes,
                                    std::size_t size) {
    std::vector<std::uint8_t> palette;
    spng_plte plte{};
    if (header.color_type != SPNG_COLOR_TYPE_INDEXED || spng_get_plte(context, &plte) != 0) return palette;
    spng_trns trns{};
    const std::uint8_t* alphas = trns.type3_alpha;
    std::uint32_t count = 0;
    if (spng_get_trns(context, &trns) == 0) {
        count = trns.n_type3_entries;
    } else {
        const ChunkBody chunk = paletteChunks(bytes, size).alphas;
        if (chunk.intact && chunk.length > plte.n_entries) {
            alphas = chunk.data;
            count = plte.n_entries;
        }
    }
    for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
        const std::uint8_t alpha = i < count ? alphas[i] : 255;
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

bool anyAlpha(const std::vector<std::uint8_t>& palette) {
    for (std::size_t i = 3; i < palette.size(); i += 4) {
        if (palette[i] != 255) return true;
    }
    return false;
}

// Whether every pixel is opaque: no alpha channel, no tRNS chunk, and no
// palette entry given an alpha.
bool isOpaque(spng_ctx* context, const spng_ihdr& header, const std::vector<std::uint8_t>& palette) {
    if (header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) {
        return false;
    }
    spng_trns trns{};
    return spng_get_trns(context, &trns) == SPNG_ECHUNKAVAIL && !anyAlpha(palette);
}

// One row of `width` palette indices of `depth` bits (the leftmost in each
// byte's high bits) as pixels of `channels` bytes, 3 (red, green, blue) or
// 4 (and alpha); the reason where an index is beyond the palette.
std::string lookUpRow(const std::uint8_t* indices, std::uint32_t width, unsigned depth,
                      const std::vector<std::uint8_t>& palette, unsigned channels, std::uint64_t y, std::uint8_t* out) {
    const std::size_t colours = palette.size() / 4;
    const unsigned mask = (1u << depth) - 1;
    for (std::uint32_t x = 0; x < width; ++x, out += channels) {
        const std::uint64_t bit = std::uint64_t{x} * depth;
        const unsigned index = indices[bit / 8] >> (8 - depth - bit % 8) & mask;
        if (index >= colours) return paletteIndexReason(x, y, index, colours);
        std::memcpy(out, &palette[4 * std::size_t{index}], channels);
    }
    return {};
}

// An indexed PNG's pixels, looked up. The indices are decoded into the end
// of the picture's memory and looked up from the first row on: a row's
// indices take at most a byte a pixel, so that row y's pixels end before
// row y + 1's indices start, and row y's own are copied out first.
std::string decodeIndexed(spng_ctx* context, const spng_ihdr& header, const std::vector<std::uint8_t>& palette,
                          Picture& picture) {
    std::size_t size = 0;
    int error = spng_decoded_image_size(context, SPNG_FMT_PNG, &size);
    std::uint8_t* indices = picture.rgba.data() + picture.rgba.size() - size;
    if (error == 0) error = spng_decode_image(context, indices, size, SPNG_FMT_PNG, 0);
    if (error != 0) return libraryReason(error);
    const std::size_t stride = size / header.height;
    std::vector<std::uint8_t> row(stride);
    for (std::uint32_t y = 0; y < header.height; ++y) {
        std::memcpy(row.data(), indices + y * stride, stride);
        std::uint8_t* out = picture.rgba.data() + std::size_t{4} * header.width * y;
        std::string reason = lookUpRow(row.data(), header.width, header.bit_depth, palette, 4, y, out);
        if (!reason.empty()) return reason;
    }
    return {};
}

}  // namespace

Decoded decodePng(const std::uint8_t* bytes, std::size_t size) {
    const Context context(spng_ctx_new(0));
    spng_ihdr header{};
    std::string reason = readHead(context.get(), bytes, size, header);
    if (!reason.empty()) return Decoded::refused(reason);
    const std::uint8_t orientation = orientationOf(context.get(), reason);
    if (!reason.empty()) return Decoded::refused(reason);
    Decoded decoded;
    if (!allocatePicture(decoded.picture, header.width, header.height, decoded.reason)) return decoded;
    decoded.picture.exifOrientation = orientation;
    decoded.picture.palette = paletteOf(context.get(), header, bytes, size);
    decoded.picture.opaque = isOpaque(context.get(), header, decoded.picture.palette);
    PixelBuffer& pixels = decoded.picture.rgba;
    if (header.color_type == SPNG_COLOR_TYPE_INDEXED) {
        reason = decodeIndexed(context.get(), header, decoded.picture.palette, decoded.picture);
    } else {
        const int error =
            spng_decode_image(context.get(), pixels.data(), pixels.size(), SPNG_FMT_RGBA8, kFlags);
        if (error != 0) reason = libraryReason(error);
    }
    if (reason.empty()) reason = tailReason(context.get(), bytes, size);
    if (!reason.empty()) return Decoded::refused(reason);
    return decoded;
}

std::unique_ptr<PngRows> PngRows::open(const std::uint8_t* bytes, std::size_t size, std::string& failure) {
    Context context(spng_ctx_new(0));
    spng_ihdr header{};
    failure = readHead(context.get(), bytes, size, header);
    if (!failure.empty()) return nullptr;
    const std::uint8_t orientation = orientationOf(context.get(), failure);
    if (!failure.empty()) return nullptr;
    std::vector<std::uint8_t> palette = paletteOf(context.get(), header, bytes, size);
    const bool opaque = isOpaque(context.get(), header, palette);
    std::unique_ptr<PngRows> rows(new PngRows(context.release(), bytes, size, header, std::move(palette), opaque));
    rows->info_.exifOrientation = orientation;
    const int error = spng_decode_image(rows->context_, nullptr, 0, rows->format_, kFlags | SPNG_DECODE_PROGRESSIVE);
    if (error != 0) {
        failure = libraryReason(error);
        return nullptr;
    }
    return rows;
}

PngRows::PngRows(spng_ctx* context, const std::uint8_t* bytes, std::size_t size, const spng_ihdr& header,
                 std::vector<std::uint8_t> palette, bool opaque)
    : context_(context), bytes_(bytes), size_(size), interlaced_(header.interlace_method != SPNG_INTERLACE_NONE),
      depth_(header.bit_depth), palette_(std::move(palette)) {
    info_.width = header.width;
    info_.height = header.height;
    info_.layout = opaque ? PixelLayout::rgb8 : PixelLayout::rgba8;
    const bool indexed = header.color_type == SPNG_COLOR_TYPE_INDEXED;
    format_ = indexed ? SPNG_FMT_PNG : opaque ? SPNG_FMT_RGB8 : SPNG_FMT_RGBA8;
    const std::size_t pixelRow = bytesPerPixel(info_.layout) * std::size_t{header.width};
    stride_ = indexed ? (std::size_t{header.width} * depth_ + 7) / 8 : pixelRow;
    pixelRow_ = indexed ? pixelRow : 0;
}

PngRows::~PngRows() { spng_ctx_free(context_); }

// One row of the progressive decoding into `out`: the end of the picture
// (SPNG_EOI) comes with its last.
bool PngRows::decodeInto(std::uint8_t* out) {
    const int error = spng_decode_row(context_, out, stride_);
    ended_ = error == SPNG_EOI;
    if (error == 0 || ended_) return true;
    failure_ = libraryReason(error);
    return false;
}

// Adam7's passes 1 to 6 give the even rows, pass 7 the odd ones whole: the
// even rows are decoded first, the odd ones then as they are asked for.
bool PngRows::decodeEvenRows() {
    if (!even_.allocate(stride_ * ((info_.height + 1) / 2))) {
        failure_ = "memory exhausted";
        return false;
    }
    spng_row_info next{};
    while (!ended_ && spng_get_row_info(context_, &next) == 0 && next.pass < 6) {
        if (!decodeInto(even_.data() + std::size_t{next.row_num / 2} * stride_)) return false;
    }
    return true;
}

// The memory of rows is had at the first, once the export knows that they fit.
const std::uint8_t* PngRows::decodeRow(std::uint64_t y) {
    if (row_.size() != pixelRow_) row_.resize(pixelRow_);
    if (decoded_.empty()) decoded_.resize(stride_);
    if (interlaced_) {
        if (even_.empty() && !decodeEvenRows()) return nullptr;
        if (y % 2 == 0) return even_.data() + (y / 2) * stride_;
    }
    return decodeInto(decoded_.data()) ? decoded_.data() : nullptr;
}

// The chunks after the last row are read before it is handed out.
const std::uint8_t* PngRows::row(std::uint64_t y) {
    if (y != next_) {
        failure_ = "its rows were asked for out of order";
        return nullptr;
    }
    const bool last = ++next_ == info_.height;
    const std::uint8_t* pixels = decodeRow(y);
    if (!pixels) return nullptr;
    if (format_ == SPNG_FMT_PNG) {
        failure_ = lookUpRow(pixels, info_.width, depth_, palette_, bytesPerPixel(info_.layout), y, row_.data());
        pixels = row_.data();
    }
    if (failure_.empty() && last) failure_ = tailReason(context_, bytes_, size_);
    if (!failure_.empty()) return nullptr;
    if (info_.layout == PixelLayout::rgba8) notOpaque_ += countNotOpaque(pixels, info_.width);
    return pixels;
}

}  // namespace bmp565
