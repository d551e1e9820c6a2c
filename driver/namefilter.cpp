#include <cstring>

#include "driver/driver.h"

namespace bmp565 {

namespace {

bool isByte(char c, char lower) { return c == lower || c == lower - ('a' - 'A'); }

}  // namespace

// Byte by byte, so a double-byte character counts as two bytes. Converted
// files end in "_s.bmp"; the bare name "_s.bmp" is still a source.
std::int32_t isBmpFileName2(const char* buf) {
    const std::size_t len = std::strlen(buf);
    if (len < 4) return 0;
    const char* ext = buf + len - 4;
    if (ext[0] != '.' || !isByte(ext[1], 'b') || !isByte(ext[2], 'm') || !isByte(ext[3], 'p')) return 0;
    if (len >= 7 && ext[-2] == '_' && ext[-1] == 's') return 0;
    return 1;
}

}  // namespace bmp565
