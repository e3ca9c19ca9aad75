#include "decimation/EdgeListArena.h"

#include "base/HugePages.h"

#include <cstdlib>

namespace tsn {
namespace {

thread_local EdgeListArena* current = nullptr;
// Every block this thread has handed pieces out of and not yet released:
// a piece is recognised by its address, also after its block was
// deactivated, so that it is never given to the general allocator.
struct Range {
    const unsigned char* begin;
    const unsigned char* end;
};
thread_local Range active[4];
thread_local int activeCount = 0;

} // namespace

EdgeListArena::EdgeListArena(std::size_t bytes) {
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

EdgeListArena::~EdgeListArena() {
    deactivate();
    for (int i = 0; i < activeCount; ++i) {
        if (active[i].begin == begin_) {
            active[i] = active[--activeCount];
            break;
        }
    }
    std::free(begin_);
}

void EdgeListArena::activate() {
    if (active_ || !begin_) return;
    if (activeCount == int(sizeof(active) / sizeof(active[0]))) return;
    active[activeCount++] = Range{begin_, end_};
    previous_ = current;
    current = this;
    active_ = true;
}

void EdgeListArena::deactivate() {
    if (!active_) return;
    if (current == this) current = previous_;
    active_ = false;
}

void* EdgeListArena::allocate(std::size_t bytes) {
    bytes = (bytes + 15) & ~std::size_t(15);
    EdgeListArena* a = current;
    if (a && std::size_t(a->end_ - a->next_) >= bytes) {
        void* p = a->next_;
        a->next_ += bytes;
        return p;
    }
    return ::operator new(bytes);
}

void EdgeListArena::deallocate(void* p) {
    const unsigned char* q = static_cast<const unsigned char*>(p);
    for (int i = 0; i < activeCount; ++i)
        if (q >= active[i].begin && q < active[i].end) return; // released with its block
    ::operator delete(p);
}

} // namespace tsn
