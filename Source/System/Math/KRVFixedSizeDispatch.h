#pragma once

// Selects the fixed-size instance of a small dense kernel for a size known
// only at run time. The optimisers and the homography solvers work on systems
// of at most nine unknowns; for those the kernels below run fully unrolled on
// the stack, while larger systems keep using LAPACK.

#include <type_traits>
#include <utility>

namespace KRV::FixedSize {

/// The largest system size that has a fixed-size instance.
inline constexpr int kLargestSize = 9;

/// Calls f(std::integral_constant<int, N>{}) with N == n and returns true when
/// 1 <= n <= kLargestSize; returns false without calling f otherwise.
template <typename F>
bool dispatch(int n, F&& f) {
  return [&]<int... I>(std::integer_sequence<int, I...>) {
    return ((n == I + 1 ? (f(std::integral_constant<int, I + 1>{}), true) : false) || ...);
  }(std::make_integer_sequence<int, kLargestSize>{});
}

}  // namespace KRV::FixedSize
