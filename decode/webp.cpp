// WebP through libwebp's decoder, its demuxer and its animation decoder
// (decode/webp.h says what is refused). The file is demuxed first, so that
// its canvas and its frames are checked against the limits before libwebp
// allocates its canvases.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <utility>

#include "bitmap/bitmap.h"
#include "decode/webp.h"

namespace bmp565 {
namespace {

struct DemuxerDelete {
    void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
using Demuxer = std::unique_ptr<WebPDemuxer, DemuxerDelete>;

struct AnimationDelete {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};
using AnimationDecoder = std::unique_ptr<WebPAnimDecoder, AnimationDelete>;

// A frame as the demuxer finds it, released with it.
struct Frame {
    WebPIterator at{};
    bool found = false;
    Frame(const WebPDemuxer* demuxer, int number) : found(WebPDemuxGetFrame(demuxer, number, &at) != 0) {}
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    ~Frame() { WebPDemuxReleaseIterator(&at); }
};

std::string statusReason(VP8StatusCode status) {
    switch (status) {
    case VP8_STATUS_OK: return {};
    case VP8_STATUS_OUT_OF_MEMORY: return "memory exhausted";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "it uses a kind of WebP that the decoder does not take";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "its compressed data ends before its picture does";
    default: return "its compressed data is damaged";
    }
}

// Whether the file's chunks hold an animation frame (ANMF): asked only to
// say why the demuxer refused an animation.
bool holdsFrame(const std::uint8_t* bytes, std::size_t size) {
    constexpr std::size_t kChunkHead = 8;
    for (std::uint64_t at = 12; at + kChunkHead <= size;) {
        if (std::memcmp(bytes + at, "ANMF", 4) == 0) return true;
        const std::uint64_t length = readLe32(bytes + at + 4);
        at += kChunkHead + length + (length & 1);
    }
    return false;
}

// The file demuxed, its canvas checked against the picture limit and, where
// `everyFrame`, its frames together against the animation limit; null with
// the reason where it is refused.
Demuxer openDemuxer(const std::uint8_t* bytes, std::size_t size, bool everyFrame, std::string& reason) {
    constexpr std::size_t kRiffHead = 12;
    constexpr std::size_t kRiffSizeAt = 4;
    if (size < kRiffHead) {
        reason = "it is cut short: it ends inside its RIFF header";
        return nullptr;
    }
    const std::uint64_t riffBytes = std::uint64_t{readLe32(bytes + kRiffSizeAt)} + 8;
    if (riffBytes > size) {
        reason = "it is cut short: its RIFF header gives " + std::to_string(riffBytes) + " bytes, the file holds " +
                 std::to_string(size);
        return nullptr;
    }
    WebPBitstreamFeatures features{};
    reason = statusReason(WebPGetFeatures(bytes, size, &features));
    if (reason.empty()) {
        reason = pictureSizeRefusal(static_cast<std::uint32_t>(features.width),
                                    static_cast<std::uint32_t>(features.height));
    }
    if (!reason.empty()) return nullptr;
    const WebPData data{bytes, size};
    Demuxer demuxer(WebPDemux(&data));
    if (!demuxer) {
        reason = features.has_animation && !holdsFrame(bytes, size) ? "it is an animation without a frame"
                                                                      : "its chunks are damaged";
        return nullptr;
    }
    const std::uint64_t frames = WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT);
    const std::uint64_t screen = std::uint64_t{WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH)} *
                                 WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
    if (everyFrame && frames * screen > kAnimationLimit) {
        reason = "its " + std::to_string(frames) + " frames of " + std::to_string(features.width) + " x " +
                 std::to_string(features.height) + " hold more than the 268435456 (2^28) pixels that an animation may";
        return nullptr;
    }
    return demuxer;
}

// Decodes a frame's data into `rgba`, RGBA rows `stride` bytes apart, of
// `width` x `height` pixels (null: into memory of the decoder's own, which is
// freed, to tell only whether it decodes); the reason where it does not.
std::string decodeFrame(const WebPData& fragment, std::uint8_t* rgba, std::size_t stride, int width, int height) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return "memory exhausted";
    config.output.colorspace = MODE_RGBA;
    if (rgba) {
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = rgba;
        config.output.u.RGBA.stride = static_cast<int>(stride);
        config.output.u.RGBA.size = stride * static_cast<std::size_t>(height - 1) + 4 * static_cast<std::size_t>(width);
    }
    const VP8StatusCode status = WebPDecode(fragment.bytes, fragment.size, &config);
    WebPFreeDecBuffer(&config.output);
    return statusReason(status);
}

class WebpFrames final : public Frames {
public:
    WebpFrames(AnimationDecoder decoder, const WebPAnimInfo& info, bool animated)
        : Frames(info.canvas_width, info.canvas_height), decoder_(std::move(decoder)), count_(info.frame_count) {
        if (animated) loops_ = {true, info.loop_count};
    }

    bool next() override {
        if (shown_ == count_ || failed_) return false;
        std::uint8_t* pixels = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder_.get(), &pixels, &timestamp)) {
            failed_ = true;
            return fail(frameReason(static_cast<int>(shown_) + 1));
        }
        ++shown_;
        // The time stamps are the ends of the frames, from 0 at the start.
        delayMs_ = static_cast<std::uint32_t>(timestamp) - static_cast<std::uint32_t>(timestamp_);
        timestamp_ = timestamp;
        pixels_ = pixels;
        return true;
    }

    const std::uint8_t* pixels() const override { return pixels_; }

private:
    // Why frame `number` was not composed: its data decoded alone tells.
    std::string frameReason(int number) const {
        const Frame frame(WebPAnimDecoderGetDemuxer(decoder_.get()), number);
        std::string reason = frame.found ? decodeFrame(frame.at.fragment, nullptr, 0, 0, 0) : "its chunks are damaged";
        if (reason.empty()) reason = "memory exhausted";
        return "frame " + std::to_string(number) + ": " + reason;
    }

    AnimationDecoder decoder_;
    std::uint32_t count_;
    std::uint32_t shown_ = 0;
    bool failed_ = false;
    int timestamp_ = 0;
    const std::uint8_t* pixels_ = nullptr;
};

}  // namespace

std::unique_ptr<Frames> openWebpFrames(const std::uint8_t* bytes, std::size_t size, std::string& reason) {
    const Demuxer demuxer = openDemuxer(bytes, size, true, reason);
    if (!demuxer) return nullptr;
    const bool animated = (WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG) != 0;
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        reason = "memory exhausted";
        return nullptr;
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData data{bytes, size};
    AnimationDecoder decoder(WebPAnimDecoderNew(&data, &options));
    WebPAnimInfo info{};
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info)) {
        reason = "memory exhausted";
        return nullptr;
    }
    return std::make_unique<WebpFrames>(std::move(decoder), info, animated);
}

// The first frame of an animation is composed over a transparent canvas and
// blended with nothing: its data is decoded into the canvas at its place.
Decoded decodeWebp(const std::uint8_t* bytes, std::size_t size) {
    std::string reason;
    const Demuxer demuxer = openDemuxer(bytes, size, false, reason);
    if (!demuxer) return Decoded::refused(reason);
    const Frame first(demuxer.get(), 1);
    if (!first.found) return Decoded::refused("its chunks are damaged");
    const std::uint32_t width = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t height = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
    Decoded decoded;
    Picture& picture = decoded.picture;
    if (!allocatePicture(picture, width, height, reason)) return Decoded::refused(reason);
    const std::size_t stride = 4 * std::size_t{width};
    std::uint8_t* place = picture.rgba.data() + stride * static_cast<std::size_t>(first.at.y_offset) +
                          4 * static_cast<std::size_t>(first.at.x_offset);
    reason = decodeFrame(first.at.fragment, place, stride, first.at.width, first.at.height);
    if (!reason.empty()) return Decoded::refused(reason);
    // Opaque: no alpha of the frame's own, and no transparent canvas around it.
    picture.opaque = first.at.has_alpha == 0 && first.at.width == static_cast<int>(width) &&
                     first.at.height == static_cast<int>(height);
    return decoded;
}

}  // namespace bmp565
