#include <cstdlib>

#include "platform/memory.h"

namespace bmp565 {

// Windows gives large pages only to a process with the right to lock pages
// in memory: the block is an ordinary one.
bool LargeBlock::allocate(std::size_t size) {
    release();
    bytes_ = static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
    size_ = bytes_ ? size : 0;
    return bytes_ != nullptr;
}

void LargeBlock::release() {
    std::free(bytes_);
    bytes_ = nullptr;
    size_ = 0;
}

}  // namespace bmp565
