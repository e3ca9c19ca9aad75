#include "decimation/EdgeListArena.h"

#include "base/HugePages.h"

#include <cstdlib>
#include <cstring>

namespace tsn {

EdgeListArena::~EdgeListArena() { std::free(begin_); }

void EdgeListArena::reserve(std::size_t bytes) {
    if (begin_) return;
    bytes = (bytes + 63) & ~std::size_t(63);
    if (bytes == 0) return;
    // Large blocks come as fresh zero pages, touched only as lists fill them.
    begin_ = static_cast<unsigned char*>(std::calloc(bytes, 1));
    if (!begin_) return; // lists fall back to the general allocator
    next_ = begin_;
    end_ = begin_ + bytes;
    // Read in the order of the collapses, that is at random.
    adviseHugePages(begin_, bytes);
}

void* EdgeListArena::allocate(std::size_t bytes) {
    bytes = (bytes + kStep - 1) & ~(kStep - 1);
    const std::size_t size = bytes / kStep;
    if (begin_ && size > 0 && size < kFreeSizes && free_[size]) {
        void* p = free_[size];
        std::memcpy(&free_[size], p, sizeof(void*));
        return p;
    }
    if (std::size_t(end_ - next_) >= bytes) {
        void* p = next_;
        next_ += bytes;
        return p;
    }
    return ::operator new(bytes);
}

void EdgeListArena::deallocate(void* p, std::size_t bytes) {
    if (!owns(p)) {
        ::operator delete(p);
        return;
    }
    const std::size_t size = ((bytes + kStep - 1) & ~(kStep - 1)) / kStep;
    if (size == 0 || size >= kFreeSizes) return; // released with its block
    std::memcpy(p, &free_[size], sizeof(void*));
    free_[size] = p;
}

} // namespace tsn
