// The exported workspace utilities: camera positions and poses of sampling
// geometries and workspace definitions, as flat float arrays.
#include <cstring>
#include <exception>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "Base/KRVLog.h"
#include "CInterface/kwSDKUtilJson.h"
#include "DataBases/KRVJsonUtils.h"
#include "TrackingFramework/PoseCalculation/WorkSpace/KRVWorkSpace.h"
#include "kwSDK.h"

namespace kwSDKUtil {

Json::Value parseJson(const char* text) {
  // Has to come before std::strlen, which must not be given null. The callers below rely on this
  // check and pass the host's pointer on untested.
  if (text == nullptr) throw std::runtime_error("kwSDKUtil::parseJson(): No json string has been given as argument");
  Json::Value value;
  std::string errors;
  if (!JsonUtils::parseText(text, text + std::strlen(text), value, errors))
    throw std::runtime_error("kwSDKUtil::parseJson(): Failed to parse data " + errors + " with string: " + text);
  return value;
}

}  // namespace kwSDKUtil

namespace {

const char* const kSource = "Source/kwSDK/CInterface/kwSDKWorkspaceUtils";

using KRV::WorkSpace::Definition;
using KRV::WorkSpace::Position;

// A float buffer the host releases with kwReleaseBinaryBuffer (delete[] of char).
float* allocateFloats(std::size_t count) {
  // Allocated as char because the host's release function uses delete[] on char. Such a block is
  // suitably aligned for floats. Two positions need 6 floats, hence 25 bytes; the added byte keeps
  // the block from having zero length when there are no positions.
  char* bytes = new char[count * sizeof(float) + 1];
  return reinterpret_cast<float*>(bytes);
}

// Packs x, y, z without gaps, so the y of position 1 is out[4]. *count receives the number of
// positions, not of floats: 2 positions report 2 and fill 6 floats.
float* positionArray(const std::vector<Position>& positions, uint64_t* count) {
  float* out = allocateFloats(3 * positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i)
    for (std::size_t k = 0; k < 3; ++k) out[3 * i + k] = static_cast<float>(positions[i][k]);
  *count = positions.size();
  return out;
}

// Seven floats per pose: the translation, then the quaternion with w last. The w of pose 1 is
// out[13], from 7 * 1 + 6. *count is the number of poses.
float* transformArray(const std::vector<KRV::EuclideanTransform>& poses, uint64_t* count) {
  float* out = allocateFloats(7 * poses.size());
  for (std::size_t i = 0; i < poses.size(); ++i) {
    const auto t = poses[i].getTranslation();
    const auto& q = poses[i].getRotation();
    const double values[7] = {t[0], t[1], t[2], q.x, q.y, q.z, q.w};
    for (std::size_t k = 0; k < 7; ++k) out[7 * i + k] = static_cast<float>(values[k]);
  }
  *count = poses.size();
  return out;
}

Definition readDefinition(const char* json) {
  KRV::WorkSpace::ParsedDefinition parsed = Definition::parse(kwSDKUtil::parseJson(json));
  // Issues found while parsing are logged and do not stop the call; malformed JSON does, by an
  // exception from parseJson.
  parsed.issues.log();
  // A member of a local object is not moved implicitly on return, so without std::move the
  // definition would be copied.
  return std::move(parsed.definition);
}

// Runs `body`; every exception becomes an ERROR line and null.
template <typename Body>
float* guardedUtility(const char* function, uint64_t* count, Body body) {
  // Checked before the body runs, since the array builders write through `count` without a test.
  // They write it last, so after a failure it keeps its old value and the host must look at the
  // returned pointer.
  if (count == nullptr) {
    KRV_LOG(KRV::LOG_ERROR, kSource, "%s: count cannot be nullptr\n", function);
    return nullptr;
  }
  try {
    return body();
  } catch (const std::exception& e) {
    KRV_LOG(KRV::LOG_ERROR, kSource, "An exception occurred: %s\n", e.what());
  } catch (...) {
    KRV_LOG(KRV::LOG_ERROR, kSource, "An exception of unknown type occurred\n");
  }
  return nullptr;
}

}  // namespace

extern "C" {

// `first` is the geometry and `second` its parse issues, which are only logged. A geometry without
// positions gives a non-null array and a count of 0, so null always means failure.
float* kwSDKUtil_getCameraPositionsFromGeometry(const char* json, uint64_t* count) {
  return guardedUtility("kwSDKUtil_getCameraPositionsFromGeometry", count, [&] {
    auto geometry = KRV::WorkSpace::Geometry::fromJson(kwSDKUtil::parseJson(json));
    geometry.second.log();
    return positionArray(geometry.first->getPositions(), count);
  });
}

float* kwSDKUtil_getCameraPositionsFromWorkspaceDefinition(const char* json, uint64_t* count) {
  return guardedUtility("kwSDKUtil_getCameraPositionsFromWorkspaceDefinition", count, [&] {
    const Definition d = readDefinition(json);
    // The exception ends in guardedUtility as an ERROR line and a null result, and it prevents the
    // null dereference in the next line.
    if (!d.origin) throw std::runtime_error("The workspace definition has no origin geometry");
    return positionArray(d.origin->getPositions(), count);
  });
}

float* kwSDKUtil_getOriginTransformFromSimpleWorkspaceDefinition(const char* json, uint64_t* count) {
  return guardedUtility("kwSDKUtil_getOriginTransformFromSimpleWorkspaceDefinition", count, [&] {
    const Definition d = readDefinition(json);
    if (!d.origin) throw std::runtime_error("The workspace definition has no origin geometry");
    // Wraps the single transform in a one-element list, so success always reports a count of 1 and
    // 7 floats.
    return transformArray({d.origin->transformation}, count);
  });
}

float* kwSDKUtil_getCameraTransformsFromWorkspaceDefinition(const char* json, uint64_t* count) {
  return guardedUtility("kwSDKUtil_getCameraTransformsFromWorkspaceDefinition", count, [&] {
    const Definition d = readDefinition(json);
    // Uses the poses of the whole definition and makes no origin check of its own. An empty list
    // is a success with count 0.
    return transformArray(d.getPoses(), count);
  });
}

}  // extern "C"
