// The floor of a PNG export: libspng's decode of the whole picture to 8-bit
// RGBA (spng_decode_image, tRNS applied) and nothing else, as a process that
// reads the file and exits, so that its time and instructions stand beside
// those of `bmp565-export --format=raw` of the same file:
//   png_decode FILE [TIMES]      decodes FILE TIMES times (1 unless given)
// Exit status 1, with libspng's reason, where it cannot decode FILE.
#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: png_decode FILE [TIMES]\n");
        return 2;
    }
    std::vector<char> file;
    if (std::FILE* in = std::fopen(argv[1], "rb")) {
        char block[1 << 16];
        for (std::size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;) file.insert(file.end(), block, block + got);
        std::fclose(in);
    }
    const int times = argc > 2 ? std::atoi(argv[2]) : 1;
    for (int i = 0; i < times; ++i) {
        const std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(0), spng_ctx_free);
        std::size_t size = 0;
        int error = spng_set_png_buffer(context.get(), file.data(), file.size());
        if (error == 0) error = spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size);
        std::unique_ptr<unsigned char, void (*)(void*)> pixels(static_cast<unsigned char*>(std::malloc(size)), std::free);
        if (error == 0 && !pixels) error = SPNG_EMEM;
        if (error == 0) error = spng_decode_image(context.get(), pixels.get(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
        if (error != 0) {
            std::fprintf(stderr, "png_decode: %s: %s\n", argv[1], spng_strerror(error));
            return 1;
        }
    }
    return 0;
}
