// Reading workspace documents and definitions.
#include <Eigen/Geometry>
#include <Eigen/SVD>
#include <algorithm>
#include <cmath>
#include <json/value.h>

#include "ARE/AREModel.h"
#include "ARE/AREShape.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVJsonUtils.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "ARE/KRVModelLoading.h"
#include "TrackingFramework/PoseCalculation/WorkSpace/KRVWorkSpace.h"

namespace KRV::WorkSpace {

namespace {

const char* const kSource = "Source/System/TrackingFramework/PoseCalculation/WorkSpace/KRVWorkSpace";
constexpr double kPi = 3.141592653589793;

// Because this never returns, callers may rely on it to end a branch: Geometry::fromJson
// dereferences its pointer after the type chain without a null check, and Definition::parse needs
// no final return.
[[noreturn]] void invalid(const std::string& name, const std::string& expected, const Json::Value& value = {}) {
  throw CommandInvalidParameter(ParameterException(name, expected, value, ""));
}

// Yields a shared null instead of failing when the parent is not an object, so lookups can be
// chained through absent levels, as in member(member(value, "origin"), "parameters"). The result
// refers into the object passed in and must not outlive it.
const Json::Value& member(const Json::Value& object, const char* key) {
  static const Json::Value null;
  if (!object.isObject()) return null;
  return object[key];
}

// An explicit null counts as absent and selects the default; a value that is present goes through
// the conversion, so zero stays zero.
double number(const Json::Value& object, const char* key, double defaultValue) {
  const Json::Value& v = member(object, key);
  return v.isNull() ? defaultValue : JsonUtils::getConvertedOrThrow<double>(v);
}

int integer(const Json::Value& object, const char* key, int defaultValue) {
  const Json::Value& v = member(object, key);
  return v.isNull() ? defaultValue : JsonUtils::getConvertedOrThrow<int>(v);
}

// A float array of exactly three numbers; JsonParsingNotArray when absent.
std::array<float, 3> threeFloats(const Json::Value& object, const char* key) {
  const Json::Value& v = member(object, key);
  const std::vector<float> values = JsonUtils::getConvertedOrThrow<std::vector<float>>(v);
  if (values.size() != 3) throw CommandInvalidParameter(ParameterArrayWrongSize(key, 3, values.size(), v));
  return {values[0], values[1], values[2]};
}

// Takes degrees and returns radians: 60 gives about 1.0472.
double degrees(double value) { return value / 180.0 * kPi; }

// Repeats the test that Definition::parse makes when dispatching, because the parse functions for
// the individual kinds are public and can be called directly.
void checkType(const Json::Value& value, std::initializer_list<const char*> accepted, const char* expected) {
  const std::string type = value["type"].asCString();
  for (const char* name : accepted)
    if (type == name) return;
  invalid("type", expected, value["type"]);
}

// The shortest-arc rotation from (0, 1, 0) to `up`, in single precision as
// Eigen's two-vector construction gives it.
OXM::Math::QuaternionT<double> rotationTowards(const std::array<double, 3>& up) {
  // For up = (0, 0, 1) the result is a quarter turn about x, (w, x, y, z) = (0.7071, 0.7071, 0,
  // 0); for (0, 1, 0) it is the identity.
  Eigen::Vector3f b(static_cast<float>(up[0]), static_cast<float>(up[1]), static_cast<float>(up[2]));
  b.normalize();
  Eigen::Quaternionf q = Eigen::Quaternionf::FromTwoVectors(Eigen::Vector3f::UnitY(), b);
  OXM::Math::QuaternionT<double> out(q.w(), q.x(), q.y(), q.z());
  const double norm = std::sqrt(out.w * out.w + out.x * out.x + out.y * out.y + out.z * out.z);
  // The positive-norm test keeps a zero or NaN norm out of the divisions; those cases are left to
  // the fallback below.
  if (norm != 1.0 && norm > 0.0) {
    out.w /= norm;
    out.x /= norm;
    out.y /= norm;
    out.z /= norm;
  }
  // An up vector without a usable direction ends here as the identity, so the caller receives a
  // finite rotation.
  if (!std::isfinite(out.w) || norm == 0.0) out = OXM::Math::QuaternionT<double>(1.0, 0.0, 0.0, 0.0);
  return out;
}

}  // namespace

EuclideanTransform parseTransformation(const Json::Value& value, InitIssueList& issues) {
  EuclideanTransform t = EuclideanTransform::identity();
  if (value.isNull()) return t;
  if (!value.isObject()) {
    KRV_LOG(LOG_WARNING, kSource,
            "WorkSpace::parseTransformation received a json value that was not empty and not an Object.                  "
            "The value is treated like an empty json value. In a future release an error will be thrown instead.");
    return t;
  }
  // The key lookup comes first because it decides which member holds the rotation and records any
  // issue about that choice.
  const std::string key = JsonUtils::getRotationKey(value, issues);
  t.setRotation(JsonUtils::getRotationOrThrow(value, key));
  t.setTranslation(JsonUtils::getConvertedOrThrow<JsonUtils::Vector3d>(value["t"]));
  t.setValid(true);
  return t;
}

Plane::Plane(const Json::Value& p) {
  planeSteps = integer(p, "planeSteps", 1);
  planeWidth = number(p, "planeWidth", 1.0);
  planeLength = number(p, "planeLength", 1.0);
  // The check has to follow all three assignments because the count depends on both side lengths.
  // With two positive sides, 1000 steps give exactly 1000000 samples and pass, while 1001 give
  // 1002001 and fail; with one side at zero, 1001 steps give just 1001 samples.
  if (sampleCount() > kMaxPoses)
    throw CommandInvalidParameter(ParameterException("planeSteps", "Int32", member(p, "planeSteps"),
                                                     "Parameter \"planeSteps\" gives more than 1000000 samples"));
}

Sphere::Sphere(const Json::Value& p) {
  sphereRadius = number(p, "sphereRadius", 1000.0);
  // Read as a double so that an oversized request can be compared with the limit before it is
  // narrowed to 32 bits. The negated comparison also rejects NaN.
  const double samples = number(p, "sphereSamples", 100.0);
  if (!(samples <= static_cast<double>(kMaxSphereSamples)))
    throw CommandInvalidParameter(ParameterException("sphereSamples", "Int32", member(p, "sphereSamples"),
                                                     "Parameter \"sphereSamples\" must be at most 1000000"));
  // Converting a double outside the int32 range is undefined behaviour, hence the lower clamp; the
  // upper end was checked above. Fractions are cut, so 100.9 becomes 100. A negative count is
  // accepted and makes the sampler return no points.
  sphereSamples = samples < -2147483648.0 ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(samples);
  const double thetaStart = number(p, "sphereThetaStart", 0.0);
  // The lengths are not clamped, unlike the starts. With the defaults the polar test passes for
  // every lattice point, since theta stays below 180 degrees, while the azimuth test keeps the
  // half circle from 0 up to 180 degrees.
  const double thetaLength = number(p, "sphereThetaLength", 360.0);
  const double phiStart = number(p, "spherePhiStart", 0.0);
  const double phiLength = number(p, "spherePhiLength", 180.0);
  // The clamps also turn a NaN start into 0.
  const double clampedTheta = thetaStart >= 0.0 ? std::min(thetaStart, 180.0) : 0.0;
  const double clampedPhi = phiStart >= 0.0 ? std::min(phiStart, 360.0) : 0.0;
  sphereThetaStart = clampedTheta * kPi / 180.0;
  sphereThetaLength = thetaLength * kPi / 180.0;
  spherePhiStart = clampedPhi * kPi / 180.0;
  spherePhiLength = phiLength * kPi / 180.0;
}

std::pair<std::unique_ptr<Geometry>, InitIssueList> Geometry::fromJson(const Json::Value& value) {
  const Json::Value& typeValue = member(value, "type");
  const std::string type = typeValue.isNull() ? std::string() : JsonUtils::getConvertedOrThrow<std::string>(typeValue);
  // When "parameters" is absent this is null, which the constructors below read as a request for
  // all defaults.
  const Json::Value parameters = member(value, "parameters");
  std::unique_ptr<Geometry> geometry;
  if (type == "sphere")
    geometry = std::make_unique<Sphere>(parameters);
  else if (type == "plane")
    geometry = std::make_unique<Plane>(parameters);
  else
    invalid("type", "[sphere, plane]", typeValue);
  InitIssueList issues;
  // The transformation is read from inside "parameters", not from beside "type". The constructors
  // do not read it, so a geometry built directly, as parseSimpleDefinition does, keeps its own
  // transformation until the caller sets one.
  geometry->transformation = parseTransformation(member(parameters, "transformation"), issues);
  return {std::move(geometry), std::move(issues)};
}

ParsedDefinition Definition::parseCommonParameters(const Json::Value& value) {
  ParsedDefinition parsed;
  Definition& d = parsed.definition;
  // With the default range and step of 20 degrees each, the quotient is 1 and the poses are rolled
  // by -20, 0 and 20 degrees.
  d.rollAngleRange = degrees(number(value, "rollAngleRange", 20.0));
  d.rollAngleStep = degrees(number(value, "rollAngleStep", 20.0));
  // Unlike the other values read here, the up vector has no fallback: the member's initial (0, 1,
  // 0) does not stand in for an absent key.
  const std::array<float, 3> up = threeFloats(value, "upVector");
  d.upVector = {up[0], up[1], up[2]};
  d.fieldOfView = degrees(number(value, "fieldOfView", 60.0));
  return parsed;
}

// Reduces the object to its bounding box: the cameras look at the box centre from a sphere around
// it, whose radius is derived from the box diagonal and the field of view.
ParsedDefinition Definition::parseSimpleDefinition(const Json::Value& value) {
  checkType(value, {"Simple"}, "[Simple]");
  ParsedDefinition parsed = parseCommonParameters(value);
  Definition& d = parsed.definition;
  const Json::Value& destination = member(member(value, "destination"), "parameters");
  const Json::Value& uriValue = member(destination, "modelURI");
  const std::string uri = uriValue.isNull() ? std::string() : JsonUtils::getConvertedOrThrow<std::string>(uriValue);
  std::array<float, 3> min, max;
  // A non-empty model URI takes precedence, and the box keys are then not read. Without one, both
  // "boundingBoxMin" and "boundingBoxMax" are required.
  if (!uri.empty()) {
    ARE::BoundingBox box;
    try {
      box = ARE::computeBoundingBox(loadModelFromURI(uri, true, parsed.issues));
    } catch (const FileSystemUtils::filesystem_error&) {
      throw LoadingException("WorkSpace::Definition::parseSimpleDefinition: Could not get content of file " + uri);
    }
    // A model without vertices has the empty box: no sphere can frame it.
    if (!ARE::isValidBoundingBox(box))
      throw LoadingException("WorkSpace::Definition::parseSimpleDefinition: the model at " + uri + " has no vertices");
    min = {box[0], box[1], box[2]};
    max = {box[3], box[4], box[5]};
  } else {
    min = threeFloats(destination, "boundingBoxMin");
    max = threeFloats(destination, "boundingBoxMax");
  }
  std::array<double, 3> centre;
  float diagonal2 = 0.0f;
  for (std::size_t i = 0; i < 3; ++i) {
    centre[i] = static_cast<double>((min[i] + max[i]) * 0.5f);
    const float side = max[i] - min[i];
    // Sums the squared side lengths, so the root taken after the loop is the space diagonal of the
    // box.
    diagonal2 += side * side;
  }
  const float diagonal = std::sqrt(diagonal2);
  const OXM::Math::VectorF<double, 3> c(centre[0], centre[1], centre[2]);

  // A default plane has one step and therefore a single sample at its local origin. The
  // translation moves that sample to the box centre, which becomes the one point looked at.
  auto plane = std::make_unique<Plane>();
  plane->transformation.setTranslation(c);
  d.destination = std::move(plane);

  auto sphere = std::make_unique<Sphere>(member(member(value, "origin"), "parameters"));
  sphere->transformation.setTranslation(c);
  // The lattice has its poles on the local y axis, so this turn makes the theta range count from
  // the up vector.
  sphere->transformation.setRotation(rotationTowards(d.upVector));
  // Replaces whatever "sphereRadius" the constructor read. Half the diagonal is the radius of the
  // sphere around the box, and the sine, not the tangent, gives the distance at which the edge of
  // the view cone touches that sphere. Sides of 30, 40 and 0 give a diagonal of 50; with a 60
  // degree field of view the distance is 25 / 0.5 = 50.
  sphere->sphereRadius = (static_cast<double>(diagonal) * 0.5) / std::sin(d.fieldOfView * 0.5);
  d.origin = std::move(sphere);
  return parsed;
}

ParsedDefinition Definition::parseAdvancedDefinition(const Json::Value& value) {
  checkType(value, {"Advanced", "WorkSpaceDef"}, "[Advanced]");
  ParsedDefinition parsed = parseCommonParameters(value);
  Definition& d = parsed.definition;
  // This transformation is applied on top of the one each geometry carries, so it moves the
  // targets and the camera positions together. The issue list gathers entries in reading order:
  // this transformation, the destination, then the origin.
  d.transformation = parseTransformation(member(value, "transformation"), parsed.issues);
  auto destination = Geometry::fromJson(member(value, "destination"));
  parsed.issues.append(destination.second);
  d.destination = std::move(destination.first);
  auto origin = Geometry::fromJson(member(value, "origin"));
  parsed.issues.append(origin.second);
  d.origin = std::move(origin.first);
  return parsed;
}

// Stores the given poses and leaves both geometries null. Roll and up vector are not read, as they
// matter just for generated poses.
ParsedDefinition Definition::parsePathDefinition(const Json::Value& value) {
  checkType(value, {"Path"}, "[Path]");
  ParsedDefinition parsed;
  Definition& d = parsed.definition;
  d.fieldOfView = degrees(number(value, "fieldOfView", 60.0));
  const Json::Value& poses = member(value, "poses");
  // Rejecting an empty list matters later as well: getPoses takes an empty pose list as the sign
  // that poses must be generated.
  if (!poses.isArray() || poses.empty()) throw CommandInvalidParameter(ParameterArrayNotIterable("poses", poses));
  for (const Json::Value& pose : poses) d.poses.push_back(JsonUtils::poseFromJson(pose, parsed.issues));
  return parsed;
}

ParsedDefinition Definition::parse(const Json::Value& value) {
  // A type that is absent or not a string does not reach the comparisons: asCString throws a
  // Json::Exception for it. The strings tested here must stay in step with those passed to
  // checkType.
  const std::string type = value["type"].asCString();
  if (type == "Simple") return parseSimpleDefinition(value);
  if (type == "Advanced" || type == "WorkSpaceDef") return parseAdvancedDefinition(value);
  if (type == "Path") return parsePathDefinition(value);
  invalid("type", "[Simple, Advanced, Path]", value["type"]);
}

std::vector<Definition> parseWorkSpacesConfig(const Json::Value& document) {
  const Json::Value& typeValue = member(document, "type");
  const std::string type = typeValue.isNull() ? std::string() : JsonUtils::getConvertedOrThrow<std::string>(typeValue);
  if (type != "KorvelleWorkSpacesConfig") invalid("type", "KorvelleWorkSpacesConfig", typeValue);
  const Json::Value& version = member(document, "version");
  // The null test comes first, so a missing version is reported as an invalid parameter and is not
  // handed to the conversion.
  if (version.isNull() || JsonUtils::getConvertedOrThrow<int>(version) != 1) invalid("version", "1", version);
  const Json::Value& workSpaces = member(document, "workSpaces");
  if (!workSpaces.isArray() || workSpaces.empty()) invalid("workspaces", "simple|advanced|path", workSpaces);
  std::vector<Definition> definitions;
  // Just the definition is moved out; the issues collected while parsing the element are not
  // handed to the caller.
  for (const Json::Value& element : workSpaces) definitions.push_back(std::move(Definition::parse(element).definition));
  return definitions;
}

std::vector<Definition> loadWorkSpacesConfig(const std::string& uri) {
  try {
    // Reading, parsing and interpreting share one try block. A Json::Exception raised by a value
    // accessor during interpretation is therefore reported as malformed JSON too, even when the
    // text itself parsed.
    return parseWorkSpacesConfig(JsonUtils::parse(FileSystemUtils::readFile(uri)));
  } catch (const FileSystemUtils::filesystem_error& e) {
    throw IssueException(kwErrorCode_FileNotReadable, e.what(), uri);
  } catch (const Json::Exception& e) {
    throw IssueException(kwErrorCode_ConfigurationError, std::string("Malformed Json: ") + e.what(), uri);
  } catch (const ParameterException& e) {
    // The last argument joins the URI, the parameter name and the expected type, so a rejected
    // "planeSteps" ends in "::planeSteps::Int32".
    throw IssueException(kwErrorCode_ParameterError, std::string("Invalid parameter in workspace file: ") + e.what(),
                         uri + "::" + e.name + "::" + e.expectedType);
  }
}

}  // namespace KRV::WorkSpace
