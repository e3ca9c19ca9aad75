/*
 * Specialises the parameter toString for two vector and two quaternion types, so that messages
 * show the component order, with w last for quaternions.
 */
#include "Math/KRVMathParameterNames.h"

namespace KRV::Parameter {
template <> std::string toString<OXM::Math::VectorF<double, 3>>() { return "[x, y, z]"; }
template <> std::string toString<Eigen::Matrix<float, 3, 1>>() { return "[x, y, z]"; }
template <> std::string toString<OXM::Math::QuaternionT<double>>() { return "[x, y, z, w]"; }
template <> std::string toString<Eigen::Quaternion<float>>() { return "[x, y, z, w]"; }
}  // namespace KRV::Parameter
