#pragma once

// The type names of the math types in configuration parameter messages:
// "[x, y, z]" for 3-vectors and "[x, y, z, w]" for quaternions.

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Base/KRVException.h"
#include "Math/OXMQuaternionT.h"
#include "Math/OXMVectorF.h"

namespace KRV::Parameter {
template <> KW_EXPORT std::string toString<OXM::Math::VectorF<double, 3>>();
template <> KW_EXPORT std::string toString<Eigen::Matrix<float, 3, 1>>();
template <> KW_EXPORT std::string toString<OXM::Math::QuaternionT<double>>();
template <> KW_EXPORT std::string toString<Eigen::Quaternion<float>>();
}  // namespace KRV::Parameter
