// picture_dump SOURCE OUTPUT: decodes SOURCE as bmp565-export does and
// writes "WIDTH HEIGHT\n" and then its pixels, four bytes each (red, green,
// blue, alpha), rows top-down, to OUTPUT.
//
// picture_dump --frames SOURCE OUTPUT: composes every frame of the GIF or
// WebP SOURCE and writes "WIDTH HEIGHT\n", then for each frame "DELAY\n"
// (milliseconds) and its pixels as above, and at the end "loops STORED
// COUNT\n" (STORED 1 where the file stores a loop count).
//
// Where the source is refused, its reason goes to standard error, OUTPUT is
// removed and the status is 1. The suites compare the pixels, at 8 bits a
// channel, with pictures decoded by other programs.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decode/decode.h"
#include "decode/frames.h"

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

bool writeText(std::FILE* file, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

bool writeWhole(const char* name, const bmp565::Picture& picture) {
    std::FILE* file = std::fopen(name, "wb");
    if (!file) return false;
    bool ok = writeText(file, std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n");
    ok = ok && std::fwrite(picture.rgba.data(), 1, picture.rgba.size(), file) == picture.rgba.size();
    return std::fclose(file) == 0 && ok;
}

int refuse(const std::string& reason, const char* output) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    std::remove(output);
    return 1;
}

int dumpPicture(const std::vector<std::uint8_t>& bytes, const char* output) {
    const bmp565::Decoded decoded = bmp565::decodePicture(bytes.data(), bytes.size());
    if (!decoded.ok()) return refuse(decoded.reason, output);
    if (writeWhole(output, decoded.picture)) return 0;
    std::perror(output);
    return 2;
}

int dumpFrames(const std::vector<std::uint8_t>& bytes, const char* output) {
    std::string reason;
    const std::unique_ptr<bmp565::Frames> frames = bmp565::openFrames(bytes.data(), bytes.size(), reason);
    if (!frames) return refuse(reason, output);
    std::FILE* file = std::fopen(output, "wb");
    if (!file) {
        std::perror(output);
        return 2;
    }
    const std::size_t size = std::size_t{4} * frames->width() * frames->height();
    bool ok = writeText(file, std::to_string(frames->width()) + " " + std::to_string(frames->height()) + "\n");
    while (ok && frames->next()) {
        ok = writeText(file, std::to_string(frames->delayMs()) + "\n") &&
             std::fwrite(frames->pixels(), 1, size, file) == size;
    }
    const bmp565::LoopCount loops = frames->loops();
    ok = ok && writeText(file, "loops " + std::to_string(loops.stored) + " " + std::to_string(loops.count) + "\n");
    ok = std::fclose(file) == 0 && ok;
    if (!frames->failure().empty()) return refuse(frames->failure(), output);
    if (ok) return 0;
    std::perror(output);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const bool everyFrame = argc == 4 && std::strcmp(argv[1], "--frames") == 0;
    if (argc != 3 && !everyFrame) {
        std::fputs("usage: picture_dump [--frames] SOURCE OUTPUT\n", stderr);
        return 2;
    }
    const char* source = argv[argc - 2];
    const char* output = argv[argc - 1];
    std::vector<std::uint8_t> bytes;
    if (!readWhole(source, bytes)) {
        std::perror(source);
        return 2;
    }
    return everyFrame ? dumpFrames(bytes, output) : dumpPicture(bytes, output);
}
