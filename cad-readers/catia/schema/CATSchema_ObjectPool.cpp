#include "schema/CATSchema_ObjectPool.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef CATSCHEMA_POOL_CHECKED
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace ferrox::internal {

namespace {

constexpr std::size_t SlabSize = CATSchema_ObjectPool::SlabSize;
// The counter sits alone in the slab's first cache line.
constexpr std::size_t HeaderSize = 64;
constexpr std::size_t Largest = CATSchema_ObjectPool::Largest;
// Added to a slab's count while its thread cuts blocks from it, so that
// frees during that time never bring the count to 0; more than the blocks
// a slab can hold.
constexpr std::size_t Bias = SlabSize;
// In AddressSanitizer builds every block is followed by a poisoned gap,
// and a block is poisoned again when it is freed, so that overruns and
// uses after free are caught as with the global allocator.
#ifdef CATSCHEMA_POOL_CHECKED
constexpr std::size_t Gap = 16;
#else
constexpr std::size_t Gap = 0;
#endif

std::size_t Rounded(std::size_t size)
{
    return (size + 15) & ~std::size_t(15);
}

struct Slab
{
    std::atomic<std::size_t> live{Bias};
};

void Unref(Slab* slab, std::size_t count) noexcept
{
    if (slab->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
        slab->~Slab();
        ASAN_UNPOISON_MEMORY_REGION(slab, SlabSize);
        std::free(slab);
    }
}

thread_local CATSchema_ObjectPool::Local current;

} // namespace

CATSchema_ObjectPool::Local& CATSchema_ObjectPool::ThisThread() noexcept
{
    return current;
}

// The count of blocks cut replaces the bias when the thread leaves the slab.
void CATSchema_ObjectPool::Local::Leave() noexcept
{
    if (mySlab != nullptr) {
        Unref(reinterpret_cast<Slab*>(mySlab), Bias - myBlocks);
        mySlab = nullptr;
    }
}

void* CATSchema_ObjectPool::Local::AllocateSlow(std::size_t requested)
{
    std::size_t size = Rounded(requested);
    if (size > Largest) {
        return ::operator new(requested);
    }
    size += Gap;
    if (mySlab == nullptr || myUsed + size > SlabSize) {
        void* memory = std::aligned_alloc(SlabSize, SlabSize);
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        Leave();
        mySlab = reinterpret_cast<char*>(new (memory) Slab);
        ASAN_POISON_MEMORY_REGION(static_cast<char*>(memory) + HeaderSize, SlabSize - HeaderSize);
        myUsed = HeaderSize;
        myBlocks = 0;
    }
    void* block = mySlab + myUsed;
    ASAN_UNPOISON_MEMORY_REGION(block, requested);
    myUsed += size;
    ++myBlocks;
    return block;
}

void CATSchema_ObjectPool::Release(void* block, std::size_t size) noexcept
{
    if (block == nullptr) {
        return;
    }
    if (Rounded(size) > Largest) {
        ::operator delete(block);
        return;
    }
    ASAN_POISON_MEMORY_REGION(block, size);
    auto* slab = reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(block) & ~std::uintptr_t(SlabSize - 1));
    Unref(slab, 1);
}

} // namespace ferrox::internal
