// The node-building half of the tracker-configuration import: the device and
// tracker nodes, their connections and their calibration.
#include "ApplicationFramework/KRVTrackingConfigFileImporter.h"

#include <array>
#include <map>

#include <json/json.h>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "Pipelines/KRVDeviceConfig.h"
#include "Base/KRVException.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "DataBases/KRVJsonUtils.h"
#include "Base/KRVLog.h"
#include "Pipelines/KRVPipelineInterface.h"
#include "Pipelines/KRVPipelineSetup.h"
#include "Base/KRVTypeFactory.h"

namespace KRV {

namespace {

const char* kSource = "Source/System/FileIO/KRVTrackingConfigFileImporter";

// Parameters that may be written at the tracker but are handed to the devices in `loadFromJson`.
// The array size must follow the list: more names than 11 do not compile, and fewer leave null
// pointers at the end that would be used as keys.
const std::array<const char*, 11>& trackerToDeviceNames() {
  static const std::array<const char*, 11> names = {
      "extendibleTracking",   "externalSLAMDraw",  "externalSLAMPlaneDetect", "_maintainExternalSLAMContext",
      "estimateWorldScale",   "initDataURI",       "useExternalSLAMMap",      "enableTorch",
      "simulateExternalSLAM", "trackingImageSize", "legacyCameraMode"};
  return names;
}

// Explicit null counts as absent throughout this import, so "trackers": null beside a "tracker" is
// no conflict.
bool present(const Json::Value& object, const char* key) { return object.isObject() && !object[key].isNull(); }

// Changes ASCII letters only. "azureKinect" becomes "AzureKinect", which `loadDevices` joins to
// "DeviceAzureKinect"; "IDSPeakCameraMono" stays as it is.
std::string upperFirst(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

}  // namespace

// The special members are defaulted here rather than in the header because the unique_ptr needs
// the complete `PipelineSetup` to delete it, and the header only declares that class.
TrackingConfigFileImporter::Result::Result() = default;
TrackingConfigFileImporter::Result::Result(Result&&) noexcept = default;
TrackingConfigFileImporter::Result& TrackingConfigFileImporter::Result::operator=(Result&&) noexcept = default;
TrackingConfigFileImporter::Result::~Result() = default;

// Adds the file's name to errors: a failed read becomes issue 98, and a parameter exception that
// leaves `loadFromString` becomes issue 90 with "uri :: parameter :: expected type" as its detail.
TrackingConfigFileImporter::Result TrackingConfigFileImporter::loadFromFile(const std::string& uri) {
  try {
    const std::string content = FileSystemUtils::readFile(uri);
    return loadFromString(content, uri);
  } catch (const FileSystemUtils::filesystem_error&) {
    throw IssueException(98, "Could not get content of file " + uri, uri);
  } catch (const ParameterException& e) {
    throw IssueException(90, e.message, uri + " :: " + e.name + " :: " + e.expectedType);
  }
}

TrackingConfigFileImporter::Result TrackingConfigFileImporter::loadFromString(const std::string& text,
                                                                              const std::string& uri) {
  Json::Value root;
  std::string errors;
  if (!parseConfigurationText(text, root, errors)) throw IssueException(95, "Failed to parse configuration file:\n" + errors, uri);
  // Type and version are checked before the query is applied, so a query cannot make a document of
  // another format pass.
  if (Parameter::getStrictOrThrow<std::string>(root, "type") != "KorvelleTrackerConfig")
    throw IssueException(99, "Error in file " + uri + ": 'type' must be a string and equal to 'KorvelleTrackerConfig'",
                         uri);
  // Only an integer literal is a version: 1.0 is refused as a wrong type.
  if (root.isObject() && root["version"].type() == Json::realValue)
    throw ParameterWrongType<int>("version", root["version"]);
  if (Parameter::getStrictOrThrow<int>(root, "version") != 1)
    throw IssueException(99, "Error in file " + uri + ": 'version' must be an int equal to '1'", uri);

  // Only the steps from here on have their loading and internal errors turned into issues 99 and
  // 1; the checks above throw their own.
  try {
    applyQueryOverrides(root, uri);
    return loadFromJson(root);
  } catch (const LoadingException& e) {
    KRV_LOG(LOG_ERROR, kSource, "TrackingConfigFileImporter::loadFromString: %s\n", e.what());
    throw IssueException(99, e.what(), uri);
  } catch (const InternalError& e) {
    KRV_LOG(LOG_ERROR, kSource, "TrackingConfigFileImporter::loadFromString: InternalError: %s\n", e.what());
    throw IssueException(1, e.what(), "");
  }
}

// The order of steps carries the logic: schemes are registered before anything is loaded, values
// pass between devices and trackers before either kind of node reads them, and connections are
// made once all nodes exist. A throw on the way destroys the half-built set-up along with
// `result`.
TrackingConfigFileImporter::Result TrackingConfigFileImporter::loadFromJson(const Json::Value& root) {
  loadSchemes(root);
  Result result;
  result.setup = std::make_unique<PipelineSetup>();
  const Json::Value& overwrite = root["_overwrite"];
  // The graph runs single-threaded unless this entry is present and true.
  const bool multiThreaded =
      present(overwrite, "multiThreadedGraph") && Parameter::getOrThrow<bool>(overwrite, "multiThreadedGraph");
  result.setup->setThreadPoolType(multiThreaded ? Threading::ThreadPoolType::MultiThreaded
                                                : Threading::ThreadPoolType::SingleThreaded);

  std::vector<Json::Value> devices = loadDeviceDefinitions(root);

  std::vector<Json::Value> trackers;
  // A single "tracker" becomes a list of one, so the rest of the function handles one form only.
  // With neither entry the list stays empty and only devices are set up.
  if (present(root, "tracker")) {
    Json::Value tracker = Parameter::getOrThrow<Json::Value>(root, "tracker");
    if (present(root, "trackers"))
      throw ParameterException("trackers", "null", root["trackers"],
                               "Parameter \"trackers\" not allowed if parameter \"tracker\" is set");
    trackers.push_back(tracker);
  } else if (present(root, "trackers")) {
    trackers = Parameter::getArrayOrThrow<Json::Value>(root, "trackers");
  }

  // Definitions that are no objects get no hand-over: the device load and the
  // tracker creation below refuse them for their missing "type".
  const Json::Value input = root["input"].isObject() ? root["input"] : Json::Value(Json::objectValue);
  for (Json::Value& device : devices) {
    if (!device.isObject()) continue;
    // Data of any other kind is replaced by an empty object, since the key lookups below would
    // throw on a string or number.
    if (!device["data"].isObject()) device["data"] = Json::Value(Json::objectValue);
    // A value set on the device wins; the one from "input" only fills a gap, and stays null if
    // that is missing too.
    if (device["data"]["SmartDownsamplingDisabled"].isNull())
      device["data"]["SmartDownsamplingDisabled"] = input["SmartDownsamplingDisabled"];
  }
  if (!trackers.empty() && !devices.empty()) {
    // Only the first tracker's parameters reach the devices. If it sets "enableTorch" to true,
    // each device without a value of its own gets true, while those that have one keep it.
    const Json::Value firstParameters = trackers[0].isObject() ? trackers[0]["parameters"] : Json::Value();
    for (Json::Value& device : devices) {
      if (!device.isObject()) continue;
      for (const char* name : trackerToDeviceNames())
        if (device["data"][name].isNull())
          device["data"][name] = firstParameters.isObject() ? firstParameters[name] : Json::Value();
    }
    // This hand-over runs the other way: the first device's pose replaces "initPose" in every
    // tracker whose parameters are an object or missing. Parameters of another kind are left
    // alone, as indexing them would throw.
    const Json::Value initPose = devices[0].isObject() ? devices[0]["data"]["initPose"] : Json::Value();
    if (!initPose.isNull())
      for (Json::Value& tracker : trackers)
        if (tracker.isObject() && (tracker["parameters"].isNull() || tracker["parameters"].isObject()))
          tracker["parameters"]["initPose"] = initPose;
  }

  // Has to follow the hand-over above, because each device node reads its data while loading.
  result.issues.append(loadDevices(devices, *result.setup));
  result.issues.append(replaceLegacyTrackerTypes(trackers));

  for (const Json::Value& definition : trackers) {
    if (!definition.isObject()) throw LoadingException("Tracking configuration must have 'tracker' with 'type' string");
    const Json::Value& type = definition["type"];
    if (!type.isString()) throw LoadingException("Tracking configuration must have 'tracker' with 'type' string");
    const Json::Value& versionValue = definition["version"];
    // The extra test keeps a boolean out even where the JSON library counts it as numeric, so true
    // is not taken for version 1.
    if (!versionValue.isNumeric() || versionValue.isBool())
      throw LoadingException("Tracking configuration must have 'tracker' with 'version' number");
    const double versionNumber = versionValue.asDouble();
    // Converting a double outside the range of int is undefined, so the bounds come before the
    // cast. Written as a negation, the test also refuses NaN, for which every comparison is false.
    if (!(versionNumber > -2147483648.0 && versionNumber < 2147483648.0))
      throw LoadingException("Tracking configuration must have 'tracker' with 'version' number");
    // The fraction is cut off, so 1.7 selects version 1.
    const int version = static_cast<int>(versionNumber);

    std::shared_ptr<PipelineInterface> created = TypeFactory::createTracker(type.asString(), version);
    // The cast gives null both for an empty pointer and for a node that is no tracker, so one test
    // covers both cases.
    auto node = std::dynamic_pointer_cast<TrackerPipelineInterface>(created);
    if (!node) throw LoadingException("Failed to load tracker");
    InitIssueList nodeIssues = node->load(definition);
    // Without a name in the definition, type and version supply one: "HoloLensModelTracker" in
    // version 1 is called "HoloLensModelTracker_v1".
    node->setName(definition["name"].isString() ? definition["name"].asString()
                                                : type.asString() + "_v" + std::to_string(version));
    result.issues.append(nodeIssues);
    result.setup->addTracker(node);
  }

  if (!result.setup->isValid()) throw LoadingException("PipelineSetup is invalid");
  // An explicit graph replaces automatic connection completely; the two are never combined. Either
  // way the nodes must already be in the set-up, and `init` comes last, after the connections.
  if (root["graph"].isObject())
    result.setup->loadGraph(root["graph"]);
  else
    result.setup->autoConnect();
  result.setup->init();
  return result;
}

// Creates one node per definition and collects the issues from both parsing and loading. The first
// definition that yields no device node ends the whole load with an exception.
InitIssueList TrackingConfigFileImporter::loadDevices(const std::vector<Json::Value>& definitions,
                                                       PipelineSetup& setup) {
  // Types that need a plugin before their node can be created. Keys are compared with the type as
  // the description gives it, before its first letter is raised; a type not listed goes straight
  // to the factory.
  static const std::map<std::string, std::string> pluginOfType = {{"azureKinect", "VideoAzureKinect"},
                                                                  {"uEyeCameraMono", "VideoUEye"},
                                                                  {"uEyeCameraMultiView", "VideoUEye"},
                                                                  {"IDSPeakCameraMono", "VideoIDSPeak"}};
  InitIssueList issues;
  for (const Json::Value& definition : definitions) {
    DeviceConfig::ImageSourceDescription description = DeviceConfig::parseImageSourceDescription(definition, issues);
    auto plugin = pluginOfType.find(description.type);
    // Comes before the factory call, so the plugin is loaded by the time the device type is
    // requested.
    if (plugin != pluginOfType.end()) AbstractApplication::the()->loadPlugin(plugin->second);
    const std::string type = upperFirst(description.type);
    // Devices come from the same factory as trackers, told apart by the "Device" prefix and always
    // requested in version 1.
    std::shared_ptr<PipelineInterface> created = TypeFactory::createTracker("Device" + type, 1);
    auto node = std::dynamic_pointer_cast<DevicePipelineInterface>(created);
    if (!node) throw LoadingException("No DevicePipelineInterface of type " + type + " exisits");
    node->setName(description.name);
    // A definition without "data" loads with null; definitions from `loadFromJson` carry an object
    // here.
    const Json::Value data = Parameter::getOrDefault<Json::Value>(definition, "data", Json::Value());
    issues.append(node->load(data));
    setup.addDevice(node);
  }
  return issues;
}

// The first source present is final: a broken "calibration" or "calibrationURI" throws instead of
// falling through to the next one. `deviceID` may be null, which skips the database.
DeviceCalibration TrackingConfigFileImporter::loadCalibration(const Json::Value& data, const std::string* deviceID,
                                                              InitIssueList& issues) {
  if (present(data, "calibration")) return parseCalibration(Parameter::getOrThrow<Json::Value>(data, "calibration"), issues);
  if (present(data, "calibrationURI")) {
    const std::string uri = Parameter::getOrThrow<std::string>(data, "calibrationURI");
    try {
      const std::string content = FileSystemUtils::readProjectFile(uri);
      Json::Value calibration;
      std::string errors;
      if (!parseConfigurationText(content, calibration, errors))
        throw LoadingException("Could not parse content of file " + uri);
      // Parsed inside the try block so that a bad value in the file is reported as issue 90
      // together with the file's URI.
      return parseCalibration(calibration, issues);
    } catch (const FileSystemUtils::filesystem_error&) {
      throw LoadingException("Could not get content of file " + uri);
    } catch (const ParameterException& e) {
      throw IssueException(90, e.what(), uri + " :: " + e.name + " :: " + e.expectedType);
    }
  }
  if (deviceID) {
    const bool undistort = Parameter::getOrDefault<bool>(data, "undistort", false);
    auto intrinsics = AbstractApplication::the()->getCalibrationService().getIntrinsic(*deviceID, undistort ? 1 : 0);
    // The database supplies intrinsics only, so the pose is the identity.
    if (intrinsics) return DeviceCalibration{*intrinsics, ExtrinsicData::identity(), CameraCalibrationSource::Database};
    // A missing entry is not fatal: issue 2 names the device, and default intrinsics follow with
    // the source set to `None`.
    issues.add(InitIssue(2, *deviceID, ""));
  }
  return DeviceCalibration{IntrinsicData(), ExtrinsicData::identity(), CameraCalibrationSource::None};
}

// The resolution is checked before anything is converted. The intrinsics are required, while the
// pose is optional.
DeviceCalibration TrackingConfigFileImporter::parseCalibration(const Json::Value& calibration, InitIssueList& issues) {
  for (const char* key : {"width", "height"}) {
    const unsigned long long value = Parameter::getStrictOrThrow<unsigned long long>(calibration, key);
    // The error names the full path, for example "calibration.width".
    if (value == 0)
      throw ParameterException(std::string("calibration.") + key, "UInt64", calibration[key],
                               "Calibration may not have resolution of zero!");
  }
  DeviceCalibration result;
  try {
    result.intrinsics = JsonUtils::intrinsicsFromJson(calibration);
  } catch (const JsonUtils::JsonParsingException&) {
    // An intrinsic member of a kind no number converts from (an object, an
    // array): a parameter error of the calibration, not an anonymous one.
    throw ParameterException("calibration", "Object", calibration,
                             "Parameter \"calibration\" must hold numbers as intrinsic values");
  }
  // Either of the two entries is enough to have the pose read; the identity is used only when both
  // are absent or null.
  if (!present(calibration, "t") && !present(calibration, "r"))
    result.pose = ExtrinsicData::identity();
  else
    result.pose = ExtrinsicData(JsonUtils::poseFromJson(calibration, issues));
  result.source = CameraCalibrationSource::Configuration;
  return result;
}

}  // namespace KRV
