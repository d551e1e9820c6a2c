// GIF through giflib's record API: each frame is read, line by line, only
// when it is asked for, never the whole file's frames at once.
//
// A frame is composed as browsers show it: over what the frame before left,
// its transparent index and any index beyond its colour table leaving the
// pixel below; its local colour table, else the global one; interlaced rows
// in their place. After it is shown, it is disposed of as it says: left
// (none, or an unknown method), its rectangle cleared to transparent
// (background; browsers ignore the background colour), or its rectangle put
// back as it was before it (previous; 4 counts as 3, as browsers take it).
// The screen is transparent before the first frame. A frame's delay is its
// stored hundredths of a second times 10 ms, but 0 and 1 hundredths, which
// browsers show for 100 ms.
//
// Refused: a screen beyond kPictureLimit (before anything is allocated),
// all the frames together beyond kAnimationLimit, a frame outside the screen
// or of no pixels, a frame without a colour table, an LZW code past the table
// of codes, a frame whose codes end before its last pixel, a file that ends
// before its trailer, and a file without a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "decode/frames.h"
#include "decode/decode.h"

namespace bmp565 {

// The frames of the GIF in `bytes`; null where its header is refused (the
// reason says why).
std::unique_ptr<Frames> openGifFrames(const std::uint8_t* bytes, std::size_t size, std::string& reason);

// The first frame as shown, alone: the frames after it are not read. Its
// palette is the first frame's colour table (its own, else the global one),
// the transparent index's alpha 0.
Decoded decodeGif(const std::uint8_t* bytes, std::size_t size);

}  // namespace bmp565
