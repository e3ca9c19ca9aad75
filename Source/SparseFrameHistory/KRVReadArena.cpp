#include "SparseFrameHistory/KRVReadArena.h"

#include <algorithm>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define KRV_READ_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KRV_READ_ARENA_ASAN 1
#endif
#endif

#if defined(KRV_READ_ARENA_ASAN)
#include <sanitizer/asan_interface.h>
#define KRV_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KRV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KRV_POISON(p, n) ((void)(p), (void)(n))
#define KRV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace KRV {

// A block: this header, then the objects' storage up to the block's end.
// The count of objects still out (those it had to take from the heap
// included) starts at a large bias, so that objects given back while the
// arena still fills the block never bring it to zero; when the arena lets
// go of the block it takes off the bias less the number of objects it
// handed out, and whoever brings the count to zero frees the block. Under
// AddressSanitizer the storage not handed out, and that of objects given
// back, is poisoned.
class ReadArena::Block final : public std::pmr::memory_resource {
 public:
  static Block* make(std::size_t bytes) {
    void* storage = ::operator new(bytes);
    return new (storage) Block(static_cast<unsigned char*>(storage) + bytes);
  }

  bool refused() const { return refused_; }

  /// Called once by the arena, when it stops allocating from the block.
  void letGo() {
    const int64_t drop = kBias - handedOut_;
    if (out_.fetch_sub(drop, std::memory_order_acq_rel) == drop) destroy();
  }

 private:
  static constexpr int64_t kBias = int64_t{1} << 40;

  explicit Block(unsigned char* end) : next_(reinterpret_cast<unsigned char*>(this + 1)), end_(end) {
    KRV_POISON(next_, static_cast<std::size_t>(end_ - next_));
  }

  void destroy() {
    void* storage = this;
    auto* first = reinterpret_cast<unsigned char*>(this + 1);
    KRV_UNPOISON(first, static_cast<std::size_t>(end_ - first));
    this->~Block();
    ::operator delete(storage);
  }

  bool inside(const void* p) const {
    const auto* byte = static_cast<const unsigned char*>(p);
    return byte >= reinterpret_cast<const unsigned char*>(this + 1) && byte < end_;
  }

  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    const auto at = reinterpret_cast<std::uintptr_t>(next_);
    const std::uintptr_t aligned = (at + alignment - 1) / alignment * alignment;
    const auto room = static_cast<std::uintptr_t>(end_ - next_);
    if (aligned - at > room || bytes > room - (aligned - at)) {
      // From the heap; counted like the others, since the object's control
      // block refers to this block when it gives the memory back.
      refused_ = true;
      void* p = alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__ ? ::operator new(bytes, std::align_val_t(alignment))
                                                             : ::operator new(bytes);
      ++handedOut_;
      return p;
    }
    auto* p = reinterpret_cast<unsigned char*>(aligned);
    next_ = p + bytes;
    ++handedOut_;
    KRV_UNPOISON(p, bytes);
    return p;
  }

  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override {
    if (!inside(p)) {
      if (alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
        ::operator delete(p, std::align_val_t(alignment));
      else
        ::operator delete(p);
    } else {
      KRV_POISON(p, bytes);
    }
    if (out_.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
  }

  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  std::atomic<int64_t> out_{kBias};
  int64_t handedOut_ = 0;  // changed only by the arena's owner
  unsigned char* next_;
  unsigned char* const end_;
  bool refused_ = false;
};

ReadArena::ReadArena(std::size_t blockBytes) : blockBytes_(std::max(blockBytes, sizeof(Block) + 64)) {}

ReadArena::~ReadArena() {
  if (current_) current_->letGo();
}

std::pmr::memory_resource& ReadArena::resource() {
  if (current_ && !current_->refused()) return *current_;
  Block* fresh = Block::make(blockBytes_);
  if (current_) current_->letGo();
  current_ = fresh;
  return *current_;
}

}  // namespace KRV
