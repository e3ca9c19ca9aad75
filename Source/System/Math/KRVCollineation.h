#pragma once

// A plane projective transformation (homography) H mapping source points to
// image points, and its direct-linear-transformation solver: every
// correspondence gives two linear equations in the nine entries of H, solved
// by the right singular vector of the smallest singular value. The solver can
// condition the points first; the result is scaled to h22 = 1. Every failure
// throws InternalError.

#include <utility>
#include <vector>

#include "Math/KRVDynamicMatrix.h"
#include "Base/KRVExport.h"
#include "Math/KRVHomgPoint.h"
#include "Math/OXMMatrixF.h"

namespace KRV {

class KW_EXPORT Collineation : public OXM::Math::MatrixF<double, 3, 3> {
 public:
  using PointPair = std::pair<HomgPoint2T<double>, HomgPoint2T<double>>;

  /// The zero matrix.
  Collineation() = default;
  Collineation(const Collineation&) = default;
  Collineation& operator=(const Collineation&) = default;
  explicit Collineation(const OXM::Math::MatrixF<double, 3, 3>& m) : OXM::Math::MatrixF<double, 3, 3>(m) {}
  Collineation& operator=(const OXM::Math::MatrixF<double, 3, 3>& m) {
    OXM::Math::MatrixF<double, 3, 3>::operator=(m);
    return *this;
  }
  /// The top-left 3x3 block of a matrix of at least 3x3.
  explicit Collineation(const DynamicMatrix& m);
  virtual ~Collineation();

  /// The homography mapping source point i to image point i. x and y are used
  /// as Cartesian coordinates; callers pass w = 1. `skipNormalization` false
  /// conditions the points (centred, scaled) and undoes it on the result.
  static Collineation solve(const std::vector<HomgPoint2T<double>>& sourcePoints,
                            const std::vector<HomgPoint2T<double>>& imagePoints, bool skipNormalization);
  static Collineation solve(const std::vector<PointPair>& pairs, bool skipNormalization);

  /// Divides the matrix by its entry (2, 2); throws when that entry is 0.
  static void normalize(DynamicMatrix& H);
};

}  // namespace KRV
