// A large block of memory for what a run holds whole (a source read whole),
// left uncleared. On Linux it is laid in transparent huge pages where the
// system gives them on request (madvise), so that filling it costs a page
// fault each 2 MiB rather than each 4 KiB: on a virtual machine, faulting in
// a picture's 4 KiB pages took five times as long as reading its bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bmp565 {

class LargeBlock {
public:
    LargeBlock() = default;
    ~LargeBlock() { release(); }
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;

    // Room for `size` bytes (at least one), what was held let go. False
    // where the memory cannot be had.
    bool allocate(std::size_t size);
    void release();

    std::uint8_t* data() const { return bytes_; }
    std::size_t size() const { return size_; }

private:
    std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;  // the length mapped, where it is mapped rather than allocated
};

}  // namespace bmp565
