#pragma once
// Small lock-free helpers of the remesher's parallel loops: the processor's
// pause hint, a floating-point addition by compare-and-swap, and a spin lock
// on one byte that backs off with pauses and then yields.

#include <atomic>
#include <cstdint>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace instantMeshes {

inline void cpuPause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

// target += value, atomically, for a float other threads add to as well.
inline void atomicAdd(float& target, float value) {
  std::atomic_ref<float> ref(target);
  float old = ref.load(std::memory_order_relaxed);
  while (!ref.compare_exchange_weak(old, old + value, std::memory_order_relaxed)) cpuPause();
}

// Takes the byte lock `flag` (0 free, 1 held): after a failed attempt 1, 2,
// 4, 8 and 16 pauses, then a yield between further attempts.
inline void spinLock(std::atomic<uint8_t>& flag) {
  uint32_t backoff = 1;
  for (;;) {
    uint8_t expected = 0;
    if (flag.compare_exchange_weak(expected, 1, std::memory_order_acquire)) return;
    if (backoff <= 16) {
      for (uint32_t i = 0; i < backoff; ++i) cpuPause();
      backoff *= 2;
    } else {
      std::this_thread::yield();
    }
  }
}
inline void spinUnlock(std::atomic<uint8_t>& flag) { flag.store(0, std::memory_order_release); }

} // namespace instantMeshes
