#pragma once

// Bit counts of descriptor buffers on 64-bit words. The buffers are sized in
// multiples of 16 bytes, so whole words are always there.

#include <bit>
#include <cstdint>
#include <cstring>

namespace KRV::DOTBitCount {

inline uint64_t load(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

/// Bits set in both of two buffers of `bytes` bytes (a multiple of 8).
[[gnu::always_inline]] inline uint32_t countAnd(const uint8_t* a, const uint8_t* b, uint32_t bytes) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < bytes; i += 8) n += static_cast<uint32_t>(std::popcount(load(a + i) & load(b + i)));
  return n;
}

[[gnu::always_inline]] inline uint32_t countOr(const uint8_t* a, const uint8_t* b, uint32_t bytes) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < bytes; i += 8) n += static_cast<uint32_t>(std::popcount(load(a + i) | load(b + i)));
  return n;
}

[[gnu::always_inline]] inline uint32_t count(const uint8_t* a, uint32_t bytes) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < bytes; i += 8) n += static_cast<uint32_t>(std::popcount(load(a + i)));
  return n;
}

}  // namespace KRV::DOTBitCount
