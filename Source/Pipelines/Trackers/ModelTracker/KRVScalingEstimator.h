#pragma once

// Estimates the similarity world-from-model between the model tracker's
// poses and those of an external SLAM source, whose units need not be the
// model's, from pairs of camera poses of the same frames. Only views that
// differ enough from each other are kept, at most a fixed number, most
// recently used first; every new view re-estimates.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Base/KRVExport.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"

namespace KRV {

class KW_EXPORT ScalingEstimator {
 public:
  struct ScalingFrame {
    /// The tracker's camera-from-model pose, Euclidean part (translation in
    /// model units).
    EuclideanTransform cameraFromModel;
    /// The SLAM source's camera-from-world pose of the same camera and frame.
    EuclideanTransform cameraFromWorld;
  };

  /// The length of one model unit in millimetres.
  using ScaleFactor = float;
  using DistanceFunction = std::function<double(const ScalingFrame&)>;

  explicit ScalingEstimator(uint64_t maxFrames);

  /// Stores `frame` and returns the new estimate, unless it repeats a stored
  /// view (distance at most 1); then that view becomes the most recently used
  /// one and nothing is returned. Beyond `maxFrames` the least recently used
  /// view is dropped.
  std::optional<SimilarityTransform> addFrame(ScaleFactor scaleFactor, const ScalingFrame& frame);

  /// The stored frame of smallest distance (the earliest among equals) when
  /// it is at most `limit`; it is moved to the front. Nothing otherwise.
  std::optional<ScalingFrame> findClosestFrame(double limit, const DistanceFunction& distance);

  /// World-from-model from all stored frames (rotation, translation and
  /// scale; scale 1 from a single frame), marked valid; nothing without
  /// frames.
  std::optional<SimilarityTransform> estimate() const;

  /// Removes all stored frames.
  void reset() { frames.clear(); }

  /// The weighted squared distance of a stored frame's view from `frame`'s:
  /// camera positions against 30 mm (in model units), viewing directions
  /// against 20 degrees; 1 is the edge of "the same view".
  static DistanceFunction getDistanceFunction(const ScalingFrame& frame, ScaleFactor scaleFactor);

  uint64_t getMaxFrames() const { return maxFrames; }
  /// Most recently used first.
  const std::vector<ScalingFrame>& getFrames() const { return frames; }

 private:
  uint64_t maxFrames;
  std::vector<ScalingFrame> frames;
};

}  // namespace KRV
