#pragma once

// Multiple-view helpers: the cosine of the apical angle between
// corresponding viewing rays of two views.

#include <vector>

#include "Base/KRVExport.h"
#include "Math/KRVHomgPoint.h"
#include "Math/OXMMatrixF.h"

namespace KRV {

class KW_EXPORT EpipolarGeometryAlgorithms {
 public:
  /// cosines[i] = (b_i . R a_i) / |b_i| / |R a_i| with the points (x, y, w)
  /// used as rays. False, with a WARNING and the output untouched, when the
  /// lists differ in length.
  static bool computeCosApicalAngle(const OXM::Math::MatrixF<double, 3, 3>& R,
                                    const std::vector<HomgPoint2T<double>>& pointsA,
                                    const std::vector<HomgPoint2T<double>>& pointsB, std::vector<double>& cosines);
};

}  // namespace KRV
