// picture_dump [--resize=WxH,FILTER,SPACE] SOURCE OUTPUT: decodes SOURCE as
// bmp565-export does and writes "WIDTH HEIGHT\n" and then its pixels, four
// bytes each (red, green, blue, alpha), rows top-down, to OUTPUT.
//
// With --resize, the picture is resized to W x H by the resize step, with
// FILTER (automatic, box, triangle, catmull-rom, mitchell or cubic-bspline)
// in SPACE (linear light or the stored values): the resampling suite checks
// it against ImageMagick and Pillow through it. A size that the step
// refuses is refused as a source is.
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
#include "steps/resize.h"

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

struct Resize {
    unsigned width = 0, height = 0;
    bmp565::ResizeFilter filter = bmp565::ResizeFilter::automatic;
    bmp565::ResizeSpace space = bmp565::ResizeSpace::linearLight;
};

bool parseResize(const char* text, Resize& resize) {
    char filter[32] = "", space[32] = "";
    if (std::sscanf(text, "--resize=%ux%u,%31[a-z-],%31[a-z]", &resize.width, &resize.height, filter, space) != 4) {
        return false;
    }
    using bmp565::ResizeFilter;
    const struct {
        const char* name;
        ResizeFilter filter;
    } filters[] = {{"automatic", ResizeFilter::automatic},   {"box", ResizeFilter::box},
                   {"triangle", ResizeFilter::triangle},     {"catmull-rom", ResizeFilter::catmullRom},
                   {"mitchell", ResizeFilter::mitchell},     {"cubic-bspline", ResizeFilter::cubicBSpline}};
    bool known = false;
    for (const auto& named : filters) {
        if (std::strcmp(filter, named.name) == 0) {
            resize.filter = named.filter;
            known = true;
        }
    }
    resize.space = std::strcmp(space, "stored") == 0 ? bmp565::ResizeSpace::storedValues
                                                      : bmp565::ResizeSpace::linearLight;
    return known && (std::strcmp(space, "stored") == 0 || std::strcmp(space, "linear") == 0);
}

int refuse(const std::string& reason, const char* output) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    std::remove(output);
    return 1;
}

// Writes SOURCE's picture, resized first where RESIZE is given.
int dumpPicture(const std::vector<std::uint8_t>& bytes, const char* output, const Resize* resize) {
    bmp565::Decoded decoded = bmp565::decodePicture(bytes.data(), bytes.size());
    bmp565::Picture& picture = decoded.picture;
    if (decoded.ok() && resize) {
        decoded.reason = bmp565::resizeRefusal(picture.width, picture.height, resize->width, resize->height);
    }
    if (!decoded.ok()) return refuse(decoded.reason, output);
    if (resize) bmp565::resizePicture(picture, resize->width, resize->height, resize->filter, resize->space);
    if (writeWhole(output, picture)) return 0;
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
    Resize resize;
    const bool resizing = argc == 4 && std::strncmp(argv[1], "--resize=", 9) == 0;
    if (resizing && !parseResize(argv[1], resize)) argc = 0;
    if (everyFrame || resizing) {
        ++argv;
        --argc;
    }
    if (argc != 3) {
        std::fputs("usage: picture_dump [--frames | --resize=WxH,FILTER,linear|stored] SOURCE OUTPUT\n", stderr);
        return 2;
    }
    const char* source = argv[argc - 2];
    const char* output = argv[argc - 1];
    std::vector<std::uint8_t> bytes;
    if (!readWhole(source, bytes)) {
        std::perror(source);
        return 2;
    }
    if (everyFrame) return dumpFrames(bytes, output);
    return dumpPicture(bytes, output, resizing ? &resize : nullptr);
}
