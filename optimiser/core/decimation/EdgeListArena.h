#pragma once
// Storage for the vertices' edge lists during one run. A million small
// lists, each from the general allocator, cost one allocation and one free
// apiece and lie between the allocator's headers wherever it found room.
// Inside a run they come from one block instead, handed out in order, so
// that the lists of neighbouring vertices lie side by side; a list that
// grows takes a fresh piece of the block and leaves its old one unused until
// the run ends, when the block is released at once. Outside a run (and once
// the block is used up) lists are allocated as usual.
#include <cstddef>
#include <cstdint>
#include <new>

namespace tsn {

class EdgeListArena {
public:
    explicit EdgeListArena(std::size_t bytes);
    ~EdgeListArena();
    EdgeListArena(const EdgeListArena&) = delete;
    EdgeListArena& operator=(const EdgeListArena&) = delete;

    // Makes this block the one the thread's edge lists come from, until
    // deactivate() or the block's end of life.
    void activate();
    void deactivate();

    static void* allocate(std::size_t bytes);
    static void deallocate(void* p);

private:
    unsigned char* begin_ = nullptr;
    unsigned char* next_ = nullptr;
    unsigned char* end_ = nullptr;
    EdgeListArena* previous_ = nullptr;
    bool active_ = false;
};

template <class T>
struct EdgeListAllocator {
    using value_type = T;
    EdgeListAllocator() = default;
    template <class U>
    EdgeListAllocator(const EdgeListAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(EdgeListArena::allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) { EdgeListArena::deallocate(p); }
    template <class U>
    bool operator==(const EdgeListAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const EdgeListAllocator<U>&) const { return false; }
};

} // namespace tsn
