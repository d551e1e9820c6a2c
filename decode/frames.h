// Animations decoded one frame at a time, each frame as a viewer shows it:
// the whole screen (canvas) of the animation, composed over what the frame
// before it left there. Only the frames' own memory is held: a GIF keeps its
// canvas, the canvas it saved for a frame that is undone afterwards, and one
// line of indices; a WebP keeps libwebp's canvas and the one it blends over.
//
// Everything here takes bytes, which must outlive the frames, and opens no
// file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bitmap/headers.h"

namespace bmp565 {

// All the frames of an animation together hold at most this many pixels,
// each frame counted as its whole screen: what one picture may hold. Ten
// thousand empty frames over a screen of 200 x 200 pixels are refused so,
// whatever little the file holds.
constexpr std::uint64_t kAnimationLimit = kPictureLimit;

// How often an animation is played again after its first play, as its file
// stores it. A GIF stores it in a NETSCAPE2.0 (or ANIMEXTS1.0) block; a GIF
// without one is played once. A WebP animation stores it in its ANIM chunk.
// A count of 0 is for ever.
struct LoopCount {
    bool stored = false;
    std::uint32_t count = 0;
};

class Frames {
public:
    Frames(const Frames&) = delete;
    Frames& operator=(const Frames&) = delete;
    virtual ~Frames() = default;

    // The screen, which every frame fills.
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

    // Composes the next frame. False after the last frame, with failure()
    // empty, or where the file is damaged, with failure() saying why; no
    // frame comes after a false.
    virtual bool next() = 0;

    // The frame that next() composed: 4 * width * height bytes, red, green,
    // blue and alpha of each pixel, rows top-down. Valid until the next call.
    virtual const std::uint8_t* pixels() const = 0;

    // How long the frame is shown, in milliseconds.
    std::uint32_t delayMs() const { return delayMs_; }

    // Known once every frame has been composed (a GIF may store it anywhere
    // before its end, though it stores it before its first frame as a rule).
    LoopCount loops() const { return loops_; }

    const std::string& failure() const { return failure_; }

protected:
    Frames(std::uint32_t width, std::uint32_t height) : width_(width), height_(height) {}

    // Always false, for `return fail(...)`.
    bool fail(std::string reason) {
        failure_ = std::move(reason);
        return false;
    }

    std::uint32_t delayMs_ = 0;
    LoopCount loops_;

private:
    std::uint32_t width_;
    std::uint32_t height_;
    std::string failure_;
};

// The frames of a GIF or a WebP, by its first bytes; null, with the reason,
// where it is neither or is refused before its first frame (its header, its
// screen beyond the limit).
std::unique_ptr<Frames> openFrames(const std::uint8_t* bytes, std::size_t size, std::string& reason);

}  // namespace bmp565
