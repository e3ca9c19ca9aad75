/*
 * Smooths a stream of poses and judges how far two poses lie apart, in several measures.
 * PoseSmoother keeps a current and a target pose with velocities between calls; the free functions
 * keep no state. makePoseDistanceMetric() builds a matrix under which a value of 1 marks the
 * tolerance, and poseDistance() and isPoseNearAny() evaluate it. RotationalSymmetry yields a list
 * of transforms that symmetricPoseDistance() and selectDistinctPoses() can take, so that poses
 * differing only by one of them count as close.
 */
#include "DataBases/Camera/KRVPoseHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "Math/KRVRotationFunctions.h"

namespace KRV {
namespace {

using Vector3 = OXM::Math::VectorF<double, 3>;
using Quaternion = OXM::Math::QuaternionT<double>;

constexpr double kTiny = static_cast<double>(1e-15f);
constexpr double kSmall = static_cast<double>(1e-6f);
constexpr double kMinimumSmoothingTime = 0.0001;

double dotValue(const Vector3& a, const Vector3& b) { return a.dot(b); }

// A pose maps into camera coordinates, so its inverse takes the origin to where the camera stands.
Vector3 cameraCentre(const SimilarityTransform& s) { return s.inverse() * Vector3(0.0, 0.0, 0.0); }

}  // namespace

// ---- PoseSmoother ----------------------------------------------------------

std::optional<SimilarityTransform> PoseSmoother::update(double smoothingTime, double time) {
  if (!target) return std::nullopt;
  // The first pose, and any at a time near zero or below, is taken over without smoothing;
  // lastTime is set so that the next dt counts from here.
  if (time < kTiny || !current) {
    current = *target;
    lastTime = time;
    return current;
  }
  // Times should not decrease from call to call. With dt = 0 the steps below return the current
  // pose, provided smoothingTime is above the minimum.
  const double dt = time - lastTime;
  lastTime = time;
  const Vector3 translation = smoothTranslation(smoothingTime, dt);
  const Quaternion rotation = smoothRotation(smoothingTime, dt);
  const double scale = smoothScale(smoothingTime, dt);
  current->setTranslation(translation);
  current->setRotation(rotation);
  current->setScale(scale);
  return current;
}

void PoseSmoother::reset() {
  current.reset();
  target.reset();
  lastTime = 0.0;
  scaleVelocity = 0.0;
  translationVelocity = Vector3();
}

// Relies on update() to have set current and target, for both are read unchecked. In this
// closed-form spring step e approximates exp(-x): smoothingTime 0.2 and dt 0.1 give omega 10, x 1
// and e about 0.368. Going from 1 to 0 from rest, d and w are 1, the result is about 0.737 and the
// velocity about -3.68.
Vector3 PoseSmoother::smoothTranslation(double smoothingTime, double dt) {
  const Vector3 g = target->getTranslation();
  if (smoothingTime <= kMinimumSmoothingTime) return g;
  const Vector3 c = current->getTranslation();
  const double omega = 2.0 / smoothingTime;
  const double x = omega * dt;
  const double e = 1.0 / (1.0 + x + 0.48 * x * x + 0.235 * x * x * x);
  const Vector3 d = c - g;
  const Vector3 w = (translationVelocity + d * omega) * dt;
  const Vector3 o = g + (d + w) * e;
  // Positive when the result lies beyond the target as seen from the current position; returning
  // the target and dropping the velocity prevents a swing past it.
  if (dotValue(o - g, g - c) > 0.0) {
    translationVelocity = Vector3();
    return g;
  }
  translationVelocity = (translationVelocity - w * omega) * e;
  return o;
}

// The step of smoothTranslation() for a single number, with a velocity of its own.
double PoseSmoother::smoothScale(double smoothingTime, double dt) {
  const double g = target->getScale();
  if (smoothingTime <= kMinimumSmoothingTime) return g;
  const double c = current->getScale();
  const double omega = 2.0 / smoothingTime;
  const double x = omega * dt;
  const double e = 1.0 / (1.0 + x + 0.48 * x * x + 0.235 * x * x * x);
  const double d = c - g;
  const double w = (scaleVelocity + omega * d) * dt;
  const double o = g + (d + w) * e;
  if ((o - g) * (g - c) > 0.0) {
    scaleVelocity = 0.0;
    return g;
  }
  scaleVelocity = e * (scaleVelocity - omega * w);
  return o;
}

Quaternion PoseSmoother::smoothRotation(double smoothingTime, double dt) const {
  const Quaternion qt = target->getRotation();
  if (smoothingTime <= kMinimumSmoothingTime) return qt;
  const double u = 0.5 * dt / smoothingTime;
  if (u >= 1.0) return qt;
  const Quaternion qc = current->getRotation();
  const double c = qc.w * qt.w + qc.x * qt.x + qc.y * qt.y + qc.z * qt.z;
  double weightCurrent = 1.0 - u;
  double weightTarget = u;
  // Close to 1 the angle and its sine approach zero and cannot serve as divisor, so the linear
  // weights set above stay in use.
  if (std::fabs(c) < 0.9999999999999998) {
    const double theta = std::acos(std::fabs(c));
    weightCurrent = std::sin((1.0 - u) * theta) / std::sin(theta);
    weightTarget = std::sin(u * theta) / std::sin(theta);
  }
  // q and -q are the same rotation; flipping the sign makes the interpolation take the shorter
  // way.
  if (c < 0.0) weightTarget = -weightTarget;
  Quaternion q(weightCurrent * qc.w + weightTarget * qt.w, weightCurrent * qc.x + weightTarget * qt.x,
               weightCurrent * qc.y + weightTarget * qt.y, weightCurrent * qc.z + weightTarget * qt.z);
  q.normalize();
  return q;
}

// ---- RotationalSymmetry ----------------------------------------------------

RotationalSymmetry::RotationalSymmetry(const Vector3& direction, const Vector3& axisPoint, uint32_t n)
    : axis(direction / direction.norm()), point(axisPoint), order(n) {
  if (direction.norm() < kSmall) throw std::invalid_argument("axis too small");
  if (order == 0) throw std::invalid_argument("order must be at least one");
}

std::vector<EuclideanTransform> RotationalSymmetry::getInvariants() const {
  const double stepAngle = 2.0 * 3.141592653589793 / static_cast<double>(order);
  const Vector3 v = axis * stepAngle;
  const Quaternion rotation = rotationVectorToQuaternion(v);
  const EuclideanTransform toPoint(point, Quaternion(), true);
  const EuclideanTransform fromPoint(-point, Quaternion(), true);
  const EuclideanTransform turn(Vector3(), rotation, true);
  // Read from the right: the axis point goes to the origin, the turn is made there, and the point
  // goes back. The turn alone would use an axis through the origin.
  const EuclideanTransform step = toPoint * turn * fromPoint;
  std::vector<EuclideanTransform> invariants;
  invariants.reserve(order);
  for (uint32_t k = 0; k < order; ++k) {
    EuclideanTransform entry = EuclideanTransform::identity();
    // Entry k is k steps from the identity: order 4 gives turns of 0, 90, 180 and 270 degrees,
    // order 1 the identity alone.
    for (uint32_t i = 0; i < k; ++i) entry = entry * step;
    invariants.push_back(entry);
  }
  return invariants;
}

// ---- pose comparison -------------------------------------------------------

bool posesWithinTolerance(const SimilarityTransform& a, const SimilarityTransform& b, float distanceScale,
                          double maxDistance, double maxAngleDegrees) {
  // Camera centres are compared because a pose's translation also depends on its rotation.
  const double distance = static_cast<double>(distanceScale) * (cameraCentre(b) - cameraCentre(a)).norm();
  Quaternion qa = a.getRotation();
  Quaternion qb = b.getRotation();
  qa.normalize();
  qb.normalize();
  auto dot = [](const Quaternion& p, const Quaternion& q) { return p.w * q.w + p.x * q.x + p.y * q.y + p.z * q.z; };
  if (dot(qa, qb) < 0.0) {
    qa = Quaternion(-qa.w, -qa.x, -qa.y, -qa.z);
    qa.normalize();
  }
  // Rounding can carry the product of two unit quaternions just above 1, where acos gives NaN.
  double k = std::min(dot(qa, qb), 1.0);
  k = std::max(k, -1.0);
  const double angle = 2.0 * std::acos(k) / 6.283185307 * 360.0;
  return distance <= maxDistance && angle <= maxAngleDegrees;
}

ViewMetric makePoseDistanceMetric(const EuclideanTransform& reference, double angleTolerance,
                                  double distanceTolerance, double f, double relativeTolerance) {
  // A tolerance below 1e-5 takes its part out of the metric instead of making it extremely strict;
  // the position and scalar weights follow the same rule.
  const double w = angleTolerance < 1e-5 ? 0.0 : 1.0 / std::sin(angleTolerance / 180.0 * 3.141592653589793);
  const auto R = reference.getRotationMatrix();
  const Vector3 a = R.row(0) * w;
  const Vector3 b = R.row(1) * w;
  ViewMetric m;
  const double positionWeight = distanceTolerance < 1e-5 ? 0.0 : 1.0 / (distanceTolerance * distanceTolerance);
  for (std::size_t i = 0; i < 3; ++i) m(i, i) = positionWeight;
  // For a unit viewing axis at angle t to the reference's, this block yields (sin t / sin
  // tolerance) squared. At a tolerance of 30 degrees w is 2, and an axis 30 degrees off gives 4 *
  // 0.25 = 1. Entries not set in this function rely on the matrix starting at zero.
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) m(3 + i, 3 + j) = a[i] * a[j] + b[i] * b[j];
  const double product = f * relativeTolerance;
  m(6, 6) = product < 1e-5 ? 0.0 : 1.0 / (product * product);
  return m;
}

namespace {

double quadraticForm(const ViewMetric& m, const double (&x)[7]) {
  double sum = 0.0;
  for (std::size_t i = 0; i < 7; ++i) {
    double row = 0.0;
    for (std::size_t j = 0; j < 7; ++j) row += m(i, j) * x[j];
    sum += x[i] * row;
  }
  return sum;
}

}  // namespace

double poseDistance(const EuclideanTransform& stored, const Vector3& cameraPosition, const ViewMetric& metric,
                    double storedScalar, double referenceScalar) {
  const Vector3 delta = cameraPosition - stored.getInverseTranslation();
  const Vector3 axisRow = stored.getRotationMatrix().row(2);
  // The axis goes in whole, not as a difference: the metric's two rows are perpendicular to the
  // reference axis, which therefore adds 0 itself.
  const double x[7] = {delta[0], delta[1], delta[2], axisRow[0], axisRow[1], axisRow[2], storedScalar - referenceScalar};
  return quadraticForm(metric, x);
}

bool isPoseNearAny(const EuclideanTransform& reference, const std::vector<EuclideanTransform>& poses,
                   double angleTolerance, double distanceTolerance) {
  ViewMetric metric = makePoseDistanceMetric(reference, angleTolerance, distanceTolerance, 0.0, 0.0);
  metric(6, 6) = 0.0;
  const Vector3 centre = reference.getInverseTranslation();
  for (const EuclideanTransform& pose : poses) {
    const Vector3 delta = centre - pose.getInverseTranslation();
    const Vector3 axisRow = pose.getRotationMatrix().row(2);
    const double x[7] = {delta[0], delta[1], delta[2], axisRow[0], axisRow[1], axisRow[2], 0.0};
    // The contributions add up, so a pose inside both tolerances can still be too far: 0.64 from
    // the position and 0.64 from the axis make 1.28.
    if (quadraticForm(metric, x) < 1.0) return true;
  }
  return false;
}

EuclideanTransform makeDistantPose(float s) {
  const double d = 1e9 / static_cast<double>(s);
  return EuclideanTransform(Vector3(d, d, d), Quaternion(1.0, 0.0, 0.0, 0.0), true);
}

// ---- distinct poses --------------------------------------------------------

std::vector<Vector3> boundingBoxReferencePoints(const FloatBox& b) {
  return {Vector3(double(b.minX), double(b.minY), double(b.maxZ)),
          Vector3(double(b.minX), double(b.maxY), double(b.maxZ)),
          Vector3(double(b.maxX), double(b.minY), double(b.minZ))};
}

namespace {

// The mean distance of the reference points moved by aInverse * bSymmetric
// for the closest symmetric copy of b; bSymmetric holds b * symmetry for
// each invariant, in the invariants' order.
float closestSymmetricDistance(const EuclideanTransform& aInverse, const EuclideanTransform* bSymmetric,
                               std::size_t count, const std::vector<Vector3>& points) {
  float best = std::numeric_limits<float>::infinity();
  bool first = true;
  for (std::size_t s = 0; s < count; ++s) {
    // T is the identity when a and this copy of b agree; otherwise the shift of the points under T
    // measures the difference in object coordinates.
    const EuclideanTransform T = aInverse * bSymmetric[s];
    float sum = 0.0f;
    for (const Vector3& p : points) sum = static_cast<float>(static_cast<double>(sum) + (p - T * p).norm());
    const float value = sum / static_cast<float>(points.size());
    if (first || value < best) {
      best = value;
      first = false;
    }
  }
  return best;
}

}  // namespace

float symmetricPoseDistance(const EuclideanTransform& a, const EuclideanTransform& b,
                            const std::vector<Vector3>& points, const std::vector<EuclideanTransform>& invariants) {
  if (invariants.empty()) throw std::invalid_argument("invariants is empty. It should be at least the Identity.");
  std::vector<EuclideanTransform> bSymmetric;
  bSymmetric.reserve(invariants.size());
  for (const EuclideanTransform& symmetry : invariants) bSymmetric.push_back(b * symmetry);
  return closestSymmetricDistance(a.inverse(), bSymmetric.data(), bSymmetric.size(), points);
}

std::vector<PoseCandidate> selectDistinctPoses(const std::vector<PoseCandidate>& candidates, const FloatBox& box,
                                               const std::vector<EuclideanTransform>& invariants) {
  if (candidates.empty()) return {};
  const std::vector<Vector3> points = boundingBoxReferencePoints(box);
  const float dx = box.maxX - box.minX, dy = box.maxY - box.minY, dz = box.maxZ - box.minZ;
  // A box of 3 x 4 x 12 has the diagonal 13 and so the threshold 1.3.
  const float threshold = std::sqrt(dx * dx + dy * dy + dz * dz) / 10.0f;

  // Each candidate's inverse and symmetric copies are computed once; the
  // pairwise distances are those of symmetricPoseDistance, value for value.
  if (invariants.empty()) throw std::invalid_argument("invariants is empty. It should be at least the Identity.");
  const std::size_t n = candidates.size(), symmetries = invariants.size();
  std::vector<EuclideanTransform> inverses, symmetric;
  inverses.reserve(n);
  symmetric.reserve(n * symmetries);
  for (const PoseCandidate& c : candidates) {
    inverses.push_back(c.pose.inverse());
    // Copies of candidate b start at b * symmetries: with 4 symmetries candidate 2 owns entries 8
    // to 11.
    for (const EuclideanTransform& symmetry : invariants) symmetric.push_back(c.pose * symmetry);
  }
  const auto distance = [&](std::size_t a, std::size_t b) {
    return closestSymmetricDistance(inverses[a], symmetric.data() + b * symmetries, symmetries, points);
  };

  struct Ranked {
    PoseCandidate candidate;
    std::size_t index;
    int32_t supportCount;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    int32_t support = 0;
    for (std::size_t j = 0; j < n; ++j)
      if (distance(i, j) < threshold) ++support;
    ranked.push_back({candidates[i], i, support});
  }
  // std::sort leaves the order of equal counts open, so which of two equally supported neighbours
  // survives is not tied to the input order.
  std::sort(ranked.begin(), ranked.end(),
            [](const Ranked& a, const Ranked& b) { return a.supportCount > b.supportCount; });

  std::vector<PoseCandidate> kept;
  std::vector<std::size_t> keptIndices;
  // Only kept poses suppress others. For A, B and C in a row, 1 apart, at threshold 1.3, B has
  // support 3 and goes first, and A and C are dropped.
  for (const Ranked& record : ranked) {
    bool near = false;
    for (std::size_t k : keptIndices)
      if (distance(record.index, k) < threshold) {
        near = true;
        break;
      }
    if (!near) {
      kept.push_back(record.candidate);
      // distance() takes positions in candidates, so the original index is stored and not the rank
      // after sorting.
      keptIndices.push_back(record.index);
    }
  }
  return kept;
}

}  // namespace KRV
