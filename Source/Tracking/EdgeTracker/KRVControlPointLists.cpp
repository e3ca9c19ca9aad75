/*
 * Projects control points into the image, selects those the edge search should use and filters
 * them afterwards by hypotheses or inlier flag. Selection reads the image points that
 * projectControlPoints stores, so projection has to come first. The lists hold raw pointers to
 * points owned by containers elsewhere: selecting copies pointers, and a change made through one
 * list is seen through the others.
 */
#include "EdgeTracker/KRVControlPointLists.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace KRV {

namespace {

// Without the length test, a direction that projects to a single image point would divide 0 by 0
// and store NaN.
void setDirection(LineControlPointCorrespondency& point, double dx, double dy) {
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length != 0.0)
    point.setDirection2D(dx / length, dy / length);
  else
    point.setDirection2D(0.0, 0.0);
}

#if defined(__SSE2__)
// Camera::project without distortion for the control point and its point one
// direction further at once, in the two lanes of a register: the same
// products, sums (left to right) and quotients, and (0, 0) where w is 0.
void projectPair(const Camera::Matrix34& P, LineControlPointCorrespondency& point) {
  const auto& X = point.controlPoint();
  const auto& D = point.direction3D();
  // Lane 0 holds the control point, lane 1 the point one direction further; y and z follow the
  // same layout.
  const __m128d x = _mm_setr_pd(X[0], X[0] + D[0]);
  const __m128d y = _mm_setr_pd(X[1], X[1] + D[1]);
  const __m128d z = _mm_setr_pd(X[2], X[2] + D[2]);
  // One row of P times both points. The order of the additions fixes the rounding, so regrouping
  // them could make results differ from the scalar path.
  const auto row = [&](std::size_t r) {
    const __m128d xy = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(P(r, 0)), x), _mm_mul_pd(_mm_set1_pd(P(r, 1)), y));
    return _mm_add_pd(_mm_add_pd(xy, _mm_mul_pd(_mm_set1_pd(P(r, 2)), z)), _mm_set1_pd(P(r, 3)));
  };
  const __m128d w = row(2);
  // The comparison gives all one bits where w is not 0 and all zero bits elsewhere. The AND below
  // then turns the infinity or NaN of a division by zero into 0.
  const __m128d nonZero = _mm_cmpneq_pd(w, _mm_setzero_pd());
  const __m128d u = _mm_and_pd(_mm_div_pd(row(0), w), nonZero);
  const __m128d v = _mm_and_pd(_mm_div_pd(row(1), w), nonZero);
  // _mm_store_pd requires an address aligned to 16 bytes.
  alignas(16) double pu[2], pv[2];
  _mm_store_pd(pu, u);
  _mm_store_pd(pv, v);
  point.setImagePoint(pu[0], pv[0]);
  setDirection(point, pu[1] - pu[0], pv[1] - pv[0]);
}
#endif

}  // namespace

void projectControlPoints(Camera& camera, const LineControlPointList& points) {
  for (std::size_t k = 0; k < points.size(); ++k) {
    LineControlPointCorrespondency* point = points[k];
#if defined(__SSE2__)
    // Once the camera holds its projection matrix (the first projection
    // computes it), the points take the two-lane form.
    if (!camera.isPStale()) {
      const Camera::Matrix34& P = camera.getP();
      // Goes on from the current k, so a point already projected by the scalar path is not
      // repeated. With a stale matrix that is point 0, and the pairs start at point 1.
      for (; k < points.size(); ++k) projectPair(P, *points[k]);
      return;
    }
#endif
    // Scalar path, taken while the matrix is stale and for all points in builds without SSE2.
    const auto& X = point->controlPoint();
    const auto& D = point->direction3D();
    const Camera::Vector2 p = camera.project(Camera::Vector3(X[0], X[1], X[2]), false);
    const Camera::Vector2 q = camera.project(Camera::Vector3(X[0] + D[0], X[1] + D[1], X[2] + D[2]), false);
    point->setImagePoint(p[0], p[1]);
    setDirection(*point, q[0] - p[0], q[1] - p[1]);
  }
}

namespace {

LineControlPointList selectOne(const LineControlPointList& list, const Image& image, int32_t maxCount,
                               uint32_t stride, double borderVoidRange) {
  const float b = float(borderVoidRange);
  const uint32_t width = uint32_t(image.getWidth()), height = uint32_t(image.getHeight());
  int64_t r = 0;
  // Above 1 the border is in pixels, cut to a whole number. Otherwise it is a fraction of the
  // shorter image side, rounded: 0.1 of 640 x 480 gives 48. Exactly 1 still counts as a fraction.
  if (b > 1.0f) {
    // The cap is the largest float below 2^32, so the value still fits the uint32_t conversion
    // below.
    r = int64_t(std::min(b, 4294967040.0f));
  } else {
    const float p = float(std::min(width, height)) * b;
    r = int64_t(double(p) + 0.5);
  }
  const double low = double(uint32_t(r));
  // The limits are inclusive: a width of 640 with border 48 keeps x from 48 to 591.
  const double maxX = double(uint32_t(width - 1 - uint32_t(r)));
  const double maxY = double(uint32_t(height - 1 - uint32_t(r)));
  LineControlPointList kept;
  for (LineControlPointCorrespondency* point : list) {
    const auto& ip = point->imagePoint();
    // A NaN coordinate fails these comparisons, so such a point is dropped.
    if (ip[0] >= low && ip[1] >= low && ip[0] <= maxX && ip[1] <= maxY) kept.push_back(point);
  }
  const std::size_t N = kept.size();
  if (maxCount > 0) {
    if (N <= std::size_t(maxCount)) return kept;
    LineControlPointList taken;
    taken.reserve(std::size_t(maxCount));
    // Spreads the picks evenly: 10 points and maxCount 4 give indices 0, 2, 5 and 7. As N is
    // larger than maxCount here, no index repeats. The product is formed in 64 bits so that it
    // does not overflow.
    for (int64_t j = 0; j < maxCount; ++j) taken.push_back(kept[std::size_t(j * int64_t(N) / maxCount)]);
    return taken;
  }
  // A stride of 0 is treated as 1; otherwise the loop below would never advance.
  const std::size_t step = std::max<std::size_t>(1, stride);
  LineControlPointList taken;
  for (std::size_t i = 0; i < N; i += step) taken.push_back(kept[i]);
  return taken;
}

}  // namespace

std::vector<LineControlPointList> selectControlPoints(const std::vector<LineControlPointList>& lists,
                                                      const std::vector<const Image*>& images, int32_t maxCount,
                                                      uint32_t stride, double borderVoidRange) {
  std::vector<LineControlPointList> result;
  result.reserve(lists.size());
  for (std::size_t k = 0; k < lists.size(); ++k) {
    // A missing image gives an empty list instead of being skipped, so result k still belongs to
    // input list k.
    if (k >= images.size() || !images[k]) {
      result.emplace_back();
      continue;
    }
    result.push_back(selectOne(lists[k], *images[k], maxCount, stride, borderVoidRange));
  }
  return result;
}

std::vector<LineControlPointList> clearAndSelectControlPoints(const std::vector<LineControlPointList>& lists,
                                                              const std::vector<const Image*>& images,
                                                              int32_t maxCount, uint32_t stride,
                                                              double borderVoidRange) {
  // Clears the full input lists before selecting, so points that the selection drops keep no old
  // hypotheses either.
  clearHypotheses(lists);
  return selectControlPoints(lists, images, maxCount, stride, borderVoidRange);
}

void clearHypotheses(const std::vector<LineControlPointList>& lists) {
  for (const LineControlPointList& list : lists)
    for (LineControlPointCorrespondency* point : list) point->hypotheses().clear();
}

// Copies the pointers only; both lists refer to the same points.
LineControlPointList copyCorrespondencePointers(const LineControlPointList& points) { return points; }

LineControlPointList selectCorrespondencesWithHypotheses(const LineControlPointList& points) {
  LineControlPointList result;
  for (LineControlPointCorrespondency* point : points)
    if (!point->hypotheses().empty()) result.push_back(point);
  return result;
}

// The raw pointers do not keep the containers alive, so the caller must hold on to them while
// using the lists. A null container gives an empty list, which keeps the positions aligned.
std::vector<LineControlPointList> collectCorrespondencePointers(
    const std::vector<std::shared_ptr<LineControlPointCorrespondencyContainer>>& containers) {
  std::vector<LineControlPointList> result;
  for (const auto& container : containers) {
    LineControlPointList list;
    if (container)
      for (LineControlPointCorrespondency& point : *container) list.push_back(&point);
    result.push_back(std::move(list));
  }
  return result;
}

std::vector<ConstLineControlPointList> collectCorrespondencePointers(
    const std::vector<std::shared_ptr<const LineControlPointCorrespondencyContainer>>& containers) {
  std::vector<ConstLineControlPointList> result;
  for (const auto& container : containers) {
    ConstLineControlPointList list;
    if (container)
      for (const LineControlPointCorrespondency& point : *container) list.push_back(&point);
    result.push_back(std::move(list));
  }
  return result;
}

LineControlPointList subsampleInliers(const LineControlPointList& points, uint32_t target) {
  LineControlPointList result;
  if (target == 0) return result;
  // The spacing comes from the whole list, not from the number of inliers. 10 points with target 3
  // give k = 3, and if all are inliers, indices 2, 5 and 8 are taken. Rounding down can exceed the
  // target: 5 points with target 3 give k = 1 and all 5 inliers.
  const std::size_t k = std::max<std::size_t>(1, points.size() / target);
  std::size_t counter = 0;
  for (LineControlPointCorrespondency* point : points) {
    if (point->isInlier() && counter + 1 >= k) {
      result.push_back(point);
      counter = 0;
    } else {
      // Outliers count as passed too. If one stands where a pick is due, the counter keeps growing
      // and the next inlier is taken at once.
      ++counter;
    }
  }
  return result;
}

// Returns copies of the 3D positions, so the result does not depend on the points afterwards.
std::vector<std::array<double, 3>> collectControlPoints(const LineControlPointList& points) {
  std::vector<std::array<double, 3>> result;
  result.reserve(points.size());
  for (const LineControlPointCorrespondency* point : points) result.push_back(point->controlPoint());
  return result;
}

}  // namespace KRV
