// Any bytes as a source file: the tool must not crash, and what it writes
// must follow the layout rule, whatever the bytes are.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "bitmap/bitmap.h"
#include "driver/counters.h"

namespace {

std::string dir;

std::vector<std::uint8_t> readAll(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    std::uint8_t chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

void removeDir() {
    std::remove((dir + "/in.bmp").c_str());
    std::remove((dir + "/in_s.bmp").c_str());
    rmdir(dir.c_str());
}

bool accepted(const std::uint8_t* data, std::size_t size) {
    return size >= bmp565::kHeaderSize && data[0] == 'B' && data[1] == 'M' && data[28] == 24 && data[29] == 0;
}

// The folder for temporary files, as mktemp(1) chooses it.
std::string temporaryFolder() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = temporaryFolder() + "/bmp565-fuzz-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        std::perror(("fuzz_convert: " + pattern).c_str());
        std::abort();
    }
    dir = pattern;
    std::atexit(removeDir);
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();  // rejection lines are not the point here
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string src = dir + "/in.bmp", dst = dir + "/in_s.bmp";
    std::FILE* f = std::fopen(src.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
    std::string name = src;
    char* argv[] = {const_cast<char*>("bmp565"), &name[0], nullptr};
    const std::int32_t rejectedBefore = bmp565::UnlawFileCount;
    std::FILE* in = std::fopen(src.c_str(), "rb");
    if (!in) std::abort();
    bmp565::analyBmp(in, name.c_str(), 2, argv);
    const std::vector<std::uint8_t> out = readAll(dst);
    if (!accepted(data, size)) {
        if (!out.empty() || bmp565::UnlawFileCount != rejectedBefore + 1) std::abort();
        return 0;
    }
    const std::size_t groups = (size - bmp565::kHeaderSize) / 3;
    std::vector<std::uint8_t> expected(data, data + bmp565::kHeaderSize);
    expected.resize(bmp565::kHeaderSize + 2 * groups);
    bmp565::packPixelsReference(data + bmp565::kHeaderSize, groups, expected.data() + bmp565::kHeaderSize);
    if (out != expected || bmp565::UnlawFileCount != rejectedBefore) std::abort();
    std::remove(dst.c_str());
    return 0;
}
