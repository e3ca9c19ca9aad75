/*
 * Measures, pair by pair, how far the viewing rays of two views diverge once the first view's rays
 * are turned by R.
 */
#include "Reconstruction/MultipleView/KRVEpipolarGeometryAlgorithms.h"

#include "Base/KRVLog.h"

namespace KRV {

bool EpipolarGeometryAlgorithms::computeCosApicalAngle(const OXM::Math::MatrixF<double, 3, 3>& R,
                                                       const std::vector<HomgPoint2T<double>>& a,
                                                       const std::vector<HomgPoint2T<double>>& b,
                                                       std::vector<double>& cosines) {
  if (a.size() != b.size()) {
    Log::the().logMessage("EpipolarGeometryAlgorithms:computeCosApicalAngle(): container size mismatch!",
                          LOG_WARNING, "Source/Reconstruction/MultipleView/KRVEpipolarGeometryAlgorithms", __LINE__);
    return false;
  }
  cosines.resize(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    const OXM::Math::VectorF<double, 3> r = R * a[i].vector();
    const OXM::Math::VectorF<double, 3>& v = b[i].vector();
    // Dividing by both norms removes the length of the rays. With R the identity, a = (0, 0, 1)
    // and b = (1, 0, 1) give 1 / 1.414 / 1, about 0.707 or 45 degrees.
    cosines[i] = v.dot(r) / v.norm() / r.norm();
  }
  return true;
}

}  // namespace KRV
