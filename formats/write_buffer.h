// The one write buffer of the formats: what they write is gathered into
// blocks of 256 KiB, so that a write call to the sink carries many rows, and
// each format writes its text straight into the block (room(), end(),
// advance()) or hands it bytes (put()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"

namespace bmp565 {

class WriteBuffer {
public:
    static constexpr std::size_t kBlockBytes = 256 * 1024;

    explicit WriteBuffer(ByteSink& sink) : sink_(sink), bytes_(kBlockBytes) {}

    std::size_t room() const { return bytes_.size() - used_; }
    std::uint8_t* end() { return bytes_.data() + used_; }
    void advance(std::size_t size) { used_ += size; }

    // Room for at least `size` bytes, the block written out first where it
    // lacks it; false where that write failed.
    bool makeRoom(std::size_t size) { return room() >= size || flush(); }

    bool put(const std::uint8_t* bytes, std::size_t size) {
        if (size > room() && !flush()) return false;
        if (size > room()) return sink_.write(bytes, size);
        std::memcpy(end(), bytes, size);
        used_ += size;
        return true;
    }

    bool put(const std::string& text) { return put(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); }

    bool flush() {
        const std::size_t size = used_;
        used_ = 0;
        return size == 0 || sink_.write(bytes_.data(), size);
    }

private:
    ByteSink& sink_;
    std::vector<std::uint8_t> bytes_;
    std::size_t used_ = 0;
};

}  // namespace bmp565
