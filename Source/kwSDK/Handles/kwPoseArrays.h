#pragma once

// Argument checks and conversions of the pose handles' float arrays:
// translations x, y, z; quaternions x, y, z, w (the SDK stores w first).

#include <cmath>
#include <cstdint>

#include "Base/KRVLog.h"
#include "Math/OXMQuaternionT.h"
#include "Math/OXMVectorF.h"

namespace KRV {
namespace kwSDK {
namespace detail {

enum class ArrayKind { Matrix, Vector, Quaternion };

/// A null array is an ERROR, a short one a WARNING; both give false.
inline bool checkArray(const void* array, uint32_t count, ArrayKind kind, const char* source) {
  const char* name = kind == ArrayKind::Matrix ? "matrix" : (kind == ArrayKind::Vector ? "vector" : "quaternion");
  const uint32_t needed = kind == ArrayKind::Matrix ? 16 : (kind == ArrayKind::Vector ? 3 : 4);
  if (array == nullptr) {
    KRV_LOG(LOG_ERROR, source, "Given %s is null\n", name);
    return false;
  }
  if (count < needed) {
    KRV_LOG(LOG_WARNING, source, "Given %s does not have enough elements\n", name);
    return false;
  }
  return true;
}

inline void writeVector(const OXM::Math::VectorF<double, 3>& v, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(v[i]);
}

inline OXM::Math::VectorF<double, 3> readVector(const float* in) {
  return OXM::Math::VectorF<double, 3>(static_cast<double>(in[0]), static_cast<double>(in[1]),
                                       static_cast<double>(in[2]));
}

inline void writeQuaternion(const OXM::Math::QuaternionT<double>& q, float* out) {
  out[0] = static_cast<float>(q.x);
  out[1] = static_cast<float>(q.y);
  out[2] = static_cast<float>(q.z);
  out[3] = static_cast<float>(q.w);
}

/// Reads x, y, z, w and normalises unless the length is exactly 1. A length of
/// zero or one that is not finite gives no rotation: false with a WARNING.
inline bool readQuaternion(const float* in, OXM::Math::QuaternionT<double>& q, const char* source) {
  const double x = in[0], y = in[1], z = in[2], w = in[3];
  const double length = std::sqrt(z * z + y * y + x * x + w * w);
  if (!(length > 0.0) || !std::isfinite(length)) {
    KRV_LOG(LOG_WARNING, source, "Given quaternion is not a rotation\n");
    return false;
  }
  q = OXM::Math::QuaternionT<double>(w, x, y, z);
  if (length != 1.0) {
    q.w /= length;
    q.x /= length;
    q.y /= length;
    q.z /= length;
  }
  return true;
}

}  // namespace detail
}  // namespace kwSDK
}  // namespace KRV
