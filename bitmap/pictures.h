// What a file that starts as a picture looks like: the signatures of the
// picture formats that a user may drop onto the tools or name as an output,
// judged from the first bytes of the file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bmp565 {

enum class PictureKind { none, bitmap, png, jpeg, gif, webp };

namespace detail {

inline bool startsWith(const std::uint8_t* head, std::size_t count, const char* signature, std::size_t size) {
    if (count < size) return false;
    for (std::size_t i = 0; i < size; ++i) {
        if (head[i] != static_cast<std::uint8_t>(signature[i])) return false;
    }
    return true;
}

}  // namespace detail

inline PictureKind pictureKindOf(const std::uint8_t* head, std::size_t count) {
    if (detail::startsWith(head, count, "BM", 2)) return PictureKind::bitmap;
    if (detail::startsWith(head, count, "\x89PNG\r\n\x1a\n", 8)) return PictureKind::png;
    if (detail::startsWith(head, count, "\xff\xd8\xff", 3)) return PictureKind::jpeg;
    if (detail::startsWith(head, count, "GIF87a", 6) || detail::startsWith(head, count, "GIF89a", 6)) {
        return PictureKind::gif;
    }
    // RIFF, the file's size less 8, then the form.
    if (count >= 12 && detail::startsWith(head, count, "RIFF", 4) && detail::startsWith(head + 8, 4, "WEBP", 4)) {
        return PictureKind::webp;
    }
    return PictureKind::none;
}

}  // namespace bmp565
