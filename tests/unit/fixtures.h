// Small bitmaps and files for the tests, built byte by byte.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"

namespace bmp565::test {

using Bytes = std::vector<std::uint8_t>;

inline void putLe(Bytes& out, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A bitmap of `bits` per pixel whose pixel data starts at `offset`; rows are
// padded to four bytes and the pixel bytes count 1, 2, 3, ...
inline Bytes makeBitmap(std::int32_t width, std::int32_t height, int bits = 24, std::uint32_t offset = 54) {
    const std::size_t row = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    Bytes out(offset + row * static_cast<std::size_t>(height));
    out[0] = 'B';
    out[1] = 'M';
    putLe(out, 2, static_cast<std::uint32_t>(out.size()), 4);
    putLe(out, 10, offset, 4);
    putLe(out, 14, 40, 4);
    putLe(out, 18, static_cast<std::uint32_t>(width), 4);
    putLe(out, 22, static_cast<std::uint32_t>(height), 4);
    putLe(out, 26, 1, 2);
    putLe(out, 28, static_cast<std::uint32_t>(bits), 2);
    for (std::size_t i = offset; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i - offset + 1);
    return out;
}

// What a converted file must hold, worked out by the plain loop.
inline Bytes expectedOutput(const Bytes& source) {
    Bytes out(source.begin(), source.begin() + kHeaderSize);
    const std::size_t groups = (source.size() - kHeaderSize) / 3;
    out.resize(kHeaderSize + 2 * groups);
    packPixelsReference(source.data() + kHeaderSize, groups, out.data() + kHeaderSize);
    return out;
}

inline Bytes randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes out(count);
    for (auto& b : out) b = static_cast<std::uint8_t>(gen());
    return out;
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

inline Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh directory per test, removed afterwards.
class TempDir {
public:
    TempDir() {
        static unsigned serial = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("bmp565-unit-" + std::to_string(std::random_device{}()) + "-" + std::to_string(++serial));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Gives its bytes in pieces no larger than the conversion asks for, and fails
// for good once `failAfter` bytes have gone out.
class MemorySource : public ByteSource {
public:
    MemorySource(Bytes bytes, std::size_t failAfter = SIZE_MAX) : bytes_(std::move(bytes)), failAfter_(failAfter) {}
    std::size_t read(std::uint8_t* buf, std::size_t size) override {
        const std::size_t limit = std::min(bytes_.size(), failAfter_);
        const std::size_t n = std::min(size, limit - std::min(limit, at_));
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, buf);
        at_ += n;
        failed_ = n < size && at_ >= failAfter_ && at_ < bytes_.size();
        return n;
    }
    bool failed() const override { return failed_; }

private:
    Bytes bytes_;
    std::size_t failAfter_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

// Keeps what it is given; may refuse to open, or fail once it holds `room` bytes.
class MemorySink : public ByteSink {
public:
    explicit MemorySink(bool opens = true, std::size_t room = SIZE_MAX) : opens_(opens), room_(room) {}
    bool open() override {
        ++opened;
        return opens_;
    }
    bool write(const std::uint8_t* buf, std::size_t size) override {
        if (bytes.size() + size > room_) return false;
        bytes.insert(bytes.end(), buf, buf + size);
        writeEnds.push_back(bytes.size());
        return true;
    }
    Bytes bytes;
    // Where each write ended.
    std::vector<std::size_t> writeEnds;
    int opened = 0;

private:
    bool opens_;
    std::size_t room_;
};

}  // namespace bmp565::test
