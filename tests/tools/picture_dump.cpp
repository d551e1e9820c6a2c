// picture_dump SOURCE OUTPUT: decodes SOURCE as bmp565-export does and
// writes "WIDTH HEIGHT\n" and then its pixels, four bytes each (red, green,
// blue, alpha), rows top-down, to OUTPUT. Where the source is refused, its
// reason goes to standard error and the status is 1. The suites compare the
// pixels, at 8 bits a channel, with pictures decoded by other programs.
#include <cstdio>
#include <string>
#include <vector>

#include "decode/decode.h"

namespace {

bool readWhole(const char* name, std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(name, "rb");
    if (!file) return false;
    std::uint8_t chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool writeWhole(const char* name, const bmp565::Picture& picture) {
    std::FILE* file = std::fopen(name, "wb");
    if (!file) return false;
    const std::string head = std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n";
    bool ok = std::fwrite(head.data(), 1, head.size(), file) == head.size();
    ok = ok && std::fwrite(picture.rgba.data(), 1, picture.rgba.size(), file) == picture.rgba.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: picture_dump SOURCE OUTPUT\n", stderr);
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    if (!readWhole(argv[1], bytes)) {
        std::perror(argv[1]);
        return 2;
    }
    const bmp565::Decoded decoded = bmp565::decodePicture(bytes.data(), bytes.size());
    if (!decoded.ok()) {
        std::fprintf(stderr, "%s\n", decoded.reason.c_str());
        return 1;
    }
    if (writeWhole(argv[2], decoded.picture)) return 0;
    std::perror(argv[2]);
    return 2;
}
