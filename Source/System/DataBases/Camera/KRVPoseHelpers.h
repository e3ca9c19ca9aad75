#pragma once

// Pose helpers of the trackers: smoothing a stream of poses, the invariants
// of a rotational object symmetry, comparing poses by view, and selecting
// distinct poses under object symmetries.

#include <array>
#include <optional>
#include <vector>

#include "DataBases/Camera/KRVBoxTypes.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"
#include "Math/OXMMatrixF.h"

namespace KRV {

/// Filters poses over time: translation and scale follow their targets like
/// critically damped springs, the rotation by spherical interpolation.
class KW_EXPORT PoseSmoother {
 public:
  void setTarget(const SimilarityTransform& pose) { target = pose; }
  /// Advances towards the target; empty until a target was set.
  std::optional<SimilarityTransform> update(double smoothingTime, double time);
  void reset();

  OXM::Math::VectorF<double, 3> smoothTranslation(double smoothingTime, double dt);
  OXM::Math::QuaternionT<double> smoothRotation(double smoothingTime, double dt) const;
  double smoothScale(double smoothingTime, double dt);

  double getScaleVelocity() const { return scaleVelocity; }
  const OXM::Math::VectorF<double, 3>& getTranslationVelocity() const { return translationVelocity; }

 private:
  std::optional<SimilarityTransform> current;
  std::optional<SimilarityTransform> target;
  double lastTime = 0.0;
  double scaleVelocity = 0.0;
  OXM::Math::VectorF<double, 3> translationVelocity;
};

/// An n-fold rotational symmetry about an axis through a point.
class KW_EXPORT RotationalSymmetry {
 public:
  /// Throws std::invalid_argument "axis too small" or "order must be at least one".
  RotationalSymmetry(const OXM::Math::VectorF<double, 3>& axis, const OXM::Math::VectorF<double, 3>& point,
                     uint32_t order);
  /// The n symmetry transforms; entry 0 is the identity.
  std::vector<EuclideanTransform> getInvariants() const;
  const OXM::Math::VectorF<double, 3>& getAxis() const { return axis; }

 private:
  OXM::Math::VectorF<double, 3> axis;
  OXM::Math::VectorF<double, 3> point;
  uint32_t order;
};

using ViewMetric = OXM::Math::MatrixF<double, 7, 7>;

/// Camera centres within `maxDistance` (after scaling) and rotations within
/// `maxAngleDegrees` of each other.
KW_EXPORT bool posesWithinTolerance(const SimilarityTransform& a, const SimilarityTransform& b, float distanceScale,
                                    double maxDistance, double maxAngleDegrees);
KW_EXPORT ViewMetric makePoseDistanceMetric(const EuclideanTransform& reference, double angleToleranceDegrees,
                                            double distanceTolerance, double f, double relativeTolerance);
KW_EXPORT double poseDistance(const EuclideanTransform& stored, const OXM::Math::VectorF<double, 3>& cameraPosition,
                              const ViewMetric& metric, double storedScalar, double referenceScalar);
KW_EXPORT bool isPoseNearAny(const EuclideanTransform& reference, const std::vector<EuclideanTransform>& poses,
                             double angleToleranceDegrees, double distanceTolerance);
/// A valid pose far from any real one: translation 1e9 / s on every axis.
KW_EXPORT EuclideanTransform makeDistantPose(float s);

/// A candidate pose with a value of the caller carried along.
struct PoseCandidate {
  EuclideanTransform pose;
  uint64_t userValue = 0;
};

KW_EXPORT std::vector<OXM::Math::VectorF<double, 3>> boundingBoxReferencePoints(const FloatBox& box);
/// The smallest mean distance of the reference points under a⁻¹·(b·S) over the
/// symmetries S; throws std::invalid_argument for an empty symmetry list.
KW_EXPORT float symmetricPoseDistance(const EuclideanTransform& a, const EuclideanTransform& b,
                                      const std::vector<OXM::Math::VectorF<double, 3>>& points,
                                      const std::vector<EuclideanTransform>& invariants);
/// Keeps the best supported candidates, dropping any closer than a tenth of
/// the box diagonal (up to a symmetry) to one already kept.
KW_EXPORT std::vector<PoseCandidate> selectDistinctPoses(const std::vector<PoseCandidate>& candidates,
                                                         const FloatBox& box,
                                                         const std::vector<EuclideanTransform>& invariants);

}  // namespace KRV
