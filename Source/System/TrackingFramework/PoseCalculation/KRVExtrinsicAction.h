#pragma once

// ExtrinsicAction: the common base of the actions that compute a camera pose
// from 2-D/3-D correspondences. It fixes their keys:
//   0 in  "intrinsic params"      (IntrinsicDataPerspective)
//   1 in  "2d3d correspondences"  (HomgPointsCovCorrespondency container)
//   2 out "6 dof"                 (ExtrinsicData, default "ExtrCalcByCorrespondences")

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

namespace KRV {

using HomgPointsCovCorrespondencyContainer = CorrespondencyContainerT<HomgPointsCovCorrespondency>;

class KW_EXPORT ExtrinsicAction : public Action {
 public:
  ExtrinsicAction();
  ~ExtrinsicAction() override;
};

/// The container's elements as a pointer list in container order.
KW_EXPORT std::vector<const HomgPointsCorrespondency*> correspondencePointers(
    const HomgPointsCovCorrespondencyContainer& container);

}  // namespace KRV
