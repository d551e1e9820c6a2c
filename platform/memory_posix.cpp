#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/memory.h"

namespace bmp565 {
namespace {

// Blocks from this size are mapped on their own, at a boundary of a huge page.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

// The block starts at a boundary of a huge page; the huge pages it holds
// whole are advised, and its tail, in small pages, takes no more than the
// bytes need.
bool LargeBlock::allocate(std::size_t size) {
    release();
#ifdef MADV_HUGEPAGE
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (size >= kHugePage && size <= SIZE_MAX - 2 * kHugePage && page != 0 && kHugePage % page == 0) {
        const std::size_t length = (size + page - 1) / page * page;
        void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return false;
        auto* start = static_cast<std::uint8_t*>(mapped);
        const std::size_t before = (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
        if (before != 0) munmap(start, before);
        munmap(start + before + length, kHugePage - before);
        bytes_ = start + before;
        size_ = size;
        mapped_ = length;
        // Only advice: where the system gives no huge page, small ones serve.
        madvise(bytes_, size / kHugePage * kHugePage, MADV_HUGEPAGE);
        return true;
    }
#endif
    bytes_ = static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
    size_ = bytes_ ? size : 0;
    return bytes_ != nullptr;
}

void LargeBlock::release() {
    if (mapped_ != 0) {
        munmap(bytes_, mapped_);
    } else {
        std::free(bytes_);
    }
    bytes_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}

}  // namespace bmp565
