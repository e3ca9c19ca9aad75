// Similarity from partial point constraints by random sampling: every known
// target coordinate gives one equation linear in the entries of s R and t;
// samples of seven equations are solved exactly for a scaled rotation and
// the candidates scored on the remaining equations. The problem is
// conditioned by a fixed rotation about (1, 1, 1) that is undone at the end.
#include <Eigen/Dense>
#include <cmath>
#include <complex>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

#include "Base/KRVRandomSampling.h"
#include "TrackingFramework/Correspondency/KRVScaledRotationGroebner.h"
#include "TrackingFramework/Correspondency/KRVTransformationOfPointCorrespondences.h"

namespace KRV {

namespace {

using Points = TransformationOfPointCorrespondences::Points;
using Matrix3 = TransformationOfPointCorrespondences::Matrix3;
using Vector3 = TransformationOfPointCorrespondences::Vector3;

// Start value of the best error; it doubles as the mark that no candidate was accepted.
constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kImaginaryLimit = 2.220446049250313e-14;

// The rows are orthonormal, so the transpose undoes the matrix, and a + b + c = 1 keeps (1, 1, 1)
// fixed.
Eigen::Matrix3d conditioning() {
  const double a = 0.804737854124365, b = -0.31061721752604554, c = 0.5058793634016805;
  Eigen::Matrix3d m;
  m << a, b, c, c, a, b, b, c, a;
  return m;
}

void debugLine(bool debug, const std::string& text) {
  if (debug) std::cout << text << "\n" << std::flush;
}

template <typename T>
std::string str(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace

bool TransformationOfPointCorrespondences::calculateTransformation_partial_Groebner(
    const Points& points, const std::vector<PartialPointConstraint>& constraints, Matrix3& rotation,
    Vector3& translation, double& scale, bool debug) {
  double error = 0.0;
  return calculateTransformation_partial_Groebner(points, constraints, rotation, translation, scale, error, debug);
}

bool TransformationOfPointCorrespondences::calculateTransformation_partial_Groebner(
    const Points& points, const std::vector<PartialPointConstraint>& constraints, Matrix3& rotation,
    Vector3& translation, double& scale, double& error, bool debug) {
  debugLine(debug, "vvvv -- calculateTransformation_partial_Groebner(): debug output start -- vvvv");
  // Surplus entries of the longer list are ignored.
  const std::size_t pairs = std::min(points.size(), constraints.size());
  const Eigen::Matrix3d m = conditioning();

  // Constraint in conditioned coordinates. Type 2 is a fully known target and d is unused; type 1
  // is a line through q along d; type 0 with one flag is a plane through q with normal d.
  struct Pair {
    int type;
    Eigen::Vector3d d, p, q;
  };
  std::vector<Pair> classified;
  classified.reserve(pairs);
  int effective = 0;
  int rows = 0;
  for (std::size_t k = 0; k < pairs; ++k) {
    const PartialPointConstraint& c = constraints[k];
    const int flags = c.FixX + c.FixY + c.FixZ;
    Pair pair;
    if (flags == 3) {
      pair.type = 2;
      pair.d = Eigen::Vector3d::Zero();
      effective += 3;
      rows += 3;
    } else if (flags == 2) {
      pair.type = 1;
      // The direction is the axis left free: FixX and FixY set gives (0, 0, 1). The constraint
      // counts as two equations but takes three rows, because the cross product used below has
      // rank two.
      pair.d = Eigen::Vector3d(c.FixY && c.FixZ, c.FixX && c.FixZ, c.FixX && c.FixY);
      effective += 2;
      rows += 3;
    } else {
      pair.type = 0;
      pair.d = Eigen::Vector3d(c.FixX, c.FixY, c.FixZ);
      effective += 1;
      rows += 1;
    }
    // Rotating points, targets and directions alike turns the unknowns into m R m^T and m t, while
    // the scale is unchanged.
    pair.d = m * pair.d;
    pair.p = m * Eigen::Vector3d(points[k].x(), points[k].y(), points[k].z());
    pair.q = m * Eigen::Vector3d(c.x, c.y, c.z);
    classified.push_back(pair);
  }
  // Every constraint takes at least as many rows as it counts for, so passing this test also
  // guarantees the seven rows a sample needs.
  if (effective < 7) {
    debugLine(debug, "WARNING: no unique solution determinable. #eff. Constr. = " + str(effective));
    return false;
  }
  if (effective == 7)
    debugLine(debug, "WARNING: minimal number of constraints given: #eff. Constr. = 7, solutions may be ambiguous");

  // Each row is a homogeneous equation in 13 unknowns: columns 0 to 8 hold s R row by row, 9 to 11
  // hold t, and 12 is a common factor that is divided out later.
  Eigen::MatrixXd l = Eigen::MatrixXd::Zero(rows, 13);
  int row = 0;
  for (const Pair& pair : classified) {
    const Eigen::Vector3d& p = pair.p;
    const Eigen::Vector3d& q = pair.q;
    if (pair.type == 2) {
      for (int j = 0; j < 3; ++j, ++row) {
        l.block<1, 3>(row, 3 * j) = p.transpose();
        l(row, 9 + j) = 1.0;
        l(row, 12) = -q[j];
      }
    } else if (pair.type == 1) {
      // The rows are the components of d x (s R p + t - q) = 0. A free z axis becomes d = (0.506,
      // -0.311, 0.805) after conditioning, so none of the three rows vanishes as the last would
      // for (0, 0, 1).
      const double dx = pair.d.x(), dy = pair.d.y(), dz = pair.d.z();
      l.block<1, 3>(row, 3) = -dz * p.transpose();
      l.block<1, 3>(row, 6) = dy * p.transpose();
      l(row, 10) = -dz;
      l(row, 11) = dy;
      l(row, 12) = dz * q.y() - dy * q.z();
      ++row;
      l.block<1, 3>(row, 0) = dz * p.transpose();
      l.block<1, 3>(row, 6) = -dx * p.transpose();
      l(row, 9) = dz;
      l(row, 11) = -dx;
      l(row, 12) = dx * q.z() - dz * q.x();
      ++row;
      l.block<1, 3>(row, 0) = -dy * p.transpose();
      l.block<1, 3>(row, 3) = dx * p.transpose();
      l(row, 9) = -dy;
      l(row, 10) = dx;
      l(row, 12) = dy * q.x() - dx * q.y();
      ++row;
    } else {
      // Plane equation d . (s R p + t - q) = 0.
      for (int j = 0; j < 3; ++j) l.block<1, 3>(row, 3 * j) = pair.d[j] * p.transpose();
      l.block<1, 3>(row, 9) = pair.d.transpose();
      l(row, 12) = -pair.d.dot(q);
      ++row;
    }
  }

  std::vector<int> permutation(static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) permutation[static_cast<std::size_t>(i)] = i;
  double bestError = kLargest;
  double bestScale = 0.0;
  Eigen::Matrix3d bestRotation = Eigen::Matrix3d::Identity();
  Eigen::Vector3d bestTranslation = Eigen::Vector3d::Zero();
  // Constant within a call, so it scales the reported error without changing which candidate wins.
  const double w = std::sqrt(static_cast<double>(effective));
  RandomEngine& engine = getThreadLocalRandomEngine();
  Eigen::MatrixXd remainder(rows - 7, 13);

  for (int iteration = 0; iteration < 20; ++iteration) {
    // Shuffles in place by swapping each entry with one at or after it. The first seven then form
    // the sample and the rest the scoring set; the order carries over into the next iteration.
    for (std::size_t k = 0; permutation.size() - k > 1; ++k) {
      const std::size_t j = k + randomIndexBelow(engine, permutation.size() - k);
      std::swap(permutation[k], permutation[j]);
    }
    Eigen::Matrix<double, 7, 13> sample;
    for (int i = 0; i < 7; ++i) sample.row(i) = l.row(permutation[static_cast<std::size_t>(i)]);
    for (int i = 7; i < rows; ++i) remainder.row(i - 7) = l.row(permutation[static_cast<std::size_t>(i)]);

    // The full V is required: seven independent rows leave a six-dimensional null space, spanned
    // by columns 7 to 12, which a thin V would not contain.
    const Eigen::JacobiSVD<Eigen::Matrix<double, 7, 13>> svd(sample, Eigen::ComputeFullV);
    const auto& sigma = svd.singularValues();
    const double ki = sigma[6] / sigma[0];
    // Written as a negated comparison so that a NaN ratio, as from an all-zero sample, is rejected
    // too.
    if (!(ki >= 0.0001)) {
      debugLine(debug, "ransac iter #" + str(iteration) + "cond-nb.: Ki=" + str(ki) + ". Singular set of subequations");
      continue;
    }
    const Eigen::Matrix<double, 13, 13>& v = svd.matrixV();
    // Only the nine s R entries go to the solver; the t and factor entries of the same columns are
    // combined later with the weights it returns.
    double basis[6][9];
    for (int k = 0; k < 6; ++k)
      for (int e = 0; e < 9; ++e) basis[k][e] = v(e, 7 + k);
    std::complex<double> solutions[48];
    solveScaledRotation_Groebner(solutions, basis[0], basis[1], basis[2], basis[3], basis[4], basis[5]);

    int sols = 0, imag = 0, negSc = 0, nonOrth = 0;
    // The 48 values are read as eight solutions of six weights each.
    for (int s = 0; s < 8; ++s) {
      const std::complex<double>* c = solutions + 6 * s;
      bool finite = true;
      for (int k = 0; k < 6; ++k) finite = finite && std::isfinite(c[k].real()) && std::isfinite(c[k].imag());
      if (!finite || std::fabs(c[0].imag()) >= kImaginaryLimit) {
        ++imag;
        continue;
      }
      double lambda[6];
      for (int k = 0; k < 6; ++k) lambda[k] = c[k].real();
      Eigen::Matrix3d a = Eigen::Matrix3d::Zero();
      for (int k = 0; k < 6; ++k)
        for (int e = 0; e < 9; ++e) a(e / 3, e % 3) += lambda[k] * basis[k][e];
      const Eigen::JacobiSVD<Eigen::Matrix3d> svd3(a, Eigen::ComputeFullU | Eigen::ComputeFullV);
      // If a = c R, the singular values sum to 3|c| and f = 1/|c|. A negative determinant reveals
      // c < 0, so f changes sign. For a = -2 R the sum is 6, f becomes -0.5 and f a = R.
      double f = 3.0 / svd3.singularValues().sum();
      if (a.determinant() < 0.0) f = -f;
      const Eigen::Matrix3d rotated = f * a;
      // Unequal singular values mean a is not a scaled rotation, and no single factor can make it
      // orthogonal.
      if ((rotated * rotated.transpose() - Eigen::Matrix3d::Identity()).norm() > 0.0001) {
        ++nonOrth;
        continue;
      }
      double h = 0.0;
      Eigen::Vector3d t = Eigen::Vector3d::Zero();
      for (int k = 0; k < 6; ++k) {
        h += lambda[k] * v(12, 7 + k);
        t += lambda[k] * Eigen::Vector3d(v(9, 7 + k), v(10, 7 + k), v(11, 7 + k));
      }
      // Since a = R / f and the scaled rotation is a / h, the scale is 1 / (h f). With f = -0.5
      // and h = -4 it is 0.5; the arbitrary sign of the null-space vector cancels.
      const double candidateScale = 1.0 / (h * f);
      if (candidateScale < 0.0) {
        ++negSc;
        continue;
      }
      t /= h;
      Eigen::Matrix<double, 13, 1> x;
      const Eigen::Matrix3d scaled = a / h;
      for (int e = 0; e < 9; ++e) x[e] = scaled(e / 3, e % 3);
      x.segment<3>(9) = t;
      x[12] = 1.0;
      // The sampled rows are met up to rounding by any null-space vector, so only the others tell
      // candidates apart. With exactly seven rows none remain, the error is 0 and the first
      // accepted candidate is kept.
      const double candidateError = rows > 7 ? (remainder * x).norm() / w : 0.0;
      debugLine(debug, "Solution found, iter=" + str(iteration) + ": sol#=" + str(sols) + ", err=" + str(candidateError));
      // Undoes the conditioning: R = m^T R' m and t = m^T t'.
      const Eigen::Matrix3d r = m.transpose() * rotated * m;
      const Eigen::Vector3d tt = m.transpose() * t;
      // The strict comparison keeps the earlier candidate on a tie and never accepts a NaN error.
      if (candidateError < bestError) {
        bestError = candidateError;
        bestScale = candidateScale;
        bestRotation = r;
        bestTranslation = tt;
      }
      ++sols;
    }
    debugLine(debug, "ransac iter #" + str(iteration) + ": sols=" + str(sols) + ", imag=" + str(imag) +
                         ", negSc=" + str(negSc) + ", nonOrth=" + str(nonOrth));
  }
  debugLine(debug, "Best solution has an error of: " + str(bestError));
  // Outputs are written even when nothing was accepted, so the caller must check the return value
  // before using them.
  scale = bestScale;
  error = bestError;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) rotation(r, c) = bestRotation(r, c);
    translation[r] = bestTranslation[r];
  }
  debugLine(debug, "^^^^ -- calculateTransformation_partial_Groebner(): debug output end -- ^^^^");
  return bestError != kLargest;
}

}  // namespace KRV
