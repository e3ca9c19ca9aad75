#pragma once

// Running sums of a patch's photometric statistics: the count, the sum and
// the sum of squares (each square in single precision) of the values that
// are not negative (−1 marks samples outside the image), in the order the
// values are added. Samplers that add each value as they write it give the
// very statistics of a later pass over the region in row order.

namespace KRV::KLTDetail {

struct PatchMoments {
  double n = 0.0, s1 = 0.0, s2 = 0.0;

  void add(float v) {
    if (v < 0.0f) return;
    n += 1.0;
    s1 += v;
    s2 += static_cast<double>(v * v);
  }
  /// The mean and the sample variance.
  void finish(double& mean, double& variance) const {
    mean = s1 / n;
    variance = (n * s2 - s1 * s1) / n / (n - 1.0);
  }
};

}  // namespace KRV::KLTDetail
