#pragma once

// The largest stretch of a KLT feature's local affine warp.

#include "Base/KRVExport.h"
#include "KLTTracker/KRVKLTCorrespondency.h"

namespace KRV {

/// The larger singular value of the feature's 2 × 2 affine matrix.
KW_EXPORT double getMaxAffineScale(const KLTCorrespondency& correspondency);

}  // namespace KRV
