// Non-linear least-squares refinement of a point-set similarity over seven
// parameters: translation, rotation vector and scale. The residuals are the
// squared coordinate differences of each pair. The point lists travel with
// the error-function object, so refinements may run on several threads.
#include <Eigen/Dense>
#include <cmath>

#include "Math/KRVNLLS.h"
#include "Math/KRVRotationFunctions.h"
#include "TrackingFramework/Correspondency/KRVTransformationOfPointCorrespondences.h"

namespace KRV {

namespace {

using Points = TransformationOfPointCorrespondences::Points;
using Matrix3 = TransformationOfPointCorrespondences::Matrix3;
using Vector3 = TransformationOfPointCorrespondences::Vector3;

// The literal is a float widened to double, so the limit is the float nearest to 1e-15. Angles up
// to it count as no rotation, which keeps rodrigues() from dividing zero by zero.
constexpr double kAngleEpsilon = static_cast<double>(1e-15f);

// Divides by w, so (2, 4, 6, 2) becomes (1, 2, 3). A w of exactly 1 skips the division and returns
// the coordinates unchanged.
Eigen::Vector3d euclidean(const HomgPoint3d& p) {
  if (p.w() == 1.0) return {p.x(), p.y(), p.z()};
  return {p.x() / p.w(), p.y() / p.w(), p.z() / p.w()};
}

// The matrix k is built from the unnormalized vector, so the divisions by theta and theta squared
// do the normalizing. For omega = (0, 0, pi/2) the x axis maps to the y axis.
Eigen::Matrix3d rodrigues(const double* omega) {
  const Eigen::Vector3d w(omega[0], omega[1], omega[2]);
  const double theta = w.norm();
  // Written as a negated comparison so that a NaN angle also ends up at the identity.
  if (!(theta > kAngleEpsilon)) return Eigen::Matrix3d::Identity();
  Eigen::Matrix3d k;
  k << 0.0, -w.z(), w.y(), w.z(), 0.0, -w.x(), -w.y(), w.x(), 0.0;
  return Eigen::Matrix3d::Identity() + (std::sin(theta) / theta) * k + ((1.0 - std::cos(theta)) / (theta * theta)) * k * k;
}

// Residuals of one pair list under the parameters (t, omega, s).
class SimilarityError : public nlls::error_function {
 public:
  SimilarityError(const Points& first, const Points& second, bool scaledRigid)
      : first_(first), second_(second), scaledRigid_(scaledRigid) {}

  int operator()(int, int, const double* x, double* fvec) override {
    const Eigen::Vector3d t(x[0], x[1], x[2]);
    const Eigen::Matrix3d r = rodrigues(x + 3);
    const double s = x[6];
    for (std::size_t k = 0; k < first_.size(); ++k) {
      const Eigen::Vector3d a = euclidean(first_[k]);
      const Eigen::Vector3d b = euclidean(second_[k]);
      // The flag changes the direction as well as the formula. When set, the second list is mapped
      // onto the first and the scale also multiplies t: with s = 2, R = I, b = (1, 0, 0) and t =
      // (1, 0, 0), a is compared with (4, 0, 0). Otherwise a is mapped onto b, and t stays
      // unscaled.
      const Eigen::Vector3d e = scaledRigid_ ? Eigen::Vector3d(s * (r * b + t) - a) : Eigen::Vector3d(s * r * a + t - b);
      for (int c = 0; c < 3; ++c) fvec[3 * k + static_cast<std::size_t>(c)] = e[c] * e[c];
    }
    return 0;
  }

 private:
  // Held by reference, so both lists must outlive this object.
  const Points& first_;
  const Points& second_;
  bool scaledRigid_;
};

// The rotation, translation and scale are both the starting point and the result.
void refine(const Points& first, const Points& second, Matrix3& rotation, Vector3& translation, double& scale,
            bool scaledRigid) {
  // Without pairs, or with a second list shorter than the first, the caller's values stay
  // untouched. The residual loop indexes both lists by the size of the first, so this check also
  // keeps it in range.
  if (first.empty() || second.size() < first.size()) return;
  double p[7];
  for (int i = 0; i < 3; ++i) p[i] = translation[i];
  Vector3 omega;
  rotationMatrixToRotationVector(rotation, omega);
  for (int i = 0; i < 3; ++i) p[3 + i] = omega[i];
  p[6] = scale;

  // Each pair gives three residuals, so four pairs give 12 for the seven parameters.
  nlls::NLLS solver(7, static_cast<int>(3 * first.size()));
  solver.estimator = 0;
  solver.setOptions(100000, 1, 1e-9, 1e-7, 0.0, 1e-16, 100.0);
  SimilarityError error(first, second, scaledRigid);
  solver.solve(error, p);

  translation = Vector3(p[0], p[1], p[2]);
  rotation = rotationMatrixFromRotationVector(Vector3(p[3], p[4], p[5]));
  scale = p[6];
}

}  // namespace

void TransformationOfPointCorrespondences::calculateTransformation_NLLS(const Points& first, const Points& second,
                                                                       Matrix3& rotation, Vector3& translation,
                                                                       double& scale) {
  refine(first, second, rotation, translation, scale, false);
}

void TransformationOfPointCorrespondences::calculateTransformation_NLLS_Scale(const Points& first,
                                                                             const Points& second, Matrix3& rotation,
                                                                             Vector3& translation, double& scale) {
  refine(first, second, rotation, translation, scale, true);
}

}  // namespace KRV
