#pragma once

// Estimation of the rigid or similarity transformation between two sets of
// corresponding 3-D points, between points and partly known targets, and
// between two sets of camera poses. Each operation states its model:
//
//   calculateTransformation_SVD            second = R first + t
//   calculateTransformation_SVD_Scale      first = s (R second + t)
//   calculateTransformation_SVD_Umeyama    second = s R first + t   (Umeyama 1991)
//   calculateTransformation_partial_Linear target = s R point + t
//   calculateTransformation_NLLS           second = s R first + t   (refinement)
//   calculateTransformation_NLLS_Scale     first = s (R second + t) (refinement)
//   calculateTransformation_Iterative      world2 = s R world1 + t  (pose sets)
//
// Pairs are taken by index. Rotations are row-major 3x3 matrices. The SVD
// estimators and the linear partial estimate use the stored x, y, z and
// ignore w; the refinements, the error report and computeCorrelationMatrix
// use Euclidean values (divided by w when w is not exactly 1). No shared
// state: every operation may run on several threads at once.

#include <vector>

#include "Base/KRVExport.h"
#include "Math/KRVHomgPoint.h"
#include "Math/OXMMatrixF.h"
#include "Math/OXMVectorF.h"

namespace KRV {

/// A target of which only the coordinates whose flag is set are known.
struct PartialPointConstraint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  bool FixX = false;
  bool FixY = false;
  bool FixZ = false;
};

class KW_EXPORT TransformationOfPointCorrespondences {
 public:
  using Points = std::vector<HomgPoint3d>;
  using Matrix3 = OXM::Math::MatrixF<double, 3, 3>;
  using Vector3 = OXM::Math::VectorF<double, 3>;

  /// Empty lists leave the outputs unwritten.
  static void calculateTransformation_SVD(const Points& first, const Points& second, Matrix3& rotation,
                                          Vector3& translation);
  /// Empty lists or lists of different lengths (a WARNING) leave the outputs unwritten.
  static void calculateTransformation_SVD_Scale(const Points& first, const Points& second, Matrix3& rotation,
                                                Vector3& translation, double& scale);
  /// Lists that are empty or of different lengths log a WARNING and leave the outputs unwritten.
  static void calculateTransformation_SVD_Umeyama(const Points& first, const Points& second, Matrix3& rotation,
                                                  Vector3& translation, double& scale);
  static void calculateTransformation_partial_Linear(const Points& points,
                                                     const std::vector<PartialPointConstraint>& constraints,
                                                     Matrix3& rotation, Vector3& translation, double& scale);
  /// Similarity from partly known targets by random sampling of seven
  /// equations (20 samples, each solved exactly for a scaled rotation), the
  /// best candidate by the residual of the other equations. False, with
  /// nothing written, for fewer than seven effective constraints; false with
  /// the identity, zero translation, scale 0 and the largest double as error
  /// when no candidate is accepted. `debug` prints a trace to standard output.
  static bool calculateTransformation_partial_Groebner(const Points& points,
                                                       const std::vector<PartialPointConstraint>& constraints,
                                                       Matrix3& rotation, Vector3& translation, double& scale,
                                                       double& error, bool debug);
  static bool calculateTransformation_partial_Groebner(const Points& points,
                                                       const std::vector<PartialPointConstraint>& constraints,
                                                       Matrix3& rotation, Vector3& translation, double& scale,
                                                       bool debug);
  /// Logs that it is not implemented.
  static void calculateTransformation_Quat();

  /// Mean |s R source_k + t - target_k| (NaN for an empty list or lists of
  /// different lengths, the latter with a WARNING); with `verbose` every
  /// distance and the mean go to standard output.
  static float calculateTransformationError(const Points& targets, const Points& sources, const Matrix3& rotation,
                                            const Vector3& translation, double scale, bool verbose);
  /// H[i][j] = sum_k P_k[i] Q_k[j] over P; std::out_of_range ("vector") when Q is shorter.
  static void computeCorrelationMatrix(const Points& p, const Points& q, Matrix3& h);

  /// Refines a start (given in the outputs) by non-linear least squares over
  /// translation, rotation vector and scale. The residuals are the squared
  /// coordinate differences.
  static void calculateTransformation_NLLS(const Points& first, const Points& second, Matrix3& rotation,
                                           Vector3& translation, double& scale);
  static void calculateTransformation_NLLS_Scale(const Points& first, const Points& second, Matrix3& rotation,
                                                 Vector3& translation, double& scale);

  /// The similarity between two worlds from the poses (x_cam = A x + a and
  /// x_cam = B x + b) of the same cameras in both: rotation averaging, then
  /// one linear least-squares solve for translation and scale.
  static void calculateTransformation_Iterative(const std::vector<Matrix3>& rotations1,
                                                const std::vector<Matrix3>& rotations2,
                                                const std::vector<Vector3>& translations1,
                                                const std::vector<Vector3>& translations2, Matrix3& rotation,
                                                Vector3& translation, double& scale, bool useCameraCenters,
                                                bool keepUnitScale);

  // Helpers on plain row-major arrays; no allocation.
  /// p <- s R p + t on the first three entries; returns them.
  static double* transformPoint(std::vector<double>& p, const double* rotation, const double* translation,
                                double scale);
  /// R <- R R2^T, then t <- s t - R t2.
  static void concatenateInverse(double* rotation, double* translation, const double* rotation2,
                                 const double* translation2, double scale);
  /// C <- (s M) C (s M)^T.
  static void transformCovariance(double* covariance, const double* matrix, double scale);
  static void copyTransposed(double* matrixOut, double* vectorOut, const double* matrixIn, const double* vectorIn);
};

}  // namespace KRV
