#pragma once

// RescaleCorrespondenciesAction: moves the image points of a container of
// point correspondences from the pixel frame of one set of intrinsics into
// that of another (p <- K_target K_source^-1 p). Keys: 0 source intrinsics,
// 1 target intrinsics, 2 source container (in), 3 target container (out).
// Equal resolutions copy the container unchanged.

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT RescaleCorrespondenciesAction : public Action {
 public:
  RescaleCorrespondenciesAction();
  ~RescaleCorrespondenciesAction() override;
  bool init(const ActionScope& scope) override;
  /// False, with an ERROR line naming the key, when an input is missing.
  bool apply(const ActionScope& scope) override;
};

}  // namespace KRV
