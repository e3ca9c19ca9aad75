#pragma once
// The PCG32 generator (permuted congruential, XSH RR 64/32) in its default
// initial state, with exact jump-ahead, so that a parallel chunk can start at
// the stream position of its first element.

#include <bit>
#include <cstdint>

namespace instantMeshes {

struct pcg32 {
  static constexpr uint64_t kDefaultState = 0x853c49e6748fea9bULL;
  static constexpr uint64_t kIncrement = 0xda3e39cb94b95bdbULL;
  static constexpr uint64_t kMultiplier = 0x5851f42d4c957f2dULL;

  uint64_t state = kDefaultState;
  uint64_t inc = kIncrement;

  uint32_t nextUInt() {
    const uint64_t old = state;
    state = old * kMultiplier + inc;
    const uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
    const uint32_t rot = uint32_t(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((~rot + 1u) & 31));
  }
  // Uniform in [0, bound) without modulo bias.
  uint32_t nextUInt(uint32_t bound) {
    const uint32_t threshold = (~bound + 1u) % bound;
    for (;;) {
      const uint32_t r = nextUInt();
      if (r >= threshold) return r % bound;
    }
  }
  // Uniform in [0, 1): the mantissa bits of one output.
  float nextFloat() {
    return std::bit_cast<float>((nextUInt() >> 9) | 0x3f800000u) - 1.0f;
  }
  // Jumps ahead by `delta` outputs in O(log delta).
  void advance(uint64_t delta) {
    uint64_t curMult = kMultiplier, curPlus = inc, accMult = 1u, accPlus = 0u;
    while (delta > 0) {
      if (delta & 1) {
        accMult *= curMult;
        accPlus = accPlus * curMult + curPlus;
      }
      curPlus = (curMult + 1) * curPlus;
      curMult *= curMult;
      delta /= 2;
    }
    state = accMult * state + accPlus;
  }
};

} // namespace instantMeshes
