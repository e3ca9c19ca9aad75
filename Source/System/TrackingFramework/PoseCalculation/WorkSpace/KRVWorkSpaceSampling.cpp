// Workspace samplers and pose generation: a plane grid, a spherical
// Fibonacci lattice restricted to angle ranges, look-at poses with rolls
// about the viewing axis, and the square learning camera.
#include <cmath>
#include <limits>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "TrackingFramework/PoseCalculation/WorkSpace/KRVWorkSpace.h"

namespace KRV::WorkSpace {

namespace {

constexpr double kGoldenRatio = 1.6180340051651;  // in single precision
constexpr double kWrap = 6.28318530717959;
constexpr double kMinDistance = static_cast<double>(1e-6f);

// fmod keeps the sign of its first argument, so one call could leave a negative angle. Adding a
// full turn and reducing again gives a value from 0 up to, but not including, kWrap: -1 becomes
// about 5.283.
double wrapAngle(double x) { return std::fmod(std::fmod(x, kWrap) + kWrap, kWrap); }

Position transformPosition(const EuclideanTransform& t, const Position& p) {
  const auto r = t.getRotationMatrix();
  const auto tr = t.getTranslation();
  Position out;
  for (int i = 0; i < 3; ++i) out[i] = r(i, 0) * p[0] + r(i, 1) * p[1] + r(i, 2) * p[2] + tr[i];
  return out;
}

// kmax of the roll list, or -1 when the count cannot be formed.
int64_t rollSteps(double range, double step) {
  // Zero still means one pose per camera position, the unrolled one, because the list runs from
  // -kmax to kmax.
  if (range <= 0.0 || step <= 0.0) return 0;
  const double q = range / step;
  // Written as a negation so that NaN fails as well as quotients too large for the cast below. The
  // cast truncates: a range of 50 with a step of 20 gives 2, hence five rolls.
  if (!(q < 2147483648.0)) return -1;
  return static_cast<int64_t>(static_cast<int32_t>(q));
}

}  // namespace

Geometry::Geometry() = default;
Geometry::~Geometry() = default;

// Applies the geometry's own transformation; the one belonging to the definition is added later,
// in generatePoses.
std::vector<Position> Geometry::getPositions() const {
  std::vector<Position> positions = sampleLocalPositions();
  for (Position& p : positions) p = transformPosition(transformation, p);
  return positions;
}

// Must follow the same case distinctions as sampleLocalPositions, because limits are enforced on
// this number before any sampling. A side that is not positive collapses to one row or column.
int64_t Plane::sampleCount() const {
  if (planeSteps < 2 || (planeWidth <= 0.0 && planeLength <= 0.0)) return 1;
  const int64_t nx = planeWidth > 0.0 ? planeSteps : 1;
  const int64_t ny = planeLength > 0.0 ? planeSteps : 1;
  return nx * ny;
}

std::vector<Position> Plane::sampleLocalPositions() const {
  // Returning early for fewer than two steps also keeps the interval count below from being zero.
  if (planeSteps < 2 || (planeWidth <= 0.0 && planeLength <= 0.0)) return {Position{0.0, 0.0, 0.0}};
  const float intervals = static_cast<float>(planeSteps - 1);
  const float dw = static_cast<float>(planeWidth / intervals);
  const float dl = static_cast<float>(planeLength / intervals);
  const int nx = planeWidth > 0.0 ? planeSteps : 1;
  const int ny = planeLength > 0.0 ? planeSteps : 1;
  std::vector<Position> points;
  points.reserve(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
  // Rows run along y and x varies fastest, centred on the local origin. Five steps over a width of
  // 100 are 25 apart and give x = -50, -25, 0, 25, 50.
  for (int i = 0; i < ny; ++i)
    for (int j = 0; j < nx; ++j)
      points.push_back({static_cast<double>(static_cast<float>(j) * dw) - planeWidth * 0.5,
                        static_cast<double>(static_cast<float>(i) * dl) - planeLength * 0.5, 0.0});
  return points;
}

// An upper bound, since the angle ranges are not considered. The lattice is symmetric about index
// 0 and so has an odd size: 100 requested samples give n = 49 and 99 points, and a request for 0
// still gives one.
int64_t Sphere::sampleCount() const {
  if (sphereSamples < 0) return 0;
  return 2 * static_cast<int64_t>((sphereSamples - 1) / 2) + 1;
}

bool Sphere::isInRange(double theta, double phi) const {
  // The azimuth is measured from the start and wrapped, so a range may cross zero: with start 350
  // and length 20 degrees, 5 degrees lies 15 past the start and is accepted. Theta is not wrapped,
  // and both of its bounds are exclusive.
  return wrapAngle(phi - spherePhiStart) < spherePhiLength && sphereThetaStart < theta &&
         theta < sphereThetaStart + sphereThetaLength;
}

std::vector<Position> Sphere::sampleLocalPositions() const {
  std::vector<Position> points;
  if (sphereSamples < 0) return points;
  const int64_t n = (sphereSamples - 1) / 2;
  const double r = sphereRadius;
  for (int64_t i = -n; i <= n; ++i) {
    // Spacing the sine evenly spaces the heights evenly, which gives each point an equal share of
    // the sphere's area. For n = 1 theta is about 0.841, 1.571 and 2.300, so y is 2/3, 0 and -2/3
    // of the radius.
    const double theta = std::asin(2.0 * static_cast<double>(i) / static_cast<double>(2 * n + 1)) + 1.5707963267948966;
    const double phi = wrapAngle(static_cast<double>(i) * 6.283185307179586 / kGoldenRatio);
    if (!isInRange(theta, phi)) continue;
    points.push_back({r * std::sin(theta) * std::cos(phi), r * std::cos(theta), -r * std::sin(theta) * std::sin(phi)});
  }
  return points;
}

Definition::Definition() = default;
Definition::Definition(Definition&&) noexcept = default;
Definition& Definition::operator=(Definition&&) noexcept = default;
Definition::~Definition() = default;

std::vector<EuclideanTransform> Definition::rollTransforms() const {
  std::vector<EuclideanTransform> rolls;
  const int64_t kmax = rollSteps(rollAngleRange, rollAngleStep);
  if (kmax < 0) return rolls;
  for (int64_t k = -kmax; k <= kmax; ++k) {
    // A quaternion holds half the rotation angle, hence the factor 0.5: with a step of 20 degrees,
    // k = 1 gives h = 10 degrees and a roll of 20 about z.
    const double h = static_cast<double>(k) * (rollAngleStep * 0.5);
    OXM::Math::QuaternionT<double> q(std::cos(h), 0.0, 0.0, std::sin(h));
    const double norm = std::sqrt(q.w * q.w + q.z * q.z);
    if (norm != 1.0) {
      q.w /= norm;
      q.z /= norm;
    }
    EuclideanTransform roll;
    roll.setRotation(q);
    roll.setValid(true);
    rolls.push_back(roll);
  }
  return rolls;
}

std::vector<EuclideanTransform> Definition::generatePoses() const {
  std::vector<EuclideanTransform> result;
  if (!destination || !origin) return result;
  const int64_t kmax = rollSteps(rollAngleRange, rollAngleStep);
  if (kmax < 0) return result;
  // Refuse before anything is allocated: the count is known from the fields.
  const int64_t rolls = 2 * kmax + 1;
  // Geometries built from documents have at most a million samples each, so this product fits
  // easily into 64 bits.
  const int64_t pairs = destination->sampleCount() * origin->sampleCount();
  // Dividing the limit avoids a product that could overflow, and the test on pairs prevents a
  // division by zero. For 99 pairs the quotient is 10101, so three rolls pass.
  if (rolls > kMaxPoses || (pairs > 0 && rolls > kMaxPoses / pairs)) {
    // Rolls are blamed whenever there is more than one; otherwise the origin's count key is named.
    const char* key = rolls > 1 ? "rollAngleStep" : origin->countKey();
    throw CommandInvalidParameter(ParameterException(key, "Double", Json::Value(),
                                                     std::string("Parameter \"") + key +
                                                         "\" makes the workspace give more than 1000000 poses"));
  }
  const std::vector<EuclideanTransform> rollList = rollTransforms();
  const std::vector<Position> targets = destination->getPositions();
  for (const Position& d : targets) {
    const Position target = transformPosition(transformation, d);
    for (const Position& o : origin->getPositions()) {
      const Position eye = transformPosition(transformation, o);
      const double dx = target[0] - eye[0], dy = target[1] - eye[1], dz = target[2] - eye[2];
      // A camera sitting on its target has no viewing direction, so the pair is skipped and the
      // result can be shorter than the count checked above.
      if (std::sqrt(dx * dx + dy * dy + dz * dz) < kMinDistance) continue;
      const EuclideanTransform look = lookAt(target.data(), eye.data(), upVector.data());
      for (const EuclideanTransform& roll : rollList) {
        // The order of the factors matters: the roll belongs to the camera's viewing axis, not to
        // an axis of the world.
        EuclideanTransform pose = roll * look;
        pose.setValid(true);
        result.push_back(pose);
      }
    }
  }
  return result;
}

std::vector<EuclideanTransform> Definition::getPoses() const {
  if (!poses.empty()) return poses;
  return generatePoses();
}

IntrinsicData Definition::getIntrinsics(uint32_t size) const {
  // The focal length is a fraction of the image size and so does not depend on the pixel count: 60
  // degrees gives 0.5 / 0.5774, about 0.866.
  const double f = 0.5 / std::tan(fieldOfView * 0.5);
  return IntrinsicData(Resolution(size, size), f, f, 0.5, 0.5, 0.0);
}

// Keeps the order of the definitions. The pose limit applies to each generated set, not to this
// combined list.
std::vector<EuclideanTransform> getAllPoses(const std::vector<Definition>& definitions) {
  std::vector<EuclideanTransform> all;
  for (const Definition& d : definitions) {
    std::vector<EuclideanTransform> poses = d.getPoses();
    all.insert(all.end(), poses.begin(), poses.end());
  }
  return all;
}

}  // namespace KRV::WorkSpace
