#pragma once

#include <cstddef>
#include <limits>
#include <new>

namespace ferrox::internal {

// The memory of specification objects and attributes, which a container
// read makes by the hundred thousand and a model frees together: blocks are
// cut one after another from 64 KiB slabs of the allocating thread, and a
// slab goes back to the system when its last block is freed (from any
// thread) and its thread has moved on to another slab or ended. Blocks
// larger than 1 KiB come from the global operator new.
class CATSchema_ObjectPool
{
public:
    static void* Allocate(std::size_t size);
    // `size` is the one given to Allocate.
    static void Release(void* block, std::size_t size) noexcept;
};

// Gives a class and its subclasses pooled storage; the sized delete gets the
// size of the object's own class through the virtual destructor.
struct CATSchema_Pooled
{
    static void* operator new(std::size_t size) { return CATSchema_ObjectPool::Allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept
    {
        CATSchema_ObjectPool::Release(block, size);
    }
};

// The pool as a standard allocator, for std::allocate_shared of the links
// an attribute holds (the object and its count share one block).
template <class T>
struct CATSchema_PoolAllocator
{
    static_assert(alignof(T) <= 16, "pool blocks are aligned to 16 bytes");
    using value_type = T;

    CATSchema_PoolAllocator() noexcept = default;
    template <class U>
    CATSchema_PoolAllocator(const CATSchema_PoolAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(CATSchema_ObjectPool::Allocate(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t n) noexcept { CATSchema_ObjectPool::Release(block, n * sizeof(T)); }
    template <class U>
    bool operator==(const CATSchema_PoolAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace ferrox::internal
