#pragma once

// Reading back what the actions stored in a frame history: the data attached
// to the frame whose camera best matches a reference camera (renumbering a
// matching frame to the current frame id), and the similarity between the
// frames' cameras and their anchor cameras.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Base/KRVExport.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"

namespace KRV {

class DataBase;
class SparseFrameHistory;

struct FrameDataMatch {
  /// One entry per key, in key order.
  std::vector<std::shared_ptr<DataBase>> data;
  /// Square root of the smallest weighted pose distance.
  double distance = 0.0;
  /// distance < 1: the tolerances hold.
  bool matched = false;
};

/// The objects attached under `sfhDataKeys` (checked against `sfhDataTypes`)
/// to the frame nearest the reference pose; new default objects of the types
/// when the history has no frame. Throws InternalError for lists of unequal
/// length, a missing key or an object of another type.
KW_EXPORT FrameDataMatch getFrameDataNearPose(SparseFrameHistory& history, const EuclideanTransform& reference,
                                              const std::vector<std::string>& sfhDataKeys,
                                              const std::vector<std::string>& sfhDataTypes,
                                              double angleToleranceDegrees, double positionTolerance,
                                              double referenceFocalLength, double relativeFocalTolerance);

/// The similarity from the frames' camera poses to their anchor cameras';
/// empty when no frame holds an anchor camera.
KW_EXPORT std::optional<SimilarityTransform> estimateAnchorTransform(const SparseFrameHistory& history);

}  // namespace KRV
