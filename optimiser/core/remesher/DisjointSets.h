#pragma once
// A lock-free disjoint-set forest for the point-cloud adjacency: one 64-bit
// word per element holding its parent (bits 0-31) and rank (bits 32-62),
// changed only by compare-and-swap, so unite and find may run on many
// threads at once. The graph extraction also uses bit 63 of a root's word
// as that cluster's spin lock (try_lock, lock, unlock, uniteLocked).

#include "remesher/Atomics.h"

#include <atomic>
#include <utility>
#include <cstdint>
#include <vector>

namespace instantMeshes {

// Disjoint-set forest on 64-bit words: parent in bits 0-31, rank in 32-62.
class UnionFind {
public:
  explicit UnionFind(uint32_t n) : words_(n) {
    for (uint32_t i = 0; i < n; ++i) words_[i].store(i, std::memory_order_relaxed);
  }
  static uint32_t parentOf(uint64_t w) { return uint32_t(w); }
  static uint64_t rankOf(uint64_t w) { return (w >> 32) & 0x7FFFFFFFu; }
  static uint64_t word(uint64_t rank, uint32_t parent) { return (rank << 32) | parent; }

  uint32_t find(uint32_t x) {
    for (;;) {
      const uint64_t wx = words_[x].load();
      const uint32_t p = parentOf(wx);
      if (p == x) return x;
      const uint32_t g = parentOf(words_[p].load());
      if (g != p) {
        uint64_t expected = wx;
        words_[x].compare_exchange_strong(expected, word(rankOf(wx), g));
      }
      x = g;
    }
  }
  // find for a forest that no other thread uses meanwhile: the same path
  // halving with plain loads and stores instead of compare-and-swap, so the
  // forest ends in the state find would leave.
  uint32_t findUnshared(uint32_t x) {
    for (;;) {
      const uint64_t wx = words_[x].load(std::memory_order_relaxed);
      const uint32_t p = parentOf(wx);
      if (p == x) return x;
      const uint32_t g = parentOf(words_[p].load(std::memory_order_relaxed));
      if (g != p) words_[x].store(word(rankOf(wx), g), std::memory_order_relaxed);
      x = g;
    }
  }
  void prefetch(uint32_t x) const { __builtin_prefetch(&words_[x]); }
  // The root of x's set without compressing the path (nothing is written):
  // for a look ahead by the thread that owns the forest.
  uint32_t peekRoot(uint32_t x) const {
    for (uint32_t p; (p = parentOf(words_[x].load(std::memory_order_relaxed))) != x;) x = p;
    return x;
  }
  // Lock bit 63 of a root's word: the graph extraction's per-cluster lock.
  static constexpr uint64_t kLockBit = uint64_t(1) << 63;
  bool try_lock(uint32_t r) {
    uint64_t w = words_[r].load();
    if ((w & kLockBit) || parentOf(w) != r) return false;
    cpuPause();
    return words_[r].compare_exchange_strong(w, w | kLockBit);
  }
  // Locks the root of x's set and returns it.
  uint32_t lock(uint32_t x) {
    for (;;) {
      const uint32_t r = find(x);
      if (try_lock(r)) return r;
    }
  }
  void unlock(uint32_t r) { words_[r].fetch_and(~kLockBit); }
  // Joins two locked roots: the higher rank (on a tie the smaller index)
  // becomes the parent. Both lock bits are cleared; returns the new root.
  uint32_t uniteLocked(uint32_t a, uint32_t b) {
    const uint64_t ra = rankOf(words_[a].load()), rb = rankOf(words_[b].load());
    uint32_t parent = a, child = b;
    if (rb > ra || (ra == rb && b < a)) std::swap(parent, child);
    const uint64_t rc = parent == a ? rb : ra, rp = parent == a ? ra : rb;
    words_[child].exchange(word(rc, parent));
    words_[parent].exchange(word(ra == rb ? rp + 1 : rp, parent));
    return parent;
  }
  uint32_t size() const { return uint32_t(words_.size()); }
  uint64_t rawWord(uint32_t i) const { return words_[i].load(); }

  void unite(uint32_t a, uint32_t b) {
    for (;;) {
      a = find(a);
      b = find(b);
      if (a == b) return;
      const uint64_t ra = rankOf(words_[a].load()), rb = rankOf(words_[b].load());
      uint32_t child = a, root = b;
      uint64_t rc = ra;
      if (ra > rb || (ra == rb && a < b)) { child = b; root = a; rc = rb; }
      uint64_t expected = word(rc, child);
      if (!words_[child].compare_exchange_strong(expected, word(rc, root))) continue;
      if (ra == rb) {
        uint64_t rootWord = word(rc, root);
        words_[root].compare_exchange_strong(rootWord, word(rc + 1, root));
      }
      return;
    }
  }

private:
  std::vector<std::atomic<uint64_t>> words_;
};

} // namespace instantMeshes
