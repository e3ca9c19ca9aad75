#pragma once

// Checks a camera-from-poster pose against the camera image itself: the
// poster picture and the frame are sampled on a grid of cells over the
// picture, the frame at the positions the pose projects the samples to, and
// every textured cell inside the frame is compared by zero-mean normalised
// cross-correlation. A pose that puts the poster where the frame shows
// something else (a plain wall, another part of the scene) matches few cells;
// a right pose still matches most of the cells that are not covered.

#include <cstdint>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "ImageProcessing/KRVImagePyramid.h"
#include "KLTTracker/KRVKLTPosterModel.h"
#include "Math/KRVEuclideanTransform.h"

namespace KRV {

struct PosterAppearance {
  /// Textured cells whose samples all project inside the frame.
  uint32_t evaluated = 0;
  /// Of these, the cells whose correlation reaches kMinCellCorrelation.
  uint32_t matched = 0;
};

class KW_EXPORT PosterAppearanceCheck {
 public:
  /// Cells per picture side at most, and samples per cell side.
  static constexpr int kMaxCellsPerSide = 8;
  static constexpr int kSamplesPerCellSide = 5;
  /// A cell of the picture whose grey standard deviation is below this
  /// carries no texture to compare.
  static constexpr double kMinCellDeviation = 4.0;
  static constexpr double kMinCellCorrelation = 0.5;
  /// A pose is confirmed when at least this share of the evaluated cells
  /// matches, and at least kMinMatchedCells of them.
  static constexpr double kMinMatchedShare = 0.4;
  static constexpr uint32_t kMinMatchedCells = 3;

  /// Compares the picture with `frame` where `pose` puts it (the lens model
  /// left out, as in the corner tracking). An invalid pose, a poster behind
  /// the camera or out of view evaluates no cell.
  static PosterAppearance compare(const ImagePyramid& frame, const IntrinsicData& intrinsics,
                                  const EuclideanTransform& pose, const KLTPosterModel& model);
  static bool confirms(const PosterAppearance& appearance);
  /// compare, then confirms.
  static bool confirms(const ImagePyramid& frame, const IntrinsicData& intrinsics, const EuclideanTransform& pose,
                       const KLTPosterModel& model);
};

}  // namespace KRV
