// WebP through libwebp: still pictures (lossy, lossless, with alpha) and
// animations, whose frames libwebp's animation decoder composes with WebP's
// own blending and disposal over a transparent canvas. A frame's delay is
// the difference of the decoder's time stamps: its stored duration in
// milliseconds.
//
// Refused: a canvas beyond kPictureLimit and an animation whose frames
// together pass kAnimationLimit (both before anything is allocated), a file
// shorter than its RIFF header says, damaged chunks or compressed data, and
// an animation without a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "decode/frames.h"
#include "decode/decode.h"

namespace bmp565 {

// The frames of the WebP in `bytes`, a still picture being one frame; null
// where it is refused before its first frame (the reason says why).
std::unique_ptr<Frames> openWebpFrames(const std::uint8_t* bytes, std::size_t size, std::string& reason);

// A still picture, or the first frame of an animation as shown: the frames
// after it are not decoded.
Decoded decodeWebp(const std::uint8_t* bytes, std::size_t size);

}  // namespace bmp565
