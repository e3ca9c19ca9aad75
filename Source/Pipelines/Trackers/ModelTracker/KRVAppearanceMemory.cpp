/*
 * Keeps a growing list of looks and picks among them by viewing direction alone. Both judging and
 * offering go through the nearest look: judge returns its agreement, and offer uses it to decide
 * whether a new look may join. The directions are recomputed from each look's capture pose on
 * every search.
 */
#include "ModelTracker/KRVAppearanceMemory.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace KRV {

namespace {

using Vector3 = OXM::Math::VectorF<double, 3>;

/// The direction from the model's origin to the camera, in model
/// coordinates, of unit length; zero when the camera sits at the origin.
Vector3 viewDirection(const EuclideanTransform& cameraFromModel) {
  const Vector3 c = cameraFromModel.getInverseTranslation();
  const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  // The negated test also catches NaN. A zero direction has dot product 0 with any other, so it
  // counts as 90 degrees away.
  if (!(length > 0.0)) return Vector3(0.0, 0.0, 0.0);
  return Vector3(c[0] / length, c[1] / length, c[2] / length);
}

double angleDeg(const Vector3& a, const Vector3& b) {
  // Rounding can push the product of two unit vectors just past 1, where acos would return NaN.
  const double dot = std::clamp(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], -1.0, 1.0);
  return std::acos(dot) * 180.0 / std::numbers::pi;
}

}  // namespace

const AppearanceReference* AppearanceMemory::nearest(const EuclideanTransform& cameraFromModel,
                                                     double& angle) const {
  const Vector3 direction = viewDirection(cameraFromModel);
  const AppearanceReference* best = nullptr;
  angle = 180.0;
  for (const AppearanceReference& look : looks_) {
    const double a = angleDeg(direction, viewDirection(look.capturePose()));
    // The first look is taken whatever its angle, so the result is null only without looks; on a
    // tie the earlier look stays.
    if (!best || a < angle) {
      best = &look;
      angle = a;
    }
  }
  return best;
}

std::optional<double> AppearanceMemory::judge(const ModelMap& models, const ImageGREY& image,
                                              const IntrinsicData& intrinsics,
                                              const EuclideanTransform& cameraFromModel,
                                              AppearanceReference::Form form) const {
  double angle = 0.0;
  const AppearanceReference* look = nearest(cameraFromModel, angle);
  if (!look) return std::nullopt;
  return look->agreement(models, image, intrinsics, cameraFromModel, form);
}

bool AppearanceMemory::offer(const ModelMap& models, const ImageGREY& image, const IntrinsicData& intrinsics,
                             const EuclideanTransform& cameraFromModel) {
  if (looks_.size() >= kMaxLooks || !cameraFromModel.isValid()) return false;
  if (!looks_.empty()) {
    double angle = 0.0;
    const AppearanceReference* look = nearest(cameraFromModel, angle);
    // At 4 degrees from the nearest look the offer ends here, before the costlier comparison; at 7
    // degrees the agreement decides.
    if (angle < kNewLookAngleDeg) return false;
    const std::optional<double> agreement = look->agreement(models, image, intrinsics, cameraFromModel);
    if (!agreement || *agreement < kNewLookMinAgreement) return false;
  }
  AppearanceReference look;
  look.capture(models, image, intrinsics, cameraFromModel);
  // A capture with too few points leaves the look empty; storing it would use up one of the
  // kMaxLooks places with a look that can never judge.
  if (look.empty()) return false;
  // May move the stored looks in memory, so a pointer from nearest must not be used after this.
  looks_.push_back(std::move(look));
  return true;
}

}  // namespace KRV
