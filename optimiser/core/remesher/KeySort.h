#pragma once
// A parallel stable sort on 32-bit keys: a least-significant-digit radix
// sort (four byte passes, a pass skipped when every key has the same byte)
// of key and position pairs, then one gather of the items. Items of equal
// key keep their input order, so the result equals std::stable_sort's with
// the matching comparison, whatever the thread count. The key helpers map
// float scores onto keys in the order of floatLess (NaN after every number,
// both zeros equal).

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace instantMeshes {

// Key of a float in ascending order; NaN last, -0 equal to +0.
inline uint32_t ascendingKey(float value) {
  if (std::isnan(value)) return 0xFFFFFFFFu;
  const uint32_t bits = std::bit_cast<uint32_t>(value == 0.0f ? 0.0f : value);
  return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

// Key of a float in descending order; NaN still last, -0 equal to +0.
inline uint32_t descendingKey(float value) {
  if (std::isnan(value)) return 0xFFFFFFFFu;
  return ~ascendingKey(value);
}

// Sorts `items` by keyOf(item) ascending, stably.
template <typename T, typename KeyOf>
void stable_sort_by_key(std::vector<T>& items, KeyOf&& keyOf) {
  using Range = tbb::blocked_range<size_t>;
  const size_t n = items.size();
  if (n < 2) return;
  if (n > 0xFFFFFFFFu) throw std::length_error("stable_sort_by_key: more than 2^32 items");
  // Key in the high word, position in the low word.
  std::vector<uint64_t> pairs(n), scratch(n);
  tbb::parallel_for(Range(0, n, 4096), [&](const Range& r) {
    for (size_t k = r.begin(); k != r.end(); ++k) pairs[k] = (uint64_t(keyOf(items[k])) << 32) | uint64_t(k);
  });
  const size_t chunk = std::max<size_t>(16384, (n + 63) / 64), chunks = (n + chunk - 1) / chunk;
  std::vector<std::array<uint32_t, 256>> offsets(chunks);
  for (int shift = 32; shift < 64; shift += 8) {
    tbb::parallel_for(Range(0, chunks, 1), [&](const Range& r) {
      for (size_t c = r.begin(); c != r.end(); ++c) {
        offsets[c].fill(0);
        const size_t end = std::min(n, (c + 1) * chunk);
        for (size_t k = c * chunk; k != end; ++k) ++offsets[c][(pairs[k] >> shift) & 0xFF];
      }
    });
    // Bucket after bucket, chunk after chunk within a bucket: stable.
    uint32_t total = 0;
    bool oneBucket = false;
    for (size_t b = 0; b < 256; ++b) {
      uint32_t inBucket = 0;
      for (size_t c = 0; c < chunks; ++c) {
        const uint32_t count = offsets[c][b];
        offsets[c][b] = total;
        total += count;
        inBucket += count;
      }
      oneBucket = oneBucket || inBucket == n;
    }
    if (oneBucket) continue;
    tbb::parallel_for(Range(0, chunks, 1), [&](const Range& r) {
      for (size_t c = r.begin(); c != r.end(); ++c) {
        std::array<uint32_t, 256>& next = offsets[c];
        const size_t end = std::min(n, (c + 1) * chunk);
        for (size_t k = c * chunk; k != end; ++k) scratch[next[(pairs[k] >> shift) & 0xFF]++] = pairs[k];
      }
    });
    pairs.swap(scratch);
  }
  std::vector<uint64_t>().swap(scratch);
  std::vector<T> sorted(n);
  tbb::parallel_for(Range(0, n, 4096), [&](const Range& r) {
    for (size_t k = r.begin(); k != r.end(); ++k) sorted[k] = items[uint32_t(pairs[k])];
  });
  items.swap(sorted);
}

} // namespace instantMeshes
