#include "LMOptimization/KRVOrderStatistic.h"

#include <algorithm>
#include <utility>

namespace KRV {

double orderStatistic(double* values, double* scratch, std::size_t n, std::size_t k) {
  // Past this many rounds (inputs that defeat the median-of-three pivot) and
  // for short ranges the standard selection finishes.
  constexpr int kMaxRounds = 48;
  constexpr std::size_t kShort = 24;
  for (int round = 0; round < kMaxRounds && n > kShort; ++round) {
    const double a = values[0], b = values[n / 2], c = values[n - 1];
    const double pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
    std::size_t less = 0, greater = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double v = values[i];
      values[less] = v;  // less <= i: v has been read
      scratch[greater] = v;
      less += std::size_t(v < pivot);
      greater += std::size_t(v > pivot);
    }
    if (k < less) {
      n = less;
    } else if (k >= n - greater) {
      k -= n - greater;
      n = greater;
      std::swap(values, scratch);
    } else {
      return pivot;
    }
  }
  std::nth_element(values, values + k, values + n);
  return values[k];
}
}  // namespace KRV
