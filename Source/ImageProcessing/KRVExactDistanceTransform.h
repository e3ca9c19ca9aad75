#pragma once

// Exact Euclidean distance transform of a binary image: for every pixel the
// distance to the nearest feature pixel. The squared distances come from a
// column pass and the lower envelope of parabolas along each row in integer
// arithmetic, so no rounding can pick a farther feature; each distance is
// then the correctly rounded float square root of its integer square.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT ExactDistanceTransform {
 public:
  /// Whether the squared distances of an image of this size are exact in a
  /// float (below 2^24), as `compute` needs.
  static bool fits(int width, int height);

  /// Distances of a width × height image (fits, both at least 1) whose
  /// features are the pixels for which `isFeature(index)` holds, row-major
  /// into `distances`. Without any feature in the image every value is at
  /// least width + height. With a `cap`, only the distances up to it are
  /// exact and the others merely larger than it, which spares the features
  /// farther than the cap along a column. The buffers are kept between calls.
  template <class IsFeature>
  void compute(int width, int height, IsFeature&& isFeature, std::vector<float>& distances,
               int32_t cap = std::numeric_limits<int32_t>::max()) {
    computeColumns(width, height, isFeature);
    rowPass(distances, cap);
  }

  /// The column pass of `compute` alone, for `distanceAt`.
  template <class IsFeature>
  void computeColumns(int width, int height, IsFeature&& isFeature) {
    prepare(width, height);
    // From above: the vertical distance to the nearest feature at or above
    // each pixel; finishColumns takes the features below.
    const int32_t none = infinity_;
    for (int y = 0; y < height; ++y) {
      int32_t* row = column_.data() + static_cast<std::ptrdiff_t>(y) * width;
      const std::ptrdiff_t start = static_cast<std::ptrdiff_t>(y) * width;
      if (y == 0) {
        for (int x = 0; x < width; ++x) row[x] = isFeature(start + x) ? 0 : none;
      } else {
        // Without branches, so that the loop runs on vectors.
        const int32_t* above = row - width;
        for (int x = 0; x < width; ++x) {
          const int32_t next = std::min(above[x] + 1, none);
          row[x] = isFeature(start + x) ? 0 : next;
        }
      }
    }
    finishColumns();
  }

  /// The distance at one pixel after computeColumns, the value `compute`
  /// gives there: the nearest column feature searched outwards from x until
  /// the column offset alone is farther than the best found. With a `limit`,
  /// only columns up to it are searched: distances up to the limit are exact,
  /// the others merely larger than it.
  float distanceAt(int x, int y, int32_t limit = std::numeric_limits<int32_t>::max()) const;

 private:
  void prepare(int width, int height);
  void finishColumns();
  void rowPass(std::vector<float>& distances, int32_t cap);

  int width_ = 0;
  int height_ = 0;
  int32_t infinity_ = 0;
  std::vector<int32_t> column_;
  std::vector<int32_t> sites_;
  std::vector<int32_t> starts_;
};

}  // namespace KRV
