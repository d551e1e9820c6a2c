// picture_dump [--resize=WxH,FILTER,SPACE] SOURCE OUTPUT: decodes SOURCE as
// bmp565-export does and writes "WIDTH HEIGHT\n" and then its pixels, four
// bytes each (red, green, blue, alpha), rows top-down, to OUTPUT. Where the
// source is refused, its reason goes to standard error and the status is 1.
// The suites compare the pixels, at 8 bits a channel, with pictures decoded
// by other programs.
//
// With --resize, the picture is resized to W x H by the resize step, with
// FILTER (automatic, box, triangle, catmull-rom, mitchell or cubic-bspline)
// in SPACE (linear light or the stored values): the resampling suite checks
// it against ImageMagick and Pillow through it. A size that the step
// refuses is refused as a source is.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "decode/decode.h"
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

bool writeWhole(const char* name, const bmp565::Picture& picture) {
    std::FILE* file = std::fopen(name, "wb");
    if (!file) return false;
    const std::string head = std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n";
    bool ok = std::fwrite(head.data(), 1, head.size(), file) == head.size();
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

}  // namespace

int main(int argc, char** argv) {
    Resize resize;
    const bool resizing = argc == 4 && std::strncmp(argv[1], "--resize=", 9) == 0;
    if (resizing && !parseResize(argv[1], resize)) argc = 0;
    if (resizing) {
        ++argv;
        --argc;
    }
    if (argc != 3) {
        std::fputs("usage: picture_dump [--resize=WxH,FILTER,linear|stored] SOURCE OUTPUT\n", stderr);
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    if (!readWhole(argv[1], bytes)) {
        std::perror(argv[1]);
        return 2;
    }
    bmp565::Decoded decoded = bmp565::decodePicture(bytes.data(), bytes.size());
    bmp565::Picture& picture = decoded.picture;
    if (decoded.ok() && resizing) {
        decoded.reason = bmp565::resizeRefusal(picture.width, picture.height, resize.width, resize.height);
    }
    if (!decoded.ok()) {
        std::fprintf(stderr, "%s\n", decoded.reason.c_str());
        return 1;
    }
    if (resizing) bmp565::resizePicture(picture, resize.width, resize.height, resize.filter, resize.space);
    if (writeWhole(argv[2], picture)) return 0;
    std::perror(argv[2]);
    return 2;
}
