#pragma once

#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>

// In AddressSanitizer builds every block goes through the checked path,
// which poisons the gaps between blocks.
#if defined(__SANITIZE_ADDRESS__)
#define CATSCHEMA_POOL_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CATSCHEMA_POOL_CHECKED 1
#endif
#endif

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
    static constexpr std::size_t SlabSize = 64 * 1024;
    static constexpr std::size_t Largest = 1024;

    // A thread's slab and the blocks cut from it so far. A loop that makes
    // many blocks takes its thread's once (ThisThread) and cuts from it
    // directly, without a thread-local lookup per block; it must not be
    // used on another thread.
    class Local
    {
    public:
        Local() = default;
        Local(const Local&) = delete;
        Local& operator=(const Local&) = delete;
        ~Local() { Leave(); }

        void* Allocate(std::size_t size)
        {
#ifndef CATSCHEMA_POOL_CHECKED
            const std::size_t rounded = (size + 15) & ~std::size_t(15);
            if (rounded <= Largest && myUsed + rounded <= SlabSize && mySlab != nullptr) {
                char* block = mySlab + myUsed;
                myUsed += rounded;
                ++myBlocks;
                return block;
            }
#endif
            return AllocateSlow(size);
        }

    private:
        void* AllocateSlow(std::size_t size);
        void Leave() noexcept;

        char* mySlab = nullptr;
        std::size_t myUsed = SlabSize;
        std::size_t myBlocks = 0;
    };

    static Local& ThisThread() noexcept;
    static void* Allocate(std::size_t size) { return ThisThread().Allocate(size); }
    // `size` is the one given to Allocate.
    static void Release(void* block, std::size_t size) noexcept;
};

// A pooled object of class T cut from `local`, default-initialised (not
// cleared first); `delete` gives it back as one made with `new T` would.
template <class T>
T* CATSchema_NewPooled(CATSchema_ObjectPool::Local& local)
{
    static_assert(std::is_nothrow_default_constructible_v<T>, "the block is not given back if construction throws");
    return ::new (local.Allocate(sizeof(T))) T;
}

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
