#pragma once

// Homographies between two planes or images from 2D-2D correspondences by the
// direct linear transformation, with a non-throwing contract: too few
// correspondences give the identity and two log lines, a singular solution
// is returned unscaled, and the result has |det H| = 1 with a sign vote
// (not h22 = 1). Beside it: the conditioning transform of a point list, the
// transfer of a point through a homography and transfer-error statistics.

#include <cfloat>
#include <cmath>
#include <vector>

#include "Math/KRVDynamicMatrix.h"
#include "Base/KRVExport.h"
#include "DataBases/KRVDataContainer.h"
#include "Math/KRVHomgPoint.h"
#include "Math/OXMMatrixF.h"

namespace KRV {

class KW_EXPORT EpipolarGeometryAlgorithmsPlanar {
 public:
  /// H mapping source point i to image point i (x, y used as Cartesian
  /// coordinates, w = 1 expected). The image list must hold at least as many
  /// points as the source list; only that many are used.
  static OXM::Math::MatrixF<double, 3, 3> HMatrixLinearSolution(const DataContainer<HomgPoint2T<double>>& sourcePoints,
                                                                const DataContainer<HomgPoint2T<double>>& imagePoints);
};

/// Centres the points and scales them to a summed distance of sqrt(2); returns
/// the transform that does it (the zero matrix for an empty list).
KW_EXPORT OXM::Math::MatrixF<double, 3, 3> computeNormalizationTransform(std::vector<HomgPoint2T<double>>& points);

/// out = H p, dehomogenised unless w is 1 or |w| <= 1e-15.
KW_EXPORT void applyHomography(const DynamicMatrix& H, const double* p, HomgPoint2T<double>& out);

/// The mean distance between the image points and the model points (x, y, z
/// of get3DPoint) carried through H, over a container of correspondences that
/// offer get2DPoint and get3DPoint (the 2D-3D point correspondences). Writes
/// the minimum and maximum through the pointers that are not null; DBL_MAX
/// (min DBL_MAX, max -1) when empty.
template <typename Correspondency>
double computeHomographyTransferError(const DynamicMatrix& H, const DataContainer<Correspondency>& correspondences,
                                      double* minError = nullptr, double* maxError = nullptr) {
  constexpr double kEpsilon15 = static_cast<double>(1e-15f);
  double lowest = DBL_MAX, highest = -1.0, sum = 0;
  std::size_t count = 0;
  for (const auto& c : correspondences) {
    const auto model = c.get3DPoint();
    const auto image = c.get2DPoint();
    const double p[3] = {model[0], model[1], model[2]};
    double q[3];
    for (int r = 0; r < 3; ++r) q[r] = H(r, 0) * p[0] + H(r, 1) * p[1] + H(r, 2) * p[2];
    const double f = q[2] == 1.0 ? 1.0 : (std::fabs(q[2]) > kEpsilon15 ? 1.0 / q[2] : 1.0);
    const double e = std::hypot(image[0] - q[0] * f, image[1] - q[1] * f);
    sum += e;
    lowest = std::min(lowest, e);
    highest = std::max(highest, e);
    ++count;
  }
  if (minError) *minError = lowest;
  if (maxError) *maxError = highest;
  return count == 0 ? DBL_MAX : sum / double(count);
}

}  // namespace KRV
