/*
 * Estimates rotations, translations and scales between paired 3-D point lists, and offers small
 * helpers for applying and combining such transformations. The SVD estimators centre both lists,
 * sum the outer products of paired points into a 3x3 correlation matrix and read the rotation from
 * its singular vectors; translation and scale follow from the centroids and the rotation. The
 * partial solver instead fits single fixed coordinates by linear least squares. The estimators
 * differ in which list is mapped onto which and in whether the translation is scaled, so their
 * results are not interchangeable. Nothing is kept between calls.
 */
#include "TrackingFramework/Correspondency/KRVTransformationOfPointCorrespondences.h"

#include <Eigen/Dense>
#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "Base/KRVLog.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/TrackingFramework/Correspondency/KRVTransformationOfPointCorrespondences";

using Points = TransformationOfPointCorrespondences::Points;
using Matrix3 = TransformationOfPointCorrespondences::Matrix3;
using Vector3 = TransformationOfPointCorrespondences::Vector3;

// Ignores w, so callers must pass points already normalised to w = 1; euclidean is the variant
// that divides.
Eigen::Vector3d coordinates(const HomgPoint3d& p) { return {p.x(), p.y(), p.z()}; }

// Points with w exactly 1 skip the division; a point with w = 0 has no finite result.
Eigen::Vector3d euclidean(const HomgPoint3d& p) {
  if (p.w() == 1.0) return coordinates(p);
  return {p.x() / p.w(), p.y() / p.w(), p.z() / p.w()};
}

Eigen::Vector3d centroid(const Points& points) {
  Eigen::Vector3d sum = Eigen::Vector3d::Zero();
  for (const HomgPoint3d& p : points) sum += coordinates(p);
  return sum / static_cast<double>(points.size());
}

// The output has w = 1, so euclidean returns these coordinates unchanged when the correlation is
// formed.
Points centred(const Points& points, const Eigen::Vector3d& c) {
  Points out;
  out.reserve(points.size());
  for (const HomgPoint3d& p : points) out.emplace_back(p.x() - c.x(), p.y() - c.y(), p.z() - c.z(), 1.0);
  return out;
}

Eigen::Matrix3d toEigen(const Matrix3& m) {
  Eigen::Matrix3d e;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) e(r, c) = m(r, c);
  return e;
}

Matrix3 fromEigen(const Eigen::Matrix3d& e) {
  Matrix3 m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = e(r, c);
  return m;
}

Vector3 fromEigen(const Eigen::Vector3d& v) { return Vector3(v.x(), v.y(), v.z()); }

// The proper rotation U V^T of a 3x3 correlation matrix, with the last
// singular vector flipped when U V^T is a reflection.
Eigen::Matrix3d properRotation(const Eigen::JacobiSVD<Eigen::Matrix3d>& svd) {
  Eigen::Matrix3d r = svd.matrixU() * svd.matrixV().transpose();
  if (r.determinant() <= 0.0) {
    // Singular values are sorted in descending order, so flipping the third direction gives up the
    // least correlation while turning the reflection into a rotation.
    Eigen::Matrix3d d = Eigen::Matrix3d::Identity();
    d(2, 2) = -1.0;
    r = svd.matrixU() * d * svd.matrixV().transpose();
  }
  return r;
}

Eigen::Matrix3d correlation(const Points& p, const Points& q) {
  Matrix3 h;
  TransformationOfPointCorrespondences::computeCorrelationMatrix(p, q, h);
  return toEigen(h);
}

}  // namespace

// Computes h as the sum of p_k q_k^T, with p along the rows and q along the columns. Swapping the
// arguments transposes h and so inverts the rotation derived from it. Surplus points in q are
// ignored, while a q shorter than p throws with h only partly summed.
void TransformationOfPointCorrespondences::computeCorrelationMatrix(const Points& p, const Points& q, Matrix3& h) {
  h = Matrix3();
  for (int i = 0; i < 9; ++i) h[i] = 0.0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    if (k >= q.size()) throw std::out_of_range("vector");
    const Eigen::Vector3d a = euclidean(p[k]);
    const Eigen::Vector3d b = euclidean(q[k]);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) h(i, j) += a[i] * b[j];
  }
}

// Finds R and t with second = R first + t, without scale. If either list is empty the outputs keep
// their old values, so callers should initialise them. The lists must have equal length; a longer
// second list ends in std::out_of_range from the correlation.
void TransformationOfPointCorrespondences::calculateTransformation_SVD(const Points& first, const Points& second,
                                                                      Matrix3& rotation, Vector3& translation) {
  KRV_LOG(LOG_DEBUG, kSource, "TransformationOfPointCorrespondences: calculate the transformation via the SVD approach");
  if (first.empty() || second.empty()) return;
  const Eigen::Vector3d c1 = centroid(first);
  const Eigen::Vector3d c2 = centroid(second);
  // The second list comes first, so that U V^T turns the first list towards the second.
  const Eigen::Matrix3d h = correlation(centred(second, c2), centred(first, c1));
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(h, Eigen::ComputeFullU | Eigen::ComputeFullV);
  const Eigen::Matrix3d r = properRotation(svd);
  // The best translation carries the rotated centroid of the first list onto that of the second.
  rotation = fromEigen(r);
  translation = fromEigen(Eigen::Vector3d(c2 - r * c1));
}

// Maps the opposite way to calculateTransformation_SVD: first = s (R second + t), with t applied
// before the scale. For first = 2 second + 4 along each axis this gives s = 2 and t = 2, not 4.
// Code that adds the translation after scaling, such as calculateTransformationError, needs s t
// instead. Empty or unequal lists leave the outputs untouched.
void TransformationOfPointCorrespondences::calculateTransformation_SVD_Scale(const Points& first,
                                                                            const Points& second, Matrix3& rotation,
                                                                            Vector3& translation, double& scale) {
  if (first.empty() || second.empty()) return;
  if (first.size() != second.size()) {
    KRV_LOG(LOG_WARNING, kSource,
            "TransformationOfPointCorrespondences::calculateTransformation_SVD_Scale(): Error with container sizes!");
    return;
  }
  const Eigen::Vector3d c1 = centroid(first);
  const Eigen::Vector3d c2 = centroid(second);
  const Points p1 = centred(first, c1);
  const Points p2 = centred(second, c2);
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(correlation(p1, p2), Eigen::ComputeFullU | Eigen::ComputeFullV);
  const Eigen::Matrix3d r = properRotation(svd);
  double numerator = 0.0;
  double denominator = 0.0;
  // Least-squares scale for the rotation already found: the projection of the first list onto the
  // rotated second one, divided by the latter's squared length. It needs a second list whose
  // points do not all coincide, or the denominator is zero.
  for (std::size_t k = 0; k < p1.size(); ++k) {
    const Eigen::Vector3d rk = r * coordinates(p2[k]);
    numerator += coordinates(p1[k]).dot(rk);
    denominator += rk.squaredNorm();
  }
  const double s = numerator / denominator;
  rotation = fromEigen(r);
  translation = fromEigen(Eigen::Vector3d((c1 - s * r * c2) / s));
  scale = s;
}

// Finds second = s R first + t, with the translation added after scaling. The first list must
// contain at least two distinct points, because its spread is the divisor of the scale. Empty or
// unequal lists leave the outputs untouched.
void TransformationOfPointCorrespondences::calculateTransformation_SVD_Umeyama(const Points& first,
                                                                              const Points& second, Matrix3& rotation,
                                                                              Vector3& translation, double& scale) {
  if (first.empty() || second.empty() || first.size() != second.size()) {
    KRV_LOG(LOG_WARNING, kSource,
            "TransformationOfPointCorrespondences::calculateTransformation_SVD_Umeyama(): Error with container sizes!");
    return;
  }
  // One pass for both centroids, one for the correlation of the centred
  // points and the spread of the first list; the centred points are formed
  // on the way, as the correlation matrix's own loop forms its sums.
  Eigen::Vector3d sum1 = Eigen::Vector3d::Zero(), sum2 = Eigen::Vector3d::Zero();
  for (std::size_t k = 0; k < first.size(); ++k) {
    sum1 += coordinates(first[k]);
    sum2 += coordinates(second[k]);
  }
  const Eigen::Vector3d c1 = sum1 / static_cast<double>(first.size());
  const Eigen::Vector3d c2 = sum2 / static_cast<double>(second.size());
  Eigen::Matrix3d h = Eigen::Matrix3d::Zero();
  double spread = 0.0;
  for (std::size_t k = 0; k < first.size(); ++k) {
    // Here a comes from the second list and b from the first, so h has the orientation used in
    // calculateTransformation_SVD.
    const Eigen::Vector3d a(second[k].x() - c2.x(), second[k].y() - c2.y(), second[k].z() - c2.z());
    const Eigen::Vector3d b(first[k].x() - c1.x(), first[k].y() - c1.y(), first[k].z() - c1.z());
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) h(i, j) += a[i] * b[j];
    spread += b.squaredNorm();
  }
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(h, Eigen::ComputeFullU | Eigen::ComputeFullV);
  // The sign is kept because it is needed twice: in the rotation and, with the smallest singular
  // value, in the scale.
  const double d = (svd.matrixU() * svd.matrixV().transpose()).determinant() < 0.0 ? -1.0 : 1.0;
  Eigen::Matrix3d diag = Eigen::Matrix3d::Identity();
  diag(2, 2) = d;
  const Eigen::Matrix3d r = svd.matrixU() * diag * svd.matrixV().transpose();
  const Eigen::Vector3d sigma = svd.singularValues();
  // Neither h nor spread is divided by the point count, so the count cancels. If the second list
  // is the first one doubled, h is twice the sum of b b^T, the singular values add up to 2 spread
  // and s = 2.
  const double s = (sigma[0] + sigma[1] + d * sigma[2]) / spread;
  rotation = fromEigen(r);
  translation = fromEigen(Eigen::Vector3d(c2 - s * r * c1));
  scale = s;
}

// Fits second-frame coordinates of which only some are known per point, in three steps: a free
// affine map, the rotation closest to its linear part, then scale and translation again with that
// rotation held fixed. The result maps a point p to s R p + t. For a unique affine fit, each axis
// needs fixed values at four or more points that are not coplanar, since its four unknowns appear
// in no other axis's equations.
void TransformationOfPointCorrespondences::calculateTransformation_partial_Linear(
    const Points& points, const std::vector<PartialPointConstraint>& constraints, Matrix3& rotation,
    Vector3& translation, double& scale) {
  const std::size_t n = std::min(points.size(), constraints.size());
  int f = 0;
  // Each flag adds 0 or 1, giving one equation per fixed coordinate; this sizes both systems
  // below.
  for (std::size_t k = 0; k < n; ++k) f += constraints[k].FixX + constraints[k].FixY + constraints[k].FixZ;

  Eigen::MatrixXd affine = Eigen::MatrixXd::Zero(f, 12);
  Eigen::VectorXd targets(f);
  int row = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const Eigen::Vector3d p = coordinates(points[k]);
    const PartialPointConstraint& c = constraints[k];
    const bool fixed[3] = {c.FixX, c.FixY, c.FixZ};
    const double target[3] = {c.x, c.y, c.z};
    for (int axis = 0; axis < 3; ++axis) {
      if (!fixed[axis]) continue;
      // Unknowns 0 to 8 are the linear part row by row, 9 to 11 the translation. A fixed y (axis
      // 1) thus fills columns 3 to 5 with the point and column 10 with 1.
      affine.block<1, 3>(row, 3 * axis) = p.transpose();
      affine(row, 9 + axis) = 1.0;
      targets[row] = target[axis];
      ++row;
    }
  }
  const Eigen::VectorXd solution = affine.colPivHouseholderQr().solve(targets);
  Eigen::Matrix3d b;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) b(r, c) = f > 0 ? solution[3 * r + c] : 0.0;
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(b, Eigen::ComputeFullU | Eigen::ComputeFullV);
  // The fitted linear part may contain scale and shear; keeping only U V^T drops the singular
  // values and leaves the nearest orthogonal matrix.
  Eigen::Matrix3d r = svd.matrixU() * svd.matrixV().transpose();
  if (r.determinant() < 0.0) {
    Eigen::Matrix3d d = Eigen::Matrix3d::Identity();
    d(2, 2) = -1.0;
    r = svd.matrixU() * d * svd.matrixV().transpose();
  }

  // The unknowns are now the scale in column 0 and the translation in columns 1 to 3. The rows
  // must be visited in the same order as in the first system, because targets is reused for the
  // solve.
  Eigen::MatrixXd similarity = Eigen::MatrixXd::Zero(f, 4);
  row = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const Eigen::Vector3d rp = r * coordinates(points[k]);
    const PartialPointConstraint& c = constraints[k];
    const bool fixed[3] = {c.FixX, c.FixY, c.FixZ};
    for (int axis = 0; axis < 3; ++axis) {
      if (!fixed[axis]) continue;
      similarity(row, 0) = rp[axis];
      similarity(row, 1 + axis) = 1.0;
      ++row;
    }
  }
  const Eigen::VectorXd st = similarity.colPivHouseholderQr().solve(targets);
  rotation = fromEigen(r);
  // With no fixed coordinate at all, scale and translation are reported as zero.
  scale = f > 0 ? st[0] : 0.0;
  translation = f > 0 ? Vector3(st[1], st[2], st[3]) : Vector3(0.0, 0.0, 0.0);
}

void TransformationOfPointCorrespondences::calculateTransformation_Quat() {
  KRV_LOG(LOG_ERROR, kSource, "TransformationOfPointCorrespondences::calculateTransformation_Quat: Not implemented yet!\n");
}

// Mean distance between the targets and s R source + t; note that the targets come first. Sources
// are divided by their w, while targets are taken as having w = 1. Unequal sizes return NaN, and
// so do two empty lists, through 0 / 0.
float TransformationOfPointCorrespondences::calculateTransformationError(const Points& targets, const Points& sources,
                                                                        const Matrix3& rotation,
                                                                        const Vector3& translation, double scale,
                                                                        bool verbose) {
  if (targets.size() != sources.size()) {
    KRV_LOG(LOG_WARNING, kSource,
            "TransformationOfPointCorrespondences::calculateTransformationError(): Error with container sizes!");
    return std::numeric_limits<float>::quiet_NaN();
  }
  const Eigen::Matrix3d r = toEigen(rotation);
  const Eigen::Vector3d t(translation[0], translation[1], translation[2]);
  double sum = 0.0;
  for (std::size_t k = 0; k < targets.size(); ++k) {
    const double d = (scale * r * euclidean(sources[k]) + t - coordinates(targets[k])).norm();
    if (verbose) std::cout << "TransformationOfPointCorrespondences: EuclidDist after transf.: " << d << "\n";
    sum += d;
  }
  const double mean = sum / static_cast<double>(targets.size());
  if (verbose) std::cout << "TransformationOfPointCorrespondences: Avg EuclidDist after transf.: " << mean << "\n";
  return static_cast<float>(mean);
}

// Overwrites the first three entries of p with s R p + t, R being row-major; p must have at least
// three. The returned pointer refers to p's own storage and becomes invalid when p is resized or
// destroyed.
double* TransformationOfPointCorrespondences::transformPoint(std::vector<double>& p, const double* rotation,
                                                             const double* translation, double scale) {
  // All rows read the old coordinates, so they are saved before the first write.
  const double x = p[0], y = p[1], z = p[2];
  for (int r = 0; r < 3; ++r)
    p[r] = scale * (rotation[3 * r] * x + rotation[3 * r + 1] * y + rotation[3 * r + 2] * z) + translation[r];
  return p.data();
}

// Replaces the first pose by its composition with the inverse of the second: R = R1 R2^T and t = s
// t1 - R t2. This takes coordinates in the second pose's frame to the first's. Only t1 is scaled:
// with identity rotations, s = 2, t1 = 3 and t2 = 1 along an axis give 5.
void TransformationOfPointCorrespondences::concatenateInverse(double* rotation, double* translation,
                                                              const double* rotation2, const double* translation2,
                                                              double scale) {
  double product[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double sum = 0.0;
      // Indexing rotation2 by 3 * c + k reads it transposed, which for a rotation is its inverse.
      for (int k = 0; k < 3; ++k) sum += rotation[3 * r + k] * rotation2[3 * c + k];
      product[3 * r + c] = sum;
    }
  // The new rotation must be stored before the translation is computed, since the loop below
  // multiplies translation2 by the combined rotation, not by R1.
  for (int i = 0; i < 9; ++i) rotation[i] = product[i];
  double t[3];
  for (int r = 0; r < 3; ++r)
    t[r] = scale * translation[r] -
           (rotation[3 * r] * translation2[0] + rotation[3 * r + 1] * translation2[1] +
            rotation[3 * r + 2] * translation2[2]);
  for (int r = 0; r < 3; ++r) translation[r] = t[r];
}

// Replaces the covariance C by (s M) C (s M)^T, as for a point mapped by s M. The scale enters
// squared: s = 2 with M the identity multiplies each entry by 4.
void TransformationOfPointCorrespondences::transformCovariance(double* covariance, const double* matrix,
                                                               double scale) {
  double sm[9], tmp[9];
  for (int i = 0; i < 9; ++i) sm[i] = scale * matrix[i];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += sm[3 * r + k] * covariance[3 * k + c];
      // The half product goes to a buffer because covariance is still being read; only the second
      // pass overwrites it.
      tmp[3 * r + c] = sum;
    }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += tmp[3 * r + k] * sm[3 * c + k];
      covariance[3 * r + c] = sum;
    }
}

// Transposes the 3x3 matrix, which also converts between row-major and column-major storage, and
// copies the vector as it is. This is not a pose inversion, as the vector is neither rotated nor
// negated. matrixOut must not be matrixIn: entry 1 would be overwritten before it is read for
// entry 3.
void TransformationOfPointCorrespondences::copyTransposed(double* matrixOut, double* vectorOut,
                                                          const double* matrixIn, const double* vectorIn) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) matrixOut[3 * r + c] = matrixIn[3 * c + r];
  for (int i = 0; i < 3; ++i) vectorOut[i] = vectorIn[i];
}

}  // namespace KRV
