/*
 * Keeps one relaxed atomic counter per kind; Total loads them one after the other, so a concurrent
 * Count may fall in between.
 */
#include "kit/Base/Base_LeftOut.h"

#include <atomic>

namespace ferrox {

namespace {

std::atomic<std::size_t> theCounts[2];

}  // namespace

void Base_LeftOut::Count(Kind kind, std::size_t count) noexcept {
  theCounts[kind].fetch_add(count, std::memory_order_relaxed);
}

Base_LeftOut::Counts Base_LeftOut::Total() noexcept {
  return {theCounts[Faces].load(std::memory_order_relaxed), theCounts[Bodies].load(std::memory_order_relaxed)};
}

}  // namespace ferrox
