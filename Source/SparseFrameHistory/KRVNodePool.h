#pragma once

// Node storage for the buckets of a MultiTypeMap. A history holds one
// relation map per frame and per entity feature, and every link puts one
// node into each of two of them; taking those nodes one by one from the heap
// made reading and dropping a history spend most of its time in malloc and
// free, and scattered each map's nodes over the heap. A NodePool hands out
// single nodes from chunks it owns (growing 4, 8, ... up to 128 nodes, or as
// many as a reader announced it is about to insert), keeps
// freed nodes on a free list for reuse, and gives all chunks back at once
// when its last node is freed.
//
// A pool is not locked: it is reached only through the buckets of one map
// (the map creates it on its first insertion), which callers already
// synchronise. A copied bucket does not share its source's pool.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace KRV {

class NodePool {
 public:
  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool() { releaseChunks(); }

  /// One node of `size` bytes. The first request fixes the pool's node
  /// size; other sizes go to the heap.
  void* allocate(std::size_t size) {
    if (nodeSize_ == 0) nodeSize_ = std::max(roundUp(size), sizeof(FreeNode));
    if (roundUp(size) > nodeSize_) return ::operator new(size);
    if (!free_) addChunk();
    FreeNode* node = free_;
    free_ = node->next;
    ++live_;
    return node;
  }

  /// Makes the next chunk the pool adds hold at least `count` nodes, for a
  /// map about to receive that many (bounded by the caller).
  void reserve(std::size_t count) { reserved_ = std::max(reserved_, count); }

  void deallocate(void* p, std::size_t size) {
    if (roundUp(size) > nodeSize_) {
      ::operator delete(p);
      return;
    }
    auto* node = static_cast<FreeNode*>(p);
    node->next = free_;
    free_ = node;
    if (--live_ == 0) releaseChunks();
  }

 private:
  struct FreeNode {
    FreeNode* next;
  };
  static constexpr std::size_t kAlign = alignof(std::max_align_t);
  static constexpr std::size_t kFirstChunk = 4;
  static constexpr std::size_t kLargestChunk = 128;

  static std::size_t roundUp(std::size_t size) { return (size + kAlign - 1) / kAlign * kAlign; }

  void addChunk() {
    const std::size_t grown = chunks_.empty() ? kFirstChunk : std::min(nextChunk_, kLargestChunk);
    const std::size_t nodes = std::max(grown, reserved_);
    nextChunk_ = grown * 2;
    reserved_ = 0;
    auto* bytes = static_cast<unsigned char*>(::operator new(nodes * nodeSize_));
    chunks_.push_back(bytes);
    for (std::size_t i = nodes; i-- > 0;) {
      auto* node = reinterpret_cast<FreeNode*>(bytes + i * nodeSize_);
      node->next = free_;
      free_ = node;
    }
  }

  void releaseChunks() {
    for (unsigned char* chunk : chunks_) ::operator delete(chunk);
    chunks_.clear();
    free_ = nullptr;
    nextChunk_ = kFirstChunk;
  }

  std::vector<unsigned char*> chunks_;
  FreeNode* free_ = nullptr;
  std::size_t nodeSize_ = 0;
  std::size_t live_ = 0;
  std::size_t nextChunk_ = kFirstChunk;
  std::size_t reserved_ = 0;
};

/// A standard allocator over a shared NodePool. Without a pool (a default or
/// a copy-constructed container) it uses the heap. Single-object requests
/// use the pool; arrays go to the heap.
template <typename T>
class NodePoolAllocator {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  NodePoolAllocator() = default;
  explicit NodePoolAllocator(std::shared_ptr<NodePool> pool) : pool_(std::move(pool)) {}
  template <typename U>
  NodePoolAllocator(const NodePoolAllocator<U>& other) : pool_(other.pool()) {}
  // Copies only: a moved-from container keeps a usable allocator.
  NodePoolAllocator(const NodePoolAllocator&) = default;
  NodePoolAllocator& operator=(const NodePoolAllocator&) = default;

  T* allocate(std::size_t n) {
    if (pool_ && n == 1) return static_cast<T*>(pool_->allocate(sizeof(T)));
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) {
    if (pool_ && n == 1)
      pool_->deallocate(p, sizeof(T));
    else
      ::operator delete(p);
  }

  /// A copied container gets storage of its own.
  NodePoolAllocator select_on_container_copy_construction() const { return NodePoolAllocator(); }

  const std::shared_ptr<NodePool>& pool() const { return pool_; }

  template <typename U>
  bool operator==(const NodePoolAllocator<U>& o) const {
    return pool_ == o.pool();
  }

 private:
  std::shared_ptr<NodePool> pool_;
};

}  // namespace KRV
