/*
 * Turns a tracked model about a fixed centre so that its up axis points along the world's up
 * direction as seen by the camera. The world's up vector is brought into model coordinates through
 * both camera poses, the smallest turn from the model's up vector to it is found, and that turn is
 * applied before the model pose. Nothing is kept between calls.
 */
#include "ModelTracker/KRVAlignUpVectorAction.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Base/KRVLog.h"
#include "Math/KRVRotationFunctions.h"
#include "Math/KRVSmallInverses.h"

namespace KRV::AlignUpVectorAction {
namespace {

constexpr const char* kSource = "Source/Pipelines/Trackers/ModelTracker/KRVAlignUpVectorAction";
// Single-precision thresholds, widened.
constexpr double kNormTolerance = static_cast<double>(1e-5f);
constexpr double kAngleTolerance = static_cast<double>(1e-6f);

using Matrix4 = OXM::Math::MatrixF<double, 4, 4>;
using Matrix3 = OXM::Math::MatrixF<double, 3, 3>;
using Vector3 = OXM::Math::VectorF<double, 3>;

// The full 4 × 4 inverse; NaN throughout for a singular matrix.
Matrix4 inverse(const Matrix4& m) {
  Matrix4 result;
  if (!MatrixFunctions::invertMatrix4(&result[0], &m[0]))
    for (std::size_t i = 0; i < 16; ++i) result[i] = std::numeric_limits<double>::quiet_NaN();
  return result;
}

Matrix4 translation(const Vector3& v) {
  Matrix4 m = Matrix4::identity();
  for (std::size_t i = 0; i < 3; ++i) m(i, 3) = v[i];
  return m;
}

}  // namespace

SimilarityTransform rotateToAlignUpVector(const SimilarityTransform& cameraFromModel,
                                          const EuclideanTransform& cameraFromWorld,
                                          const ModelTrackerConstraint& constraint) {
  const auto* symmetry = std::get_if<OneDRotationConstraint>(&constraint);
  // Any other kind of constraint leaves the pose exactly as it came in.
  if (!symmetry) return cameraFromModel;

  const double scale = cameraFromModel.getScale();
  const Vector3& centre = symmetry->centerModel;
  const Vector3& upModel = symmetry->upModel;
  const Vector3& upWorld = symmetry->upWorld;

  const Matrix4 M = cameraFromModel.getEuclideanTransform().toHomogeneousMatrix();
  const Matrix4 K = cameraFromWorld.toHomogeneousMatrix();
  // A length error is only logged and the calculation goes on, though the arc cosine below gives
  // the true angle only for unit vectors.
  if (std::fabs(upWorld.norm() - 1.0) >= kNormTolerance)
    KRV_LOG(LOG_ERROR, kSource, "AlignUpVectorAction::rotateToAlignUpVector: up_World is not normalized\n");
  if (std::fabs(upModel.norm() - 1.0) >= kNormTolerance)
    KRV_LOG(LOG_ERROR, kSource, "AlignUpVectorAction::rotateToAlignUpVector: up_Model is not normalized\n");

  // The world's up direction in model coordinates.
  const Matrix4 modelFromWorld = inverse(inverse(K) * M);
  // Up is a direction, so only the upper 3 × 3 block is applied and the translation column stays
  // out.
  Vector3 upInModel(0.0, 0.0, 0.0);
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t c = 0; c < 3; ++c) upInModel[r] += modelFromWorld(r, c) * upWorld[c];

  // Rounding can put the product of unit vectors just outside [-1, 1], where
  // the arc cosine is NaN; nearly parallel vectors are to give no rotation.
  const double angle = std::acos(std::clamp(upInModel.dot(upModel), -1.0, 1.0));
  Matrix3 rotation = Matrix3::identity();
  // Written as a negated "less than" so that a NaN angle, as from a singular matrix, enters the
  // branch instead of passing for aligned.
  if (!(std::fabs(angle) < kAngleTolerance)) {
    // The order of the cross product sets the sense of the turn, from upModel to upInModel:
    // (0,1,0) and (1,0,0) give the axis (0,0,-1) and 90°, which carries y onto x.
    Vector3 axis = upModel.cross(upInModel);
    const double length = axis.norm();
    if (length != 0.0) axis = axis / length;
    rotationVectorToRotationMatrix(rotation, axis * angle);
  }

  // Read from right to left: the centre moves to the origin, the turn is applied, the centre moves
  // back, then the old pose follows. The centre therefore keeps its place in the camera's view.
  const Matrix4 corrected = M * translation(centre) * makeHomogeneousMatrix(rotation, Vector3(0.0, 0.0, 0.0)) *
                            translation(-centre);
  EuclideanTransform result = EuclideanTransform::fromHomogeneousMatrix(corrected);
  // The rebuilt transform takes its valid flag from the input, so aligning never makes an invalid
  // pose valid.
  result.setValid(cameraFromModel.isValid());
  return SimilarityTransform(result, scale);
}

}  // namespace KRV::AlignUpVectorAction
