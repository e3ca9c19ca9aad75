#pragma once

// The motion constraint of a model-tracker configuration ("constraint"): an
// object that may only turn about one axis, or no constraint at all. The same
// variant describes a rotationally symmetric model for the up-vector
// alignment of the tracking step.

#include <variant>

#include "Math/KRVEuclideanTransform.h"
#include "Math/OXMVectorF.h"

namespace KRV {

/// JSON type "1DRotation": the object turns only about one axis.
struct OneDRotationConstraint {
  /// "center_model": a point of the axis in model coordinates.
  OXM::Math::Vector3d centerModel{0.0, 0.0, 0.0};
  /// "up_model": the axis direction in model coordinates.
  OXM::Math::Vector3d upModel{0.0, 0.0, 0.0};
  /// "up_world": the axis direction in the world, stored in the internal
  /// coordinate system (the JSON vector with y and z negated).
  OXM::Math::Vector3d upWorld{0.0, 0.0, 0.0};
  /// The rotation derived from `upWorld` when the constraint is read.
  EuclideanTransform upAlignment;
};

/// No constraint (the default).
struct NoConstraint {};

/// JSON type "NoConstraintLegacy".
struct NoConstraintLegacy {};

/// A default-constructed variant holds the first alternative; configurations
/// start from `NoConstraint{}`.
using ModelTrackerConstraint = std::variant<OneDRotationConstraint, NoConstraint, NoConstraintLegacy>;

}  // namespace KRV
