// The one write buffer of the formats: what they write is gathered into
// blocks of 256 KiB, so that a write call to the sink carries many rows, and
// each format writes its text straight into the block (room(), end(),
// advance()) or hands it bytes (put()). One buffer serves a whole output,
// every picture of a table, so that its block is had once.
//
// Where the sink goes back over what it holds (ByteSink::revisits: a file
// published once whole), the buffer moves to an earlier offset of the
// output and reads back what it wrote there: a table whose fields are known
// only once its pictures are written is written last, over its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "bitmap/bitmap.h"

namespace bmp565 {

class WriteBuffer {
public:
    static constexpr std::size_t kBlockBytes = 256 * 1024;

    // The block is left uncleared: only what is written into it is sent.
    explicit WriteBuffer(ByteSink& sink) : sink_(sink), bytes_(new std::uint8_t[kBlockBytes]) {}

    std::size_t room() const { return kBlockBytes - used_; }
    std::uint8_t* end() { return bytes_.get() + used_; }
    void advance(std::size_t size) { used_ += size; }

    // Where the next byte goes, counted from the output's start.
    std::uint64_t position() const { return sent_ + used_; }

    // Room for at least `size` bytes, the block written out first where it
    // lacks it; false where that write failed.
    bool makeRoom(std::size_t size) { return room() >= size || flush(); }

    bool put(const std::uint8_t* bytes, std::size_t size) {
        if (size > room() && !flush()) return false;
        if (size > room()) {
            sent_ += size;
            return sink_.write(bytes, size);
        }
        std::memcpy(end(), bytes, size);
        used_ += size;
        return true;
    }

    bool put(const std::string& text) { return put(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); }

    // `count` zero bytes.
    bool putZeros(std::uint64_t count) {
        while (count > 0) {
            if (!makeRoom(1)) return false;
            const std::size_t part = count < room() ? static_cast<std::size_t>(count) : room();
            std::memset(end(), 0, part);
            advance(part);
            count -= part;
        }
        return true;
    }

    bool flush() {
        const std::size_t size = used_;
        used_ = 0;
        sent_ += size;
        return size == 0 || sink_.write(bytes_.get(), size);
    }

    bool revisits() const { return sink_.revisits(); }

    // Goes on writing at `offset` of the output, what is gathered written out
    // first. Only where revisits().
    bool moveTo(std::uint64_t offset) {
        if (!flush() || !sink_.seek(offset)) return false;
        sent_ = offset;
        return true;
    }

    // Reads the `size` bytes written at `offset` into `bytes`; the next write
    // goes after them. Only where revisits().
    bool readBack(std::uint64_t offset, std::uint8_t* bytes, std::size_t size) {
        if (!moveTo(offset) || !sink_.readBack(bytes, size)) return false;
        sent_ += size;
        return true;
    }

private:
    ByteSink& sink_;
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t used_ = 0;
    std::uint64_t sent_ = 0;  // the output's bytes before the block's first
};

// A sink that keeps nothing and counts what it is given: a first reading of
// the pictures that learns what they take.
class CountingSink : public ByteSink {
public:
    bool open() override { return true; }
    bool write(const std::uint8_t*, std::size_t size) override {
        count_ += size;
        return true;
    }
    std::uint64_t count() const { return count_; }

private:
    std::uint64_t count_ = 0;
};

}  // namespace bmp565
