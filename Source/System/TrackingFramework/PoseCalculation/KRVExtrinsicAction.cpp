/*
 * Declares the two inputs and one output shared by the pose actions, and offers the container as
 * base-class pointers.
 */
#include "TrackingFramework/PoseCalculation/KRVExtrinsicAction.h"

namespace KRV {

ExtrinsicAction::ExtrinsicAction() {
  initKey(0, "", "intrinsic params", KeyIn, "");
  initKey(1, "", "2d3d correspondences", KeyIn, "");
  initKey(2, "ExtrCalcByCorrespondences", "6 dof", KeyOut, "");
}

ExtrinsicAction::~ExtrinsicAction() = default;

// The pointers refer to the container's own elements, so they are valid only while it lives and is
// not changed.
std::vector<const HomgPointsCorrespondency*> correspondencePointers(
    const HomgPointsCovCorrespondencyContainer& container) {
  std::vector<const HomgPointsCorrespondency*> pointers;
  pointers.reserve(container.size());
  for (const HomgPointsCovCorrespondency& c : container) pointers.push_back(&c);
  return pointers;
}

}  // namespace KRV
