// jpeg_floor JPEG: the floor of bmp565-export's JPEG path, TurboJPEG's own
// decoding alone. Reads JPEG whole and decodes it once with tjDecompress2
// into 8-bit RGB (accurate DCT and smooth upsampling, as the export
// decodes), writing nothing; prints nothing and exits with 0 where it was
// decoded. Built by bench/jpeg.sh: c++ -O2 jpeg_floor.cpp -lturbojpeg.
#include <turbojpeg.h>

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: jpeg_floor JPEG\n", stderr);
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<unsigned char> jpeg;
    unsigned char block[1 << 16];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) jpeg.insert(jpeg.end(), block, block + got);
    std::fclose(file);
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colours = 0;
    if (!handle || tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colours) != 0) {
        std::fprintf(stderr, "%s: %s\n", argv[1], tjGetErrorStr2(handle));
        return 1;
    }
    // Left as allocated: the decoder writes every byte.
    const std::unique_ptr<unsigned char[]> rgb(new unsigned char[3 * static_cast<std::size_t>(width) * height]);
    if (tjDecompress2(handle, jpeg.data(), jpeg.size(), rgb.get(), width, 0, height, TJPF_RGB, 0) != 0) {
        std::fprintf(stderr, "%s: %s\n", argv[1], tjGetErrorStr2(handle));
        return 1;
    }
    tjDestroy(handle);
    return 0;
}
