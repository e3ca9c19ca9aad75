/*
 * Checks how well projected line control points agree with the edges in a camera image. For each
 * view, process projects the points, drops those too close to the border, measures the grey-value
 * gradient at the rest and counts a point as inlier if the edge there runs nearly along the
 * projected line. It also collects counts per model and, on request, the spread of the points that
 * have hypotheses. processViews composes the camera pose for each view and returns one result per
 * view, which sumResults merges. The control points are shared with the caller, and their
 * projections and inlier flags are overwritten.
 */
#include "EdgeTracker/KRVEdgeTrackingValidator.h"

#include <cmath>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "EdgeTracker/KRVControlPointLists.h"

namespace KRV::EdgeTrackingValidator {

namespace {

constexpr const char* kSource = "Source/Tracking/EdgeTracker/KRVEdgeTrackingValidator";

// The positive weights are on the left, so gx is negative where the image gets brighter to the
// right. With columns of 0, 0 and 100, kSobel gives gx = -400.
constexpr int kSobel[3][3] = {{1, 0, -1}, {2, 0, -2}, {1, 0, -1}};
constexpr int kScharr[3][3] = {{3, 0, -3}, {10, 0, -10}, {3, 0, -3}};
constexpr int kDerivative5[5][5] = {
    {1, 2, 0, -2, -1}, {4, 8, 0, -8, -4}, {6, 12, 0, -12, -6}, {4, 8, 0, -8, -4}, {1, 2, 0, -2, -1}};

// gx with the kernel as given, gy with its transpose, summed in integers.
template <int N>
std::array<double, 2> applyKernel(const int (&k)[N][N], const ImageGREY& image, int32_t x, int32_t y,
                                  double scale) {
  // 64-bit arithmetic keeps the row offset and the sums from overflowing. Rows are taken to follow
  // each other without padding, and there is no bounds check: the caller must keep (x, y) at least
  // N / 2 pixels from every border.
  const int64_t width = int64_t(image.getWidth());
  const PixelGREY* pixels = image.getPixels();
  constexpr int h = N / 2;
  int64_t gx = 0, gy = 0;
  for (int r = 0; r < N; ++r) {
    const PixelGREY* row = pixels + (int64_t(y) + r - h) * width + x - h;
    for (int c = 0; c < N; ++c) {
      gx += int64_t(k[r][c]) * row[c].value;
      gy += int64_t(k[c][r]) * row[c].value;
    }
  }
  return {double(gx) * scale, double(gy) * scale};
}

// Truncated position of a point, kept in a vector parallel to the valid points and addressed by
// the same index.
struct Pixel {
  int32_t x, y;
};

// A point counts in every model it belongs to, so the model counts can add up to more than the
// points of the view. The box takes the unrounded image point.
void addToModels(ModelValidationResults& models, const LineControlPointCorrespondency& point, bool inlier) {
  point.modelIDs().forEach([&](uint32_t id) {
    ModelValidationResult& model = models[id];
    if (inlier)
      model.addInlier();
    else
      model.addCorrespondence();
    model.addPoint(point.imagePoint()[0], point.imagePoint()[1]);
  });
}

}  // namespace

// One pixel more than the kernel's radius: 2 for the 3 x 3 kernels, 3 for the 5 x 5 one. -1 marks
// an unknown filter, so the cases here and in filterAt must stay in step.
int32_t filterMargin(int32_t filter) {
  switch (filter) {
    case 0:
    case 2:
      return 2;
    case 1:
      return 3;
    default:
      return -1;
  }
}

// The scales differ in effect: a step of 100 grey values gives 400 with filter 0 but 100 with
// filters 1 and 2, so a gradient threshold is tied to the filter it was chosen for. The pixel must
// respect filterMargin.
std::array<double, 2> filterAt(int32_t filter, const ImageGREY& image, int32_t x, int32_t y) {
  switch (filter) {
    case 0:
      return applyKernel(kSobel, image, x, y, 1.0);
    case 1:
      return applyKernel(kDerivative5, image, x, y, 1.0 / 48.0);
    case 2:
      return applyKernel(kScharr, image, x, y, 1.0 / 16.0);
    default:
      return {0.0, 0.0};
  }
}

// Throws if the image does not match the intrinsics or is not a grey image. An unknown filter is
// only logged and gives a zero result.
EdgeTrackingValidationResult process(const Image& image, Camera& camera, const LineControlPointList& points,
                                     const Settings& settings) {
  const IntrinsicData& intrinsics = camera.getIntrinsicData();
  if (uint64_t(intrinsics.getWidth()) != image.getWidth() || uint64_t(intrinsics.getHeight()) != image.getHeight())
    throw InternalError("Image and Intrinsic resolutions do not match");
  const auto* grey = dynamic_cast<const ImageGREY*>(&image);
  if (!grey) throw InternalError("Unsupported image type");
  // Must come before any imagePoint or direction2D is read below, as those are the projections for
  // this camera.
  projectControlPoints(camera, points);
  const int32_t m = filterMargin(settings.edgeFilter);
  if (m < 0) {
    KRV_LOG(LOG_ERROR, kSource, "EdgeTrackingValidator::process: Unsupported edge filter type \"%i\"\n",
            settings.edgeFilter);
    return EdgeTrackingValidationResult(0, {});
  }
  // Last pixel column and row a kernel may be centred on; with a width of 640 and a margin of 2,
  // maxX is 637.
  const int64_t maxX = int64_t(image.getWidth()) - 1 - m, maxY = int64_t(image.getHeight()) - 1 - m;
  std::vector<LineControlPointCorrespondency*> valid;
  std::vector<Pixel> pixels;
  for (LineControlPointCorrespondency* point : points) {
    // Clears flags left from an earlier call, also for points that are skipped next.
    point->setInlier(false);
    // The pixel (x + 0.5, y + 0.5) truncated lies within the margin; points
    // projected far outside or not finite are rejected before the rounding.
    const double x = point->imagePoint()[0] + 0.5, y = point->imagePoint()[1] + 0.5;
    // For a width of 640 and a margin of 2, x must lie in [2, 638), so the truncated pixel is 2 to
    // 637. The negated form makes NaN fail.
    if (!(x >= double(m) && y >= double(m) && x < double(maxX) + 1.0 && y < double(maxY) + 1.0)) continue;
    valid.push_back(point);
    pixels.push_back({int32_t(x), int32_t(y)});
  }
  // A single usable point is reported as none, with a count of 0 and no model entries.
  if (valid.size() < 2) return EdgeTrackingValidationResult(0, {});

  std::vector<bool> inlier(valid.size(), false);
  double gradValSum = 0.0;
  int32_t inlierCount = 0;
  for (std::size_t k = 0; k < valid.size(); ++k) {
    const std::array<double, 2> g = filterAt(settings.edgeFilter, *grey, pixels[k].x, pixels[k].y);
    // The edge runs at right angles to the gradient, so the gradient is turned by 90 degrees.
    const double ex = g[1], ey = -g[0];
    const double magnitude = std::sqrt(g[0] * g[0] + g[1] * g[1]);
    // The comparison is strict, so with a threshold of 0 a flat patch without gradient is still
    // skipped.
    if (!(magnitude > settings.gradientThreshold)) continue;
    const auto& d = valid[k]->direction2D();
    const double dot = ex * d[0] + ey * d[1];
    const double cross = ey * d[0] - ex * d[1];
    // Angle between two undirected lines, from 0 to pi / 2 in radians; opposite directions count
    // as equal, and neither vector needs unit length. A gradient of (10, 0) gives the edge (0,
    // -10): against (0, 1) the angle is 0, against (1, 1) it is pi / 4. A dot product of 0 would
    // divide by zero and is taken as a right angle.
    const double angle = dot != 0.0 ? std::fabs(std::atan(cross / dot)) : M_PI / 2.0;
    if (angle < settings.maxAngle) {
      inlier[k] = true;
      gradValSum += magnitude;
      ++inlierCount;
    }
  }

  ModelValidationResults models;
  // Without inliers the short constructor leaves the result marked as zero, but the valid points
  // still count towards the view and its models.
  if (inlierCount == 0) {
    for (LineControlPointCorrespondency* point : valid) addToModels(models, *point, false);
    return EdgeTrackingValidationResult(int32_t(valid.size()), std::move(models));
  }

  // The spread is gathered only if a threshold asks for it; otherwise the result is told so and
  // reports 0 for its deviations and ratio.
  const bool accumulate = settings.minDistributionRatio > 0.0 || settings.minStdDeviationB > 0.0;
  // Inliers and outliers alike enter here; having a hypothesis is the only condition.
  std::vector<std::size_t> withHypotheses;
  for (std::size_t k = 0; k < valid.size(); ++k)
    if (!valid[k]->hypotheses().empty()) withHypotheses.push_back(k);
  EdgeTrackingValidationResult::Vector2 sum{0.0, 0.0};
  EdgeTrackingValidationResult::Matrix2 distribution{0.0, 0.0, 0.0, 0.0};
  if (accumulate && !withHypotheses.empty()) {
    for (std::size_t k : withHypotheses) {
      sum[0] += double(pixels[k].x);
      sum[1] += double(pixels[k].y);
    }
    // The mean must be complete before the deviations are summed. Pixels (10, 10), (14, 10), (10,
    // 12) and (14, 12) have the mean (12, 11) and the scatter {16, 0, 0, 4}. It stays undivided,
    // because the result class divides by n - 1 itself.
    const double n = double(withHypotheses.size());
    const double mx = sum[0] / n, my = sum[1] / n;
    for (std::size_t k : withHypotheses) {
      const double dx = double(pixels[k].x) - mx, dy = double(pixels[k].y) - my;
      distribution[0] += dx * dx;
      distribution[1] += dx * dy;
      distribution[3] += dy * dy;
    }
    distribution[2] = distribution[1];
  }
  for (std::size_t k = 0; k < valid.size(); ++k) {
    valid[k]->setInlier(inlier[k]);
    addToModels(models, *valid[k], inlier[k]);
  }
  // The total is the number of points inside the margin, not of all control points, so points
  // outside the view do not lower the quality.
  return EdgeTrackingValidationResult(int32_t(valid.size()), inlierCount, int32_t(withHypotheses.size()), sum,
                                      distribution, accumulate, std::move(models), gradValSum);
}

namespace {

EdgeTrackingValidationResult processView(const EuclideanTransform& cameraPose, const EdgeTrackingViewData& view,
                                         const Settings& settings) {
  if (!view.image) throw InternalError("EdgeTrackingValidator::processViews: a view without image");
  // The camera lives only for this call; what remains afterwards is the result and the state left
  // on the view's control points.
  Camera camera(view.intrinsics, cameraPose);
  return process(*view.image, camera, view.controlPoints, settings);
}

}  // namespace

// Results come in the order of the views. An exception from one view ends the whole call without
// any results.
std::vector<EdgeTrackingValidationResult> processViews(const EuclideanTransform& pose,
                                                       const std::vector<EdgeTrackingViewData>& views,
                                                       const Settings& settings) {
  std::vector<EdgeTrackingValidationResult> results;
  results.reserve(views.size());
  for (const EdgeTrackingViewData& view : views)
    results.push_back(processView(view.cameraTransform * pose, view, settings));
  return results;
}

std::vector<EdgeTrackingValidationResult> processViews(const SimilarityTransform& pose,
                                                       const std::vector<EdgeTrackingViewData>& views,
                                                       const Settings& settings) {
  std::vector<EdgeTrackingValidationResult> results;
  results.reserve(views.size());
  for (const EdgeTrackingViewData& view : views) {
    // The camera transform is lifted to a similarity of scale 1, so the pose's scale takes part in
    // the product before the Euclidean part is taken.
    const SimilarityTransform composed = SimilarityTransform(view.cameraTransform, 1.0) * pose;
    results.push_back(processView(composed.getEuclideanTransform(), view, settings));
  }
  return results;
}

// The default result is neutral for the sum: zero counts, both flags true. An empty list therefore
// returns a result that is still zero and fails isValid.
EdgeTrackingValidationResult sumResults(const std::vector<EdgeTrackingValidationResult>& results) {
  EdgeTrackingValidationResult sum;
  for (const EdgeTrackingValidationResult& r : results) sum += r;
  return sum;
}

}  // namespace KRV::EdgeTrackingValidator
