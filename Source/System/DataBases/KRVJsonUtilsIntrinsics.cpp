// The JSON form of camera intrinsics.
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataHelper.h"
#include "DataBases/KRVJsonUtils.h"
#include "DataBases/Camera/KRVLensDistortionPerspective.h"

namespace JsonUtils {

namespace {

const char* const kDistortionNames[8] = {"k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8"};

// Plausibility is tested first, so implausible intrinsics are "failed" whatever their error. The
// two lower bounds are exclusive and the last inclusive: 0.4 gives "fine", 0.65 and 1.0 give "ok",
// 1.01 gives "poor".
const char* quality(const KRV::IntrinsicData& intrinsics) {
  if (!KRV::IntrinsicDataHelper::isPlausible(intrinsics)) return "failed";
  const double error = intrinsics.getCalibrationError();
  if (error < 0.4) return "awesome";
  if (error < 0.65) return "fine";
  if (error <= 1.0) return "ok";
  return "poor";
}

// Missing and null are treated alike and give the fallback. Anything else goes through the lenient
// conversion, so a number written as a string is still read, with a deprecation warning.
double memberOr(const Json::Value& value, const char* name, double fallback) {
  const Json::Value& member = KRV::Parameter::Detail::member(value, name);
  return member.isNull() ? fallback : getConvertedOrThrow<double>(member);
}

// Stricter than memberOr: a size given as a string, a negative number or one beyond 32 bits throws
// JsonParsingWrongType instead of being converted.
uint64_t sizeOr(const Json::Value& value, const char* name) {
  const Json::Value& member = KRV::Parameter::Detail::member(value, name);
  if (member.isNull()) return 1;
  if (!member.isUInt()) throw JsonParsingWrongType();
  return member.asUInt();
}

}  // namespace

Json::Value intrinsicsToJson(const KRV::IntrinsicData& intrinsics) {
  Json::Value result(Json::objectValue);
  result["width"] = intrinsics.getWidth();
  result["height"] = intrinsics.getHeight();
  result["fx"] = intrinsics.getFxNorm();
  result["fy"] = intrinsics.getFyNorm();
  result["s"] = intrinsics.getSkewNorm();
  result["cx"] = intrinsics.getCxNorm();
  result["cy"] = intrinsics.getCyNorm();
  result["calibrationError"] = intrinsics.getCalibrationError();
  // Derived on every export and not read back by intrinsicsFromJson, so editing it in a file has
  // no effect.
  result["quality"] = quality(intrinsics);
  const auto& coefficients = intrinsics.getDistortionParameters().getCoefficients();
  // Relies on at least eight coefficients, stored in the order of kDistortionNames;
  // intrinsicsFromJson hands them back in that same order.
  for (std::size_t i = 0; i < 8; ++i) result[kDistortionNames[i]] = coefficients[i];
  return result;
}

// A value that is no object reads as one without members and so yields all the defaults rather
// than an error. A member of the wrong kind throws, and no partly filled result is returned.
KRV::IntrinsicData intrinsicsFromJson(const Json::Value& value) {
  KRV::IntrinsicData intrinsics;
  intrinsics.calibrated(true);
  const uint64_t width = sizeOr(value, "width");
  const uint64_t height = sizeOr(value, "height");
  intrinsics.setResolution(KRV::Resolution(width, height));
  intrinsics.setFxNorm(memberOr(value, "fx", 1.0));
  intrinsics.setFyNorm(memberOr(value, "fy", 1.0));
  intrinsics.setSkewNorm(memberOr(value, "s", 0.0));
  intrinsics.setCxNorm(memberOr(value, "cx", 0.5));
  intrinsics.setCyNorm(memberOr(value, "cy", 0.5));
  intrinsics.setCalibrationError(memberOr(value, "calibrationError", -1.0));
  double k[8];
  for (std::size_t i = 0; i < 8; ++i) k[i] = memberOr(value, kDistortionNames[i], 0.0);
  intrinsics.setDistortionParameters(KRV::LensDistortionPerspective(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7]));
  return intrinsics;
}

}  // namespace JsonUtils
