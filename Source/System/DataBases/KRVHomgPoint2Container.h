#pragma once

// A data object holding a list of homogeneous 2-D image points. Its XML form
// is one "HomgPoint2d" child per point; reading replaces the list and skips
// children that are not 2-D homogeneous points.

#include "DataBases/KRVDataContainerPtr.h"
#include "Base/KRVExport.h"
#include "Math/KRVHomgPoint.h"

namespace KRV {

class KW_EXPORT HomgPoint2Container : public DataContainerPtr<HomgPoint2d> {
 public:
  HomgPoint2Container() = default;
  HomgPoint2Container(const HomgPoint2Container& other) = default;
  HomgPoint2Container& operator=(const HomgPoint2Container& other) = default;
  ~HomgPoint2Container() override;
};

}  // namespace KRV
