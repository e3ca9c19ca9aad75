#pragma once

// What the processor the program runs on supports, for the code paths that
// are chosen at run time. Each answer is found once.

namespace KRV {

/// Whether the processor has AVX2 (false where the compiler cannot ask).
inline bool cpuHasAVX2() {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
#else
  return false;
#endif
}

}  // namespace KRV
