#pragma once
// Storage for the vertices' edge lists during one run. A million small
// lists, each from the general allocator, cost one allocation and one free
// apiece and lie between the allocator's headers wherever it found room.
// Inside a run they come from one block instead, handed out in order, so
// that the lists of neighbouring vertices lie side by side; a list that
// grows takes a chunk that an earlier list gave back at that size, or else a
// fresh one, and gives its old chunk back for a later list of its size (so
// that a run's merges do not keep claiming new memory), until the run ends
// and the block is released at once. Once the block is used up, and for
// lists without a block, chunks come from the general allocator.
//
// Each list's allocator names its block, so that nothing depends on the
// thread a list is filled, grown or freed on: a run may be set up on one
// thread and taken further on another while other runs come and go.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace tsn {

class EdgeListArena {
public:
    EdgeListArena() = default;
    ~EdgeListArena();
    EdgeListArena(const EdgeListArena&) = delete;
    EdgeListArena& operator=(const EdgeListArena&) = delete;

    // Takes a block of at least `bytes` to hand pieces out of; a second call
    // keeps the first block. Without memory for it the lists use the general
    // allocator.
    void reserve(std::size_t bytes);

    void* allocate(std::size_t bytes);
    // A chunk of the block stays in it until the block goes, for the next
    // chunk of its size; any other goes back to the general allocator.
    void deallocate(void* p, std::size_t bytes);

    bool owns(const void* p) const {
        const unsigned char* q = static_cast<const unsigned char*>(p);
        return begin_ && q >= begin_ && q < end_;
    }

private:
    // Chunks come in steps of 16 bytes; those given back are kept per size
    // up to kFreeSizes steps, each list linked through its chunks' first
    // bytes.
    static constexpr std::size_t kStep = 16, kFreeSizes = 64;
    void* free_[kFreeSizes] = {};
    unsigned char* begin_ = nullptr;
    unsigned char* next_ = nullptr;
    unsigned char* end_ = nullptr;
};

// An allocator over one block (or, without one, the general allocator).
// It travels with the list's buffer on copy, move and swap, so that every
// piece is given back to where it came from; two allocators are equal when
// they name the same block.
template <class T>
struct EdgeListAllocator {
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    EdgeListAllocator() = default;
    explicit EdgeListAllocator(EdgeListArena* block) : arena(block) {}
    template <class U>
    EdgeListAllocator(const EdgeListAllocator<U>& other) : arena(other.arena) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        return static_cast<T*>(arena ? arena->allocate(bytes) : ::operator new(bytes));
    }
    void deallocate(T* p, std::size_t n) {
        if (arena) arena->deallocate(p, n * sizeof(T));
        else ::operator delete(p);
    }
    template <class U>
    bool operator==(const EdgeListAllocator<U>& other) const {
        return arena == other.arena;
    }
    template <class U>
    bool operator!=(const EdgeListAllocator<U>& other) const {
        return arena != other.arena;
    }

    EdgeListArena* arena = nullptr;
};

} // namespace tsn
