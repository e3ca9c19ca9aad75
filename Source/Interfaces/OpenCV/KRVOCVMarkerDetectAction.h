#pragma once

// Pipeline action: finds the square markers of a world in one camera image.
// Every run collects the markers held by the world's tracked objects, makes
// a code dictionary of their cell patterns for the dictionary decoder,
// detects with the square-marker detector and writes the four image corners
// of every found marker (optionally refined by the SDK's corner refiner on a
// grey image) into that marker's 2D-3D correspondences, flagging it detected
// and inlier. Found squares go as red polygons to key 3, rejected candidates
// (when key 4 is named) as orange ones to key 4, and with "ComputeDebugImg"
// the detector's binarised image to "ArucoBinarizedImageDebug".
//
// The decoder's dictionary is process-wide: the run holds the decoder's lock
// from installing its dictionary to the end of detection, so two such
// actions on different threads detect one after the other.

#include <cstdint>
#include <vector>

#include "Actions/KRVAction.h"
#include "Attributes/KRVEnum.h"

namespace KRV {

class KW_EXPORT OCVMarkerDetectAction : public Action {
 public:
  OCVMarkerDetectAction();
  ~OCVMarkerDetectAction() override;

  /// Does nothing; true.
  bool init(const ActionScope& scope) override;
  /// True in every case that does not throw, the early exits included.
  bool apply(const ActionScope& scope) override;

  /// The half window of the adaptive corner refinement: a twelfth of the
  /// shortest of the six distances between the four corners, rounded down.
  static uint32_t adaptiveRefinementWindow(const std::vector<float>& xs, const std::vector<float>& ys);

 private:
  bool computeDebugImage_ = false;
  Enum cornerRefinementMethod_;
  Enum thresholdMethod_;
  double arucoParameter1_ = 127.0;
  double arucoParameter2_ = 40.0;
  float minSize_ = 0.005f;
  float maxSize_ = 0.5f;
  bool useKrvCornerRefinement_ = false;
  uint32_t krvRefinementWindow_ = 20;
  bool useAdaptiveRefinementSize_ = true;
};

}  // namespace KRV
