#pragma once

// How a JSON value becomes a typed value, once for the whole SDK.
//  - Lenient conversions (getConvertedOrThrow) accept the expected kind and,
//    for backward compatibility, strings, numbers and booleans of the wrong
//    kind, logging a deprecation warning each time.
//  - Strict conversions (getOrThrow) accept only the expected kind.
//  - Both throw JsonParsingWrongType (arrays also JsonParsingNotArray) for a
//    value they cannot convert; the KRV::Parameter getters turn that into the
//    parameter exceptions that name the parameter and carry the value.
//  - Range getters never fail on bad input: they log and use the default.
// Fixed forms exist for poses, 3- and 4-vectors, 4x4 matrices, bounding boxes
// and length units ("metric").

#include <map>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <json/value.h>

#include "Math/KRVEuclideanTransform.h"
#include "Base/KRVException.h"
#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "Math/KRVMathParameterNames.h"
#include "DataBases/KRVPixelTypes.h"
#include "Math/OXMMatrixF.h"
#include "Math/OXMQuaternionT.h"
#include "Math/OXMVectorF.h"

namespace KRV {
class IntrinsicData;
}

namespace KRV::Parameter {
template <> KW_EXPORT std::string toString<Eigen::Matrix<int, 3, 1>>();
template <> KW_EXPORT std::string toString<Eigen::Matrix<float, 4, 1>>();
template <> KW_EXPORT std::string toString<PixelRGB>();
}  // namespace KRV::Parameter

namespace JsonUtils {

/// Base of the conversion failures; carries no message.
class KW_EXPORT JsonParsingException {
 public:
  virtual ~JsonParsingException();
};
class KW_EXPORT JsonParsingWrongType : public JsonParsingException {
 public:
  ~JsonParsingWrongType() override;
};
class KW_EXPORT JsonParsingNotArray : public JsonParsingException {
 public:
  ~JsonParsingNotArray() override;
};

using Vector3d = OXM::Math::VectorF<double, 3>;
using Vector3f = Eigen::Matrix<float, 3, 1>;
using Vector3i = Eigen::Matrix<int, 3, 1>;
using Vector4f = Eigen::Matrix<float, 4, 1>;
using Quaterniond = OXM::Math::QuaternionT<double>;  // stored w, x, y, z
using Quaternionf = Eigen::Quaternion<float>;         // stored x, y, z, w
using Matrix4d = OXM::Math::MatrixF<double, 4, 4>;
using Matrix4f = OXM::Math::MatrixF<float, 4, 4>;

/// Lenient conversion: int, double, float, bool, std::string, Vector3d,
/// Vector3f, Quaterniond, Quaternionf, KRV::PixelRGB and std::vector of Json::Value, int,
/// float or std::string. unsigned int converts nothing: only a non-negative
/// integer that fits 32 bits is accepted.
template <typename T>
T getConvertedOrThrow(const Json::Value& value);

/// Strict conversion: int, long long, unsigned int, unsigned long long, float,
/// double, bool, std::string, Json::Value (an object), Vector3i, Vector3f,
/// Vector3d, Quaternionf, Quaterniond and KRV::PixelRGB.
template <typename T>
T getOrThrow(const Json::Value& value);

template <> KW_EXPORT int getConvertedOrThrow<int>(const Json::Value&);
template <> KW_EXPORT unsigned int getConvertedOrThrow<unsigned int>(const Json::Value&);
template <> KW_EXPORT double getConvertedOrThrow<double>(const Json::Value&);
template <> KW_EXPORT float getConvertedOrThrow<float>(const Json::Value&);
template <> KW_EXPORT bool getConvertedOrThrow<bool>(const Json::Value&);
template <> KW_EXPORT std::string getConvertedOrThrow<std::string>(const Json::Value&);
template <> KW_EXPORT Vector3d getConvertedOrThrow<Vector3d>(const Json::Value&);
template <> KW_EXPORT Vector3f getConvertedOrThrow<Vector3f>(const Json::Value&);
template <> KW_EXPORT Quaterniond getConvertedOrThrow<Quaterniond>(const Json::Value&);
template <> KW_EXPORT Quaternionf getConvertedOrThrow<Quaternionf>(const Json::Value&);
template <> KW_EXPORT KRV::PixelRGB getConvertedOrThrow<KRV::PixelRGB>(const Json::Value&);
template <> KW_EXPORT std::vector<Json::Value> getConvertedOrThrow<std::vector<Json::Value>>(const Json::Value&);
template <> KW_EXPORT std::vector<int> getConvertedOrThrow<std::vector<int>>(const Json::Value&);
template <> KW_EXPORT std::vector<float> getConvertedOrThrow<std::vector<float>>(const Json::Value&);
template <> KW_EXPORT std::vector<std::string> getConvertedOrThrow<std::vector<std::string>>(const Json::Value&);

template <> KW_EXPORT int getOrThrow<int>(const Json::Value&);
template <> KW_EXPORT long long getOrThrow<long long>(const Json::Value&);
template <> KW_EXPORT unsigned int getOrThrow<unsigned int>(const Json::Value&);
template <> KW_EXPORT unsigned long long getOrThrow<unsigned long long>(const Json::Value&);
template <> KW_EXPORT float getOrThrow<float>(const Json::Value&);
template <> KW_EXPORT double getOrThrow<double>(const Json::Value&);
template <> KW_EXPORT bool getOrThrow<bool>(const Json::Value&);
template <> KW_EXPORT std::string getOrThrow<std::string>(const Json::Value&);
template <> KW_EXPORT Json::Value getOrThrow<Json::Value>(const Json::Value&);
template <> KW_EXPORT Vector3i getOrThrow<Vector3i>(const Json::Value&);
template <> KW_EXPORT Vector3f getOrThrow<Vector3f>(const Json::Value&);
template <> KW_EXPORT Vector3d getOrThrow<Vector3d>(const Json::Value&);
template <> KW_EXPORT Quaternionf getOrThrow<Quaternionf>(const Json::Value&);
template <> KW_EXPORT Quaterniond getOrThrow<Quaterniond>(const Json::Value&);
template <> KW_EXPORT KRV::PixelRGB getOrThrow<KRV::PixelRGB>(const Json::Value&);

/// params[key] converted leniently; missing or null gives the default, and so
/// (with a warning) do a value of the wrong kind or out of [min, max]. A
/// default outside [min, max] throws KRV::InternalError. Errors of the
/// conversion that are no JsonParsingException reach the caller: a number
/// beyond the int range (1e308), or a string that std::stoi/std::stod cannot
/// read ("abc", "99999999999" for an int).
KW_EXPORT int getConvertedInRange(const Json::Value& params, const std::string& key, int defaultValue, int min,
                                  int max);
KW_EXPORT double getConvertedInRange(const Json::Value& params, const std::string& key, double defaultValue,
                                     double min, double max);

/// params[key] converted leniently to a string or a bool; the default when it
/// is missing or null, and also, after a WARNING, when it cannot be converted
/// (for a bool also a string that is neither a boolean word nor a number).
template <typename T>
T getOrDefaultWithWarning(const Json::Value& params, const std::string& key, const T& defaultValue);
template <>
KW_EXPORT std::string getOrDefaultWithWarning<std::string>(const Json::Value& params, const std::string& key,
                                                           const std::string& defaultValue);
template <>
KW_EXPORT bool getOrDefaultWithWarning<bool>(const Json::Value& params, const std::string& key,
                                             const bool& defaultValue);

// ---- poses ----
/// {"t": [x, y, z], "r": [x, y, z, w]}
KW_EXPORT Json::Value poseToJson(const KRV::EuclideanTransform& pose);
/// As poseToJson plus "valid".
KW_EXPORT Json::Value poseWithValidityToJson(const KRV::EuclideanTransform& pose);
/// "t" required; the rotation from "r" (or the deprecated "q", with init
/// issue 20 "q-r"); "valid" defaults to true. The rotation is normalised;
/// one whose norm is zero, not finite or denormal is refused with a
/// ParameterException naming its key.
KW_EXPORT KRV::EuclideanTransform poseFromJson(const Json::Value& value, KRV::InitIssueList& issues);
KW_EXPORT std::string getRotationKey(const Json::Value& value, KRV::InitIssueList& issues);
KW_EXPORT Quaterniond getRotationOrThrow(const Json::Value& value, const std::string& key);

// ---- intrinsics ----
/// "width", "height", the normalised "fx", "fy", "s", "cx", "cy",
/// "calibrationError", "quality" (failed, awesome, fine, ok or poor) and "k1".."k8".
KW_EXPORT Json::Value intrinsicsToJson(const KRV::IntrinsicData& intrinsics);
/// Calibrated intrinsics; a member that is absent or null takes its default
/// (width and height 1, fx and fy 1, s 0, cx and cy 0.5, calibrationError -1, k 0).
KW_EXPORT KRV::IntrinsicData intrinsicsFromJson(const Json::Value& value);

// ---- other forms ----
/// 16 numbers row by row (column by column when `transposed` is 1).
KW_EXPORT Matrix4d matrix4FromJson(const Json::Value& array, int transposed);
KW_EXPORT Json::Value toJsonArray(const Vector3i& vector);
KW_EXPORT Json::Value toJsonArray(const Vector3f& vector);
KW_EXPORT Json::Value toJsonArray(const Vector3d& vector);
KW_EXPORT Json::Value toJsonArray(const Vector4f& vector);
KW_EXPORT Json::Value toJsonArray(const Matrix4f& matrix);
KW_EXPORT Json::Value toJsonArray(const Matrix4d& matrix);
/// A one-element array holding a copy of `value`.
KW_EXPORT Json::Value toJsonArray(const Json::Value& value);
KW_EXPORT Json::Value toJsonObject(const Vector3i& vector);
KW_EXPORT Json::Value toJsonObject(const Vector3f& vector);
KW_EXPORT Json::Value toJsonObject(const Vector3d& vector);
KW_EXPORT Json::Value toJsonObject(const Vector4f& vector);
KW_EXPORT Json::Value boundingBoxToJson(float minX, float minY, float minZ, float maxX, float maxY, float maxZ);

// ---- units ----
/// Millimetres per unit, by unit name.
KW_EXPORT const std::map<std::string, float>& metricFactors();
/// The factor of params["metric"], or the default (with a warning when the
/// member is there but unusable).
KW_EXPORT float getMetric(const Json::Value& params, float defaultFactor);
/// The first unit (in name order) whose factor lies within 1e-5; throws std::out_of_range otherwise.
KW_EXPORT std::string metricName(float factor);

// ---- documents ----
/// Reads the text [begin, end) with the reader's default settings (comments
/// allowed); false, with the reader's messages in `errors`, for a text that
/// is no JSON, also one nested beyond the reader's depth limit (where the
/// reader itself throws).
KW_EXPORT bool parseText(const char* begin, const char* end, Json::Value& out, std::string& errors);
/// Throws the JSON library's exception (Json::Exception) with the reader's messages.
KW_EXPORT Json::Value parse(const std::string& text);
/// Adds the members of `source` to `target`, objects merged recursively;
/// throws KRV::InternalError on the first member both define.
KW_EXPORT void mergeObjects(Json::Value& target, const Json::Value& source);
/// The members of `a` that differ from `b`, objects compared recursively.
KW_EXPORT Json::Value differences(const Json::Value& a, const Json::Value& b);

}  // namespace JsonUtils

namespace KRV::Parameter {

namespace Detail {
inline const Json::Value& member(const Json::Value& params, const std::string& key) {
  static const Json::Value null;
  return params.isObject() && params.isMember(key) ? params[key] : null;
}
}  // namespace Detail

/// The lenient conversion of params[key] (a missing member reads as null);
/// a Json::Value result is the strict one (an object).
template <typename T>
T getOrThrow(const Json::Value& params, const std::string& key) {
  const Json::Value& value = Detail::member(params, key);
  try {
    if constexpr (std::is_same_v<T, Json::Value>)
      return JsonUtils::getOrThrow<Json::Value>(value);
    else
      return JsonUtils::getConvertedOrThrow<T>(value);
  } catch (const JsonUtils::JsonParsingWrongType&) {
    throw ParameterWrongType<T>(key, value);
  }
}

template <typename T>
T getOrDefault(const Json::Value& params, const std::string& key, const T& defaultValue) {
  const Json::Value& value = Detail::member(params, key);
  if (value.isNull()) return defaultValue;
  return getOrThrow<T>(params, key);
}

template <typename T>
T getStrictOrThrow(const Json::Value& params, const std::string& key) {
  const Json::Value& value = Detail::member(params, key);
  try {
    return JsonUtils::getOrThrow<T>(value);
  } catch (const JsonUtils::JsonParsingWrongType&) {
    throw ParameterWrongType<T>(key, value);
  }
}

template <typename T>
std::vector<T> getArrayOrThrow(const Json::Value& params, const std::string& key) {
  const Json::Value& value = Detail::member(params, key);
  try {
    return JsonUtils::getConvertedOrThrow<std::vector<T>>(value);
  } catch (const JsonUtils::JsonParsingNotArray&) {
    throw ParameterArrayNotIterable(key, value);
  } catch (const JsonUtils::JsonParsingWrongType&) {
    throw ParameterArrayElementInvalid<T>(key, value);
  }
}

inline void checkArray(const Json::Value& params, const std::string& key) {
  const Json::Value& value = Detail::member(params, key);
  if (!value.isArray()) throw ParameterArrayNotIterable(key, value);
}

inline void checkNonEmptyArray(const Json::Value& params, const std::string& key) {
  checkArray(params, key);
  const Json::Value& value = Detail::member(params, key);
  if (value.empty()) throw ParameterArrayEmpty(key, value);
}

}  // namespace KRV::Parameter
