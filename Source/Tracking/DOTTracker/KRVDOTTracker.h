#pragma once

// Finds initial object poses in one camera image with learned DOT templates:
// optionally turns the image by quarter turns, computes gradient and
// descriptor images on several scale levels, slides every template over every
// level on a pool of worker tasks, keeps the candidates above a similarity
// threshold, sorts them, files them by level and template class, gives every
// kept candidate a pose derived from its template's camera pose and turns the
// poses back by the image rotation. One tracker serves one track call at a
// time; all calls of one tracker must pass images of one pixel type.

#include <memory>
#include <vector>

#include "Attributes/KRVEnum.h"
#include "Base/KRVExport.h"
#include "DOTTracker/KRVDOTTemplateContainer.h"
#include "DOTTracker/KRVDotCandidate.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVImage.h"
#include "Geometry/KRVGeometryContainer.h"
#include "ImageProcessing/KRVImageHelper.h"
#include "Pipelines/KRVThreadPool.h"

namespace KRV {

class KW_EXPORT DOTTracker {
 public:
  struct KW_EXPORT DOTTrackerParameters {
    DOTTrackerParameters();
    /// 0 "HOMOGRAPHY", 1 "ROT_AXISANGLE", 2 "ROT_EULER" (default), 3 "PROPAGATE".
    Enum poseMode;
    /// Quarter turns of the input before matching: 0 none, 1 counter-clockwise, 2 half, 3 clockwise.
    int rotation = 0;
    int gradientThreshold = 14;
    int scaleLevels = 4;
    int scaleMethod = 0;
    /// Minimal similarity as a fraction of the container's maximal score.
    float threshold = 0.8f;
    float maxScaleRatio = 0.0f;
    /// One matching task per scale level instead of one per pool thread.
    bool singleThreaded = false;
  };
  enum PoseMode { HOMOGRAPHY = 0, ROT_AXISANGLE = 1, ROT_EULER = 2, PROPAGATE = 3 };

  /// The drawing of one image's matches: the image (turned as for matching)
  /// with the matched templates' edge images (blue, the best one green), the
  /// best template's grid, and the descriptor grid of every scale level.
  struct KW_EXPORT DebugOutput {
    std::shared_ptr<ImageRGB> image;
    std::shared_ptr<GeometryContainer> geometry;
    std::vector<std::shared_ptr<GeometryContainer>> descriptorOverlays;
  };

  /// The pool has 1 thread when fewer than 3 hardware threads are reported,
  /// else min(4, hardware threads / 2).
  DOTTracker();
  ~DOTTracker();
  DOTTracker(const DOTTracker&) = delete;
  DOTTracker& operator=(const DOTTracker&) = delete;

  /// The hypotheses: one entry per scale level, one list per class id of the
  /// container (in order of first appearance), each sorted best first with
  /// valid poses. A rotation outside 0..3 throws InternalError.
  std::shared_ptr<DOTHypothesesContainer> track(const Image& image, const IntrinsicData& intrinsics,
                                                const DOTTemplateContainer& container,
                                                const DOTTrackerParameters& parameters);
  /// Draws the hypotheses of earlier track calls, hypotheses[i] belonging to
  /// images[i]. Uses the cached images of track: before the first track call
  /// it throws InternalError "spinImage: unsupported image type.". Sizes that
  /// do not match throw std::invalid_argument; levels of the hypotheses
  /// beyond the recomputed pyramid get no overlay.
  std::vector<DebugOutput> createDebugOutput(const std::vector<std::shared_ptr<Image>>& images,
                                             const std::vector<std::shared_ptr<DOTHypothesesContainer>>& hypotheses,
                                             const DOTTemplateContainer& container,
                                             const DOTTrackerParameters& parameters);
  /// The camera pose a match implies: the template's learned pose turned so
  /// that its centre moves onto the matched window, moved along the ray to the
  /// object so that the object appears at the matched size.
  static EuclideanTransform computePose(const DotCandidate& candidate, const IntrinsicData& intrinsics,
                                        const DOTTrackerParameters& parameters);
  /// Quarter turns of RGBA, GREY or RGB images (both of one type, else
  /// InternalError "spinImage: unsupported image type.").
  static void spinImage(const Image& source, Image& destination, int rotation);
  /// The intrinsics of the image turned by `rotation` quarter turns.
  static IntrinsicData rotateIntrinsics(const IntrinsicData& intrinsics, int rotation);

  /// trunc(float(maxSimilarityScore) × threshold), in single precision.
  static unsigned absoluteThreshold(int maxSimilarityScore, float threshold);

  uint64_t getNumThreads() const { return pool->getNumThreads(); }
  static int32_t poolSizeFor(unsigned hardwareThreads);

 private:
  std::unique_ptr<Threading::ThreadPool> pool;
  std::unique_ptr<Image> workImage;
  std::unique_ptr<Image> smoothedImage;
  GradientImages gradients;
};

}  // namespace KRV
