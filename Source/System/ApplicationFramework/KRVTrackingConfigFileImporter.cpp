/*
 * Handles the parts of the configuration import that work on JSON alone: reading text leniently,
 * writing query values into the document, registering user schemes, and working out the device and
 * tracker definitions. The functions are static and hand their results on through arguments and
 * return values; the lasting side effect is the schemes registered in the VFS context. Order
 * matters: text is parsed first, the query is written into the document next, and only then are
 * schemes and definitions read, so they see the overridden values. Optional entries that are
 * absent fall back to defaults, while a bad scheme is logged and skipped.
 */
#include "ApplicationFramework/KRVTrackingConfigFileImporter.h"

#include <map>
#include <string>

#include <json/json.h>

#include "Base/KRVException.h"
#include "DataBases/KRVJsonUtils.h"
#include "Base/KRVLog.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSRelativeURLScheme.h"

namespace KRV {

namespace {

const char* kSource = "Source/System/FileIO/KRVTrackingConfigFileImporter";

const std::map<std::string, std::string>& legacyTrackerTypes() {
  static const std::map<std::string, std::string> map = {{"hololensModelTracker", "holoLensModelTracker"},
                                                         {"HololensModelTracker", "HoloLensModelTracker"}};
  return map;
}

// The object test comes first because jsoncpp throws when a string or number is indexed by key. An
// absent key and an explicit null give the same answer.
bool present(const Json::Value& object, const char* key) { return object.isObject() && !object[key].isNull(); }

// The value at a JSON path ("a.b[2].c") below `root`, creating missing
// objects on the way. An index may name an existing element or the next one
// (so no gaps and no huge arrays come from a path); a part that runs through
// a value of another kind throws the JSON library's error.
Json::Value& makePath(Json::Value& root, const std::string& path) {
  Json::Value* node = &root;
  size_t i = 0;
  while (i < path.size()) {
    // Dots are only separators and are skipped, so "a[0].b" and "a.b" need no special case. For
    // "a.b[0].c" the steps are key a, key b, index 0, key c.
    if (path[i] == '.') {
      ++i;
      continue;
    }
    if (path[i] == '[') {
      const size_t close = path.find(']', i);
      const std::string digits = path.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
      // At most nine digits are taken, so the largest index is 999999999, which fits a 32-bit
      // array index and cannot make stoul overflow.
      if (close == std::string::npos || digits.empty() || digits.size() > 9 ||
          digits.find_first_not_of("0123456789") != std::string::npos)
        throw Json::LogicError("invalid array index in path");
      const Json::ArrayIndex index = static_cast<Json::ArrayIndex>(std::stoul(digits));
      // A null node passes, since jsoncpp turns it into an array on the first indexed access; this
      // is how a missing array gets created.
      if (!node->isNull() && !node->isArray()) throw Json::LogicError("in Json::Value::operator[](ArrayIndex): requires arrayValue");
      // An index equal to the size appends. With two elements, [2] adds a third and [3] is
      // refused.
      if (index > node->size()) throw Json::LogicError("array index beyond the end of the array");
      node = &(*node)[index];
      i = close + 1;
      continue;
    }
    const size_t end = path.find_first_of(".[", i);
    // The non-const lookup inserts a missing key as null and turns a null node into an object. The
    // key has at least one character here, because dots and brackets were handled above, so the
    // loop always moves on.
    node = &(*node)[path.substr(i, end == std::string::npos ? std::string::npos : end - i)];
    i = end == std::string::npos ? path.size() : end;
  }
  return *node;
}

// The deepest nesting the JSON readers accept (jsoncpp's stack limit). A
// query path may not build a deeper document than a file could hold: the
// document is destroyed recursively, one stack frame per level.
constexpr std::size_t kMaxPathLevels = 1000;

// The number of levels `makePath` walks for `path`: one per key and one per
// index. Counting stops past `limit`.
std::size_t pathLevels(const std::string& path, std::size_t limit) {
  std::size_t levels = 0;
  size_t i = 0;
  while (i < path.size() && levels <= limit) {
    if (path[i] == '.') {
      ++i;
      continue;
    }
    ++levels;
    const size_t end = path[i] == '[' ? path.find(']', i) : path.find_first_of(".[", i);
    // Reached at the last key or at an unclosed bracket; that level has already been counted.
    if (end == std::string::npos) break;
    i = path[i] == '[' ? end + 1 : end;
  }
  return levels;
}

// Keeps error texts short when the path itself is the problem, as one of over a thousand levels
// is. The cut is by bytes.
std::string shortened(const std::string& text) {
  constexpr std::size_t kShown = 64;
  return text.size() <= kShown ? text : text.substr(0, kShown) + "...";
}

}  // namespace

// Failure arrives in two ways, as a false return from the reader or as an exception, and both end
// as false with `errors` filled, so callers need only one check.
bool TrackingConfigFileImporter::parseConfigurationText(const std::string& text, Json::Value& root,
                                                         std::string& errors) {
  Json::Reader reader;  // the default, lenient reader: comments accepted and dropped
  try {
    if (reader.parse(text, root, false)) return true;
  } catch (const Json::Exception& e) {  // e.g. nesting beyond the reader's depth limit
    errors = e.what();
    return false;
  }
  errors = reader.getFormattedErrorMessages();
  return false;
}

// Must run before the configuration is evaluated, since it changes `root` in place. When a
// parameter throws, those applied before it stay in `root`.
void TrackingConfigFileImporter::applyQueryOverrides(Json::Value& root, const std::string& uriText) {
  // A configuration given as text without a file name has no query to apply.
  if (uriText.empty()) return;
  VFS::URI uri(uriText);
  if (uri.getQuery().empty()) return;
  for (const auto& [key, raw] : uri.getQueryMap()) {
    std::string name = key;
    // The short form "tracker.x" becomes "tracker.parameters.x"; 8 is the length of "tracker.".
    // Names that already hold "tracker.parameters." and names such as "input.useDeviceID" stay as
    // they are.
    if (name.rfind("tracker.", 0) == 0 && name.find("tracker.parameters.") == std::string::npos)
      name = "tracker.parameters." + name.substr(8);
    Json::Value value;
    try {
      value = JsonUtils::parse(raw);
    } catch (const Json::Exception&) {
      KRV_LOG(LOG_WARNING, kSource,
              "The use of plain strings as query parameter values is deprecated. Please use json-encoding by "
              "surrounding \"%s\" with quotation marks.\n",
              raw.c_str());
      value = Json::Value(raw);
    }
    KRV_LOG(LOG_DEBUG, kSource, "Overloading scheme parameter %s with value %s\n", name.c_str(), raw.c_str());
    // Checked before `makePath`, which would already have built the nested nodes. 1000 levels
    // pass, 1001 are refused.
    if (pathLevels(name, kMaxPathLevels) > kMaxPathLevels)
      throw IssueException(95,
                           "Failed to parse configuration file:\nThe path of the query parameter " + shortened(name) +
                               " is nested more deeply than " + std::to_string(kMaxPathLevels) + " levels",
                           uriText);
    try {
      // The assignment replaces whatever the path led to, including a whole object or array.
      makePath(root, name) = value;
    } catch (const Json::Exception& e) {
      throw LoadingException("Error trying to set parameter " + name + ": " + e.what());
    }
  }
}

// A bad entry costs only that one scheme: it is logged and the loop goes on, so loading does not
// fail here.
void TrackingConfigFileImporter::loadSchemes(const Json::Value& root) {
  const Json::Value& schemes = root["schemes"];
  if (!schemes.isObject()) return;
  for (const std::string& name : schemes.getMemberNames()) {
    const Json::Value& value = schemes[name];
    if (!value.isString()) {
      KRV_LOG(LOG_WARNING, kSource,
              "TrackingConfigFileImporter::loadSchemes: Invalid value for scheme with key '%s'. Should be a string! "
              "Skipping scheme definition.\n",
              name.c_str());
      continue;
    }
    if (!registerSimpleScheme(name, value.asString()))
      KRV_LOG(LOG_WARNING, kSource, "TrackingConfigFileImporter::loadSchemes: Failed to register scheme '%s' with value '%s'\n",
              name.c_str(), value.asString().c_str());
  }
}

bool TrackingConfigFileImporter::registerSimpleScheme(const std::string& name, const std::string& baseURI) {
  // In a URI the first colon ends the scheme, so a name containing one could not be told apart
  // from what follows it.
  if (name.find(':') != std::string::npos) {
    KRV_LOG(LOG_ERROR, kSource,
            "TrackingConfigFileImporter::registerSimpleScheme: Scheme definition key should NOT include a ':'! This "
            "will lead to confusing mappings\n");
    return false;
  }
  try {
    std::shared_ptr<VFS::Context> context = getVFSContext();
    // Marked as a temporary scheme of user origin, which sets it apart from other registrations in
    // the shared context.
    context->registerScheme(name, std::make_shared<VFS::RelativeURLScheme>(context, baseURI),
                            VFS::SchemeInfo{VFS::SchemeOrigin::User, VFS::SchemeLifetime::Temporary, ""});
  } catch (const VFS::Exception& e) {
    KRV_LOG(LOG_ERROR, kSource, "TrackingConfigFileImporter::registerSimpleScheme: %s\n", e.what());
    return false;
  } catch (const VFS::URI::InvalidURI& e) {
    KRV_LOG(LOG_ERROR, kSource, "TrackingConfigFileImporter::registerSimpleScheme: %s\n", e.what());
    return false;
  }
  KRV_LOG(LOG_DEBUG, kSource, "Registered user scheme for '%s' with uri: '%s'\n", name.c_str(), baseURI.c_str());
  return true;
}

// The first match decides: "inputs" as a whole, then "useDeviceID", "useCameraPosition", and
// "useImageSource" together with "imageSources", else a default camera. Apart from "inputs", the
// result holds exactly one definition.
std::vector<Json::Value> TrackingConfigFileImporter::loadDeviceDefinitions(const Json::Value& root) {
  if (present(root, "inputs")) return Parameter::getArrayOrThrow<Json::Value>(root, "inputs");

  const Json::Value input = Parameter::getOrDefault<Json::Value>(root, "input", Json::Value(Json::objectValue));
  // Returns whether the key was there, so an empty string still counts as a given value.
  auto optionalString = [&](const char* key, std::string& out) {
    if (!present(input, key)) return false;
    out = Parameter::getStrictOrThrow<std::string>(input, key);
    return true;
  };
  // Everything is read before a choice is made, so an entry of the wrong type is reported even if
  // another entry would have won.
  std::string deviceID, imageSource, position;
  const bool hasDeviceID = optionalString("useDeviceID", deviceID);
  const bool hasImageSource = optionalString("useImageSource", imageSource);
  const bool hasPosition = optionalString("useCameraPosition", position);
  const bool hasImageSources = present(input, "imageSources");
  std::vector<Json::Value> imageSources;
  if (hasImageSources) imageSources = Parameter::getArrayOrThrow<Json::Value>(input, "imageSources");

  auto defaultCamera = [&] {
    Json::Value definition(Json::objectValue);
    definition["type"] = "camera";
    definition["name"] = "defaultCamera";
    Json::Value data(Json::objectValue);
    if (hasDeviceID) data["deviceID"] = deviceID;
    if (hasPosition) data["position"] = position;
    definition["data"] = data;
    return std::vector<Json::Value>{definition};
  };

  if (hasDeviceID) {
    struct Prefix {
      const char* prefix;
      const char* type;
      const char* namePrefix;
    };
    // "DeviceAzureKinect0" gives type "azureKinect" and name "Azure Kinect 0", while the data
    // keeps the full device ID. An ID with none of these prefixes is treated as an ordinary
    // camera.
    static const Prefix prefixes[] = {{"DeviceUEyeCameraMono", "uEyeCameraMono", ""},
                                      {"DeviceAzureKinect", "azureKinect", "Azure Kinect "},
                                      {"DeviceIDSPeakCameraMono", "IDSPeakCameraMono", ""}};
    for (const Prefix& p : prefixes) {
      const std::string prefix = p.prefix;
      if (deviceID.rfind(prefix, 0) != 0) continue;
      Json::Value definition(Json::objectValue);
      definition["type"] = p.type;
      definition["name"] = std::string(p.namePrefix) + deviceID.substr(prefix.size());
      definition["data"]["deviceID"] = deviceID;
      return {definition};
    }
    return defaultCamera();
  }
  if (hasPosition) return defaultCamera();
  // Both entries are needed. With only one of them the default camera is used, but a name that is
  // not in the list is an error.
  if (hasImageSource && hasImageSources) {
    for (const Json::Value& source : imageSources) {
      if (!source.isObject() || source["name"].isNull()) continue;
      // The first source with a matching name wins and is returned unchanged as the device
      // definition.
      if (Parameter::getOrThrow<std::string>(source, "name") == imageSource) return {source};
    }
    throw LoadingException("Could not find imageSource with name " + imageSource);
  }
  return defaultCamera();
}

// Edits the list in place, so it has to run before the tracker nodes are created from "type". Each
// replacement also yields issue 20 with a text such as
// "HololensModelTracker-HoloLensModelTracker".
InitIssueList TrackingConfigFileImporter::replaceLegacyTrackerTypes(std::vector<Json::Value>& trackers) {
  InitIssueList issues;
  for (Json::Value& tracker : trackers) {
    // Entries without a type are left for the tracker creation, which refuses them.
    if (!present(tracker, "type")) continue;
    const std::string type = Parameter::getStrictOrThrow<std::string>(tracker, "type");
    auto legacy = legacyTrackerTypes().find(type);
    if (legacy == legacyTrackerTypes().end()) continue;
    issues.add(InitIssue(20, type + "-" + legacy->second, ""));
    tracker["type"] = legacy->second;
  }
  return issues;
}

}  // namespace KRV
