// JPEG through libjpeg-turbo's libjpeg API, as djpeg decodes by default:
// every sampling of every component that the library takes, baseline,
// progressive and arithmetic-coded, greyscale, YCbCr and RGB, with its
// accurate DCT and smooth upsampling. A warning (a truncated or damaged
// stream) is a failure: the library would fill the rest with grey.
//
// The library reports an error by calling back, and its callback must not
// return: it jumps back (longjmp) to where the call into the library was
// made (Decoder::run), with the library's message kept. Only C frames, and
// C++ frames that hold nothing to destroy, lie in between.
//
// A progressive or multi-scan JPEG is decoded from coefficients of the whole
// picture, held at once (2 bytes a pixel for each component at full
// resolution). The library holds at most kDecoderMemory; past it, it asks
// for a backing store, which it is built without, and stops before
// allocating them. Each scan of a progressive JPEG passes over all of its
// coefficients: a JPEG of more than kScanLimit scans is refused, whatever
// its size, as libjpeg-turbo's own tools and TurboJPEG refuse it.
#include <csetjmp>
#include <cstdio>  // jpeglib.h takes FILE and size_t as declared

#include <jerror.h>
#include <jpeglib.h>

#include <memory>
#include <vector>

#include "decode/decode.h"
#include "decode/exif.h"
#include "decode/jpeg_rows.h"

namespace bmp565 {
namespace {

// What the decoder may hold beside the picture: as much as the picture itself.
constexpr std::uint64_t kDecoderMemory = 4 * kPictureLimit;
constexpr int kScanLimit = 500;

// The library's error manager and where it jumps back to. The library hands
// its callbacks a pointer to `library`, the first member.
struct Errors {
    jpeg_error_mgr library;
    std::jmp_buf back;
    bool tooManyScans = false;
    char said[JMSG_LENGTH_MAX] = {};
};

Errors& errorsOf(j_common_ptr info) { return *reinterpret_cast<Errors*>(info->err); }

[[noreturn]] void stopDecoding(j_common_ptr info) {
    Errors& errors = errorsOf(info);
    info->err->format_message(info, errors.said);
    std::longjmp(errors.back, 1);
}

// A warning (level -1) says the data is damaged; the other levels trace.
void noteMessage(j_common_ptr info, int level) {
    if (level < 0) stopDecoding(info);
}

// Called before each step of reading the scans, once the scan being read is counted.
void countScans(j_common_ptr info) {
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kScanLimit) return;
    Errors& errors = errorsOf(info);
    errors.tooManyScans = true;
    std::longjmp(errors.back, 1);
}

// A marker segment's next byte. At the end of the data the library's source
// warns, which stops the decoding (noteMessage).
unsigned nextByte(j_decompress_ptr info) {
    jpeg_source_mgr& source = *info->src;
    if (source.bytes_in_buffer == 0) source.fill_input_buffer(info);
    --source.bytes_in_buffer;
    return *source.next_input_byte++;
}

std::string colourSpaceRefusal(const jpeg_decompress_struct& info) {
    const char taken[] = "only greyscale and YCbCr (or RGB) JPEGs are taken";
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB: return {};
    case JCS_CMYK: return std::string("it is a CMYK JPEG; ") + taken;
    case JCS_YCCK: return std::string("it is a YCCK (CMYK) JPEG; ") + taken;
    default: break;
    }
    return "its colour space, of " + std::to_string(info.num_components) + " components, is none that is taken; " +
           taken;
}

}  // namespace

// One picture's decoding, from its header to its last row.
struct JpegRows::Decoder {
    jpeg_decompress_struct info{};
    Errors errors;
    jpeg_progress_mgr progress{};
    bool made = false;
    bool exifSeen = false;
    unsigned orientation = 1;

    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder() {
        if (made) jpeg_destroy_decompress(&info);
    }

    // Runs `call`, which calls the library; false where the library stopped.
    template <class Call>
    bool run(Call call) {
        if (setjmp(errors.back) != 0) return false;
        call();
        return true;
    }

    // Why the library stopped, in the program's words where they are known.
    std::string reason() const {
        if (errors.tooManyScans) {
            return "it has more than " + std::to_string(kScanLimit) +
                   " scans, each a pass over the whole picture: a JPEG of so many is refused";
        }
        switch (errors.library.msg_code) {
        case JERR_NO_BACKING_STORE:
            return "its decoding would hold more than 1 GiB beside the picture: a progressive or multi-scan JPEG "
                   "keeps the coefficients of the whole picture";
        case JERR_OUT_OF_MEMORY: return "memory exhausted";
        default: break;
        }
        return std::string("JPEG: ") + errors.said;
    }

    // Each APP1 segment, as the library meets it: the first Exif one gives
    // the orientation, as viewers take it. Every one is skipped, none held,
    // as the library skips the segments it does not keep: a file of many
    // costs no memory.
    static boolean readApp1(j_decompress_ptr info) {
        Decoder& decoder = *static_cast<Decoder*>(info->client_data);
        unsigned length = nextByte(info) << 8;
        length |= nextByte(info);
        const std::size_t size = length > 2 ? length - 2 : 0;
        jpeg_source_mgr& source = *info->src;
        if (!decoder.exifSeen && source.bytes_in_buffer >= size) {
            decoder.exifSeen = jpegExifOrientation(source.next_input_byte, size, decoder.orientation);
        }
        if (size > 0) source.skip_input_data(info, static_cast<long>(size));
        return TRUE;
    }

    // Reads the header of the JPEG in `bytes` and asks for its rows in
    // `colours`; a reason where it is refused.
    std::string readHeader(const std::uint8_t* bytes, std::size_t size, J_COLOR_SPACE colours) {
        const auto length = static_cast<unsigned long>(size);
        if (length != size) return "it is more than a JPEG decoder takes";
        info.err = jpeg_std_error(&errors.library);
        errors.library.error_exit = stopDecoding;
        errors.library.emit_message = noteMessage;
        progress.progress_monitor = countScans;
        const bool read = run([&] {
            jpeg_create_decompress(&info);
            made = true;
            info.client_data = this;
            info.mem->max_memory_to_use = static_cast<long>(kDecoderMemory);
            info.progress = &progress;
            jpeg_mem_src(&info, bytes, length);
            jpeg_set_marker_processor(&info, JPEG_APP0 + 1, readApp1);
            jpeg_read_header(&info, TRUE);
        });
        if (!read) return reason();
        std::string refusal = colourSpaceRefusal(info);
        if (refusal.empty()) refusal = pictureSizeRefusal(info.image_width, info.image_height);
        if (!refusal.empty()) return refusal;
        info.out_color_space = colours;
        info.dct_method = JDCT_ISLOW;
        info.do_fancy_upsampling = TRUE;
        return {};
    }
};

Decoded decodeJpeg(const std::uint8_t* bytes, std::size_t size) {
    JpegRows::Decoder decoder;
    std::string reason = decoder.readHeader(bytes, size, JCS_EXT_RGBA);
    if (!reason.empty()) return Decoded::refused(reason);
    jpeg_decompress_struct& info = decoder.info;
    Decoded decoded;
    if (!allocatePicture(decoded.picture, info.image_width, info.image_height, decoded.reason)) return decoded;
    decoded.picture.exifOrientation = static_cast<std::uint8_t>(decoder.orientation);
    decoded.picture.opaque = true;
    std::vector<JSAMPROW> rows(info.image_height);
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = decoded.picture.rgba.data() + 4 * y * info.image_width;
    const bool done = decoder.run([&] {
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            jpeg_read_scanlines(&info, &rows[info.output_scanline], info.output_height - info.output_scanline);
        }
        jpeg_finish_decompress(&info);
    });
    if (!done) return Decoded::refused(decoder.reason());
    return decoded;
}

std::unique_ptr<JpegRows> JpegRows::open(const std::uint8_t* bytes, std::size_t size, std::string& failure) {
    auto decoder = std::make_unique<Decoder>();
    failure = decoder->readHeader(bytes, size, JCS_EXT_RGB);
    if (!failure.empty()) return nullptr;
    return std::unique_ptr<JpegRows>(new JpegRows(std::move(decoder)));
}

JpegRows::JpegRows(std::unique_ptr<Decoder> decoder)
    : decoder_(std::move(decoder)), row_(3 * std::size_t{decoder_->info.image_width}) {
    info_.width = decoder_->info.image_width;
    info_.height = decoder_->info.image_height;
    info_.layout = PixelLayout::rgb8;
    info_.exifOrientation = static_cast<std::uint8_t>(decoder_->orientation);
}

JpegRows::~JpegRows() = default;

const std::uint8_t* JpegRows::row(std::uint64_t y) {
    if (y != next_) {
        failure_ = "its rows were asked for out of order";
        return nullptr;
    }
    jpeg_decompress_struct& info = decoder_->info;
    JSAMPROW into = row_.data();
    const bool last = ++next_ == info_.height;
    // The bytes are all there: a row is never put off for more of them
    // (the library suspends only where its source has to wait).
    const bool read = decoder_->run([&] {
        if (y == 0) jpeg_start_decompress(&info);
        jpeg_read_scanlines(&info, &into, 1);
        if (last) jpeg_finish_decompress(&info);
    });
    if (!read) {
        failure_ = decoder_->reason();
        return nullptr;
    }
    return row_.data();
}

}  // namespace bmp565
