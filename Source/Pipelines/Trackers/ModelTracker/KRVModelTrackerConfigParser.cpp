// Reading the "parameters" object of a model-tracker node into its
// configuration. Keys are read in a fixed order, each step seeing the
// values of the steps before it; ranges are checked by the record's setters
// (an out-of-range value is logged and skipped), deprecated keys become
// code-20 issues, nested settings are read by their owners, and keys that are
// no longer supported end the load.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

#include "ApplicationFramework/KRVInitPose.h"
#include "ModelTracker/KRVInitPoseSearchSettings.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Base/KRVStringUtils.h"
#include "DataBases/Camera/KRVPoseHelpers.h"
#include "DataBases/KRVJsonUtils.h"
#include "ModelTracker/KRVModelTrackerConfig.h"

namespace KRV {

namespace {

constexpr const char* kLogSource = "Source/Pipelines/Trackers/ModelTracker/KRVModelTrackerConfig";
using Config = ModelTrackerConfig;

// A symmetry order beyond one position per degree expands into transforms
// that no search can use, and a large one would not fit in memory.
constexpr int kMaxSymmetryOrder = 360;

// An explicit JSON null reads the same as a key that is left out: the callers test the result with
// isNull() and then keep the value they already have.
const Json::Value& member(const Json::Value& params, const std::string& key) {
  return Parameter::Detail::member(params, key);
}

// An out-of-range value is reported and skipped; every other failure ends the parse.
template <typename Setter, typename Value>
void callSetter(Config& config, Setter setter, const std::string& key, const Value& value) {
  // This try covers the setter alone. Callers convert the JSON value before they get here, so a
  // wrong type raises its exception outside the try and ends the load, while a range error costs
  // just this one key.
  try {
    (config.*setter)(value);
  } catch (const AttributeOutOfRangeException& error) {
    KRV_LOG(LOG_WARNING, kLogSource, "Problem setting parameter %s: %s\n", key.c_str(), error.what());
  }
}

// The null test has to come before getOrThrow, so that an absent key leaves the base value alone.
// A present value goes through applyDoubleParameter and so gets the same range handling as values
// that are computed elsewhere.
void readDouble(Config& config, Config::DoubleSetter setter, const Json::Value& params, const std::string& key) {
  if (member(params, key).isNull()) return;
  Config::applyDoubleParameter(config, setter, key, Parameter::getOrThrow<double>(params, key));
}

void readInt(Config& config, Config::IntSetter setter, const Json::Value& params, const std::string& key) {
  if (member(params, key).isNull()) return;
  Config::applyIntParameter(config, setter, key, Parameter::getOrThrow<int>(params, key));
}

// This writes the warning and nothing else; callers that need the setting off must clear it
// themselves.
void ignoreBecausePoseEstimationIsDisabled(const char* key) {
  KRV_LOG(LOG_WARNING, kLogSource,
          "ModelTrackerConfig::parseModelTrackerConfig: Ignoring `%s` since `disablePoseEstimation` has been set\n",
          key);
}

// The non-empty ";"-separated pieces of a model key, each a model entry.
void appendModelURIs(const Json::Value& params, const std::string& key, bool useLines, bool occluder,
                     std::vector<NamedModelPropertiesUpdate>& models) {
  // For example, "a.obj;b.obj" under `lineModelURI` yields two entries, both with useLines set. A
  // flag is written when true and otherwise left as the entry was constructed, so a plain model
  // URI does not state "no lines" explicitly.
  const std::string uris = JsonUtils::getOrDefaultWithWarning<std::string>(params, key, "");
  for (const std::string& uri : splitString(uris, ";")) {
    NamedModelPropertiesUpdate entry;
    entry.uri = uri;
    if (useLines) entry.useLines = true;
    if (occluder) entry.occluder = true;
    models.push_back(std::move(entry));
  }
}

// The result is built from the JSON alone, in a fixed order: the elements of "models", then the
// pieces of modelURI, lineModelURI and occlusionModelURI. The keys add up rather than exclude one
// another, and a model named under two of them appears twice.
std::vector<NamedModelPropertiesUpdate> readModels(const Json::Value& params, InitIssueList& issues) {
  std::vector<NamedModelPropertiesUpdate> models;
  InitIssueList modelIssues;
  const Json::Value& list = member(params, "models");
  if (!list.isNull()) {
    // jsoncpp also iterates over the members of an object, and over nothing for a string or
    // number. Without this test a single model written as an object would have its fields parsed
    // as models, and a string would be dropped silently.
    if (!list.isArray()) throw ParameterArrayNotIterable("models", list);
    for (const Json::Value& element : list) models.push_back(parseNamedModelProperties(element, modelIssues));
  }
  appendModelURIs(params, "modelURI", false, false, models);
  appendModelURIs(params, "lineModelURI", true, false, models);
  appendModelURIs(params, "occlusionModelURI", false, true, models);
  issues.append(modelIssues);
  return models;
}

// Both keys are read before either is used, so a conflict is found before a URI is loaded. With
// neither key the workspace of the base configuration stays. A new list is put behind a new
// pointer and the old one is not edited, because copies of the configuration share it.
void readWorkspace(Config& config, const Json::Value& params) {
  std::optional<std::string> uri;
  std::optional<Json::Value> definition;
  if (!member(params, "workSpaceDefinitionURI").isNull())
    uri = Parameter::getOrThrow<std::string>(params, "workSpaceDefinitionURI");
  if (!member(params, "workSpaceDefinition").isNull())
    definition = Parameter::getOrThrow<Json::Value>(params, "workSpaceDefinition");
  if (uri && definition)
    throw LoadingException(
        "Both workSpaceDefinitionURI and workSpaceDefinition are set. These parameters are mutually exclusive.");
  if (uri)
    config.workspace = std::make_shared<const std::vector<WorkSpace::Definition>>(WorkSpace::loadWorkSpacesConfig(*uri));
  if (definition)
    config.workspace =
        std::make_shared<const std::vector<WorkSpace::Definition>>(WorkSpace::parseWorkSpacesConfig(*definition));
}

void readTrackingCameras(Config& config, const Json::Value& params) {
  std::vector<int> cameras;
  try {
    // Just the "not iterable" case is absorbed here; any other exception passes through and ends
    // the load.
    cameras = Parameter::getArrayOrThrow<int>(params, "trackingCameras");
  } catch (const ParameterArrayNotIterable&) {
    return;  // absent or no array: the cameras stay
  }
  // A configuration without a tracked view could never track a frame.
  if (cameras.empty()) throw LoadingException("trackingCameras must name at least one camera");
  // The given cameras replace the previous list, they are not added to it.
  config.trackingCameras.assign(cameras.begin(), cameras.end());
}

// The base configuration is not consulted: without a "constraint" key the result is NoConstraint,
// even if the base had a rotation. An unknown type, say "2DRotation", gives NoConstraint as well,
// without an exception. The last return names the alternative explicitly because an empty variant
// would hold OneDRotationConstraint.
ModelTrackerConstraint readConstraint(const Json::Value& params) {
  const Json::Value& constraint = member(params, "constraint");
  const std::string type = JsonUtils::getOrDefaultWithWarning<std::string>(constraint, "type", "");
  if (type == "1DRotation")
    return Config::makeOneDRotationConstraint(Parameter::getOrThrow<Json::Value>(constraint, "parameters"));
  if (type == "NoConstraintLegacy") return NoConstraintLegacy{};
  return NoConstraint{};
}

}  // namespace

// For values that do not come straight from one key, such as the result of a deprecated-key
// lookup. `key` serves the log message alone, so an out-of-range value taken from an old key is
// reported under the new name.
void ModelTrackerConfig::applyDoubleParameter(ModelTrackerConfig& config, DoubleSetter setter, const std::string& key,
                                              double value) {
  callSetter(config, setter, key, value);
}

void ModelTrackerConfig::applyIntParameter(ModelTrackerConfig& config, IntSetter setter, const std::string& key,
                                           int32_t value) {
  callSetter(config, setter, key, value);
}

// Unlike the double and int variants, this one and the string variant take the JSON object and do
// the null test and the conversion themselves.
void ModelTrackerConfig::applyBoolParameter(ModelTrackerConfig& config, BoolSetter setter, const Json::Value& params,
                                            const std::string& key) {
  if (member(params, key).isNull()) return;
  callSetter(config, setter, key, Parameter::getOrThrow<bool>(params, key));
}

void ModelTrackerConfig::applyStringParameter(ModelTrackerConfig& config, StringSetter setter,
                                              const Json::Value& params, const std::string& key) {
  // Null alone is skipped; an empty string is a value and reaches the setter.
  if (member(params, key).isNull()) return;
  callSetter(config, setter, key, Parameter::getOrThrow<std::string>(params, key));
}

double ModelTrackerConfig::readDeprecatedDoubleParameter(const Json::Value& params, const std::string& key,
                                                         const std::string& deprecatedKey, InitIssueList& issues,
                                                         double current) {
  const bool hasDeprecated = !member(params, deprecatedKey).isNull();
  // The old key is converted before the new one is looked at, so a wrong type there ends the load
  // with a type error rather than with the message about exclusive parameters.
  const double deprecatedValue = hasDeprecated ? Parameter::getOrThrow<double>(params, deprecatedKey) : current;
  if (member(params, key).isNull()) {
    if (!hasDeprecated) return current;
    issues.add(InitIssue{20, deprecatedKey + "-" + key, ""});
    return deprecatedValue;
  }
  const double value = Parameter::getOrThrow<double>(params, key);
  if (!hasDeprecated) return value;
  throw LoadingException("Both the (deprecated) parameter " + deprecatedKey + " and the parameter " + key +
                         " are set. These parameters are mutually exclusive.");
}

// Null and an empty array both mean "no symmetry" and give the identity alone, so those callers
// still get one transform to work with. Otherwise exactly one rotational definition is accepted;
// everything else throws and ends the load.
std::vector<EuclideanTransform> ModelTrackerConfig::parseSymmetries(const Json::Value& value) {
  if (value.isNull()) return {EuclideanTransform::identity()};
  if (!value.isArray()) throw ParameterArrayNotIterable("modelSymmetries", value);
  if (value.empty()) {
    KRV_LOG(LOG_WARNING, kLogSource,
            "Parameter 'modelSymmetries' is an empty array, either remove it or specify a valid symmetry.\n"
            "             This warning will turn into an error message in a future release.");
    return {EuclideanTransform::identity()};
  }
  if (value.size() > 1)
    throw RuntimeException("parseSymmetries() multiple symmetry definitions are not yet supported.");
  const Json::Value& element = value[0];
  if (!element.isObject()) throw ParameterArrayElementInvalid<Json::Value>("modelSymmetries", value);
  const std::string type = Parameter::getOrThrow<std::string>(element, "type");
  if (type != "rotational")
    throw RuntimeException("Unknown symmetry type: \"" + type + "\". The only supported symmetry type is rotational");
  const auto point = Parameter::getOrThrow<OXM::Math::Vector3d>(element, "point");
  const auto direction = Parameter::getOrThrow<OXM::Math::Vector3d>(element, "direction");
  // The order is read as a signed int on purpose: converted first, -1 would become 4294967295.
  const int order = Parameter::getOrThrow<int>(element, "order");
  // Checked before the unsigned conversion, so that a negative order is not
  // read as a huge one.
  if (order < 1) throw std::invalid_argument("order must be at least one");
  // Both limits are inclusive: 1 and 360 pass, 0 and 361 throw.
  if (order > kMaxSymmetryOrder) throw std::invalid_argument("order must be at most 360");
  // The constructor takes the direction before the point, the reverse of the order in which they
  // are read above. Both are Vector3d, so swapping them would still compile.
  return RotationalSymmetry(direction, point, static_cast<uint32_t>(order)).getInvariants();
}

// All three vectors are required; a missing one throws.
OneDRotationConstraint ModelTrackerConfig::makeOneDRotationConstraint(const Json::Value& parameters) {
  OneDRotationConstraint constraint;
  const auto upWorld = Parameter::getOrThrow<OXM::Math::Vector3d>(parameters, "up_world");
  // Changes from the JSON's axes to the internal ones, a half turn about x: (0, 1, 2) becomes (0,
  // -1, -2). The two model vectors below are stored as given.
  constraint.upWorld = OXM::Math::Vector3d(upWorld[0], -upWorld[1], -upWorld[2]);
  constraint.upModel = Parameter::getOrThrow<OXM::Math::Vector3d>(parameters, "up_model");
  constraint.centerModel = Parameter::getOrThrow<OXM::Math::Vector3d>(parameters, "center_model");
  // Derived from the converted vector, so it must follow that conversion, and it has to be
  // computed again whenever upWorld changes.
  constraint.upAlignment = makeUpAlignment(constraint.upWorld);
  return constraint;
}

// Lays `params` over a copy of `base`. An exception at any step discards the copy, so the caller
// gets either a complete configuration with its issues or nothing, and `base` stays as it was.
std::pair<ModelTrackerConfig, InitIssueList> ModelTrackerConfig::parseModelTrackerConfig(
    const Json::Value& params, const ModelTrackerConfig& base) {
  // Null is refused too; a caller without settings has to pass an empty object.
  if (!params.isObject()) throw ParameterWrongType<Json::Value>("parameters", params);
  ModelTrackerConfig c = base;
  InitIssueList issues;

  readDouble(c, &Config::setLaplaceThreshold, params, "laplaceThreshold");
  readDouble(c, &Config::setNormalThreshold, params, "normalThreshold");
  readDouble(c, &Config::setTextureColorSensitivity, params, "textureColorSensitivity");
  c.metric = JsonUtils::getMetric(params, c.metric);
  // Must be read before the autoInit step below, which receives c.synchronous.
  applyBoolParameter(c, &Config::setSynchronous, params, "synchronous");
  applyBoolParameter(c, &Config::setStaticScene, params, "staticScene");
  readDouble(c, &Config::setLineGradientThreshold, params, "lineGradientThreshold");

  // The setter runs even when neither key is present; it then gets the current value back.
  applyDoubleParameter(
      c, &Config::setMinInitQuality, "minInitQuality",
      readDeprecatedDoubleParameter(params, "minInitQuality", "minInlierRatioInit", issues, c.minInitQuality));
  applyDoubleParameter(c, &Config::setMinTrackingQuality, "minTrackingQuality",
                       readDeprecatedDoubleParameter(params, "minTrackingQuality", "minInlierRatioTracking", issues,
                                                     c.minTrackingQuality));
  applyDoubleParameter(
      c, &Config::setMaxReinitQuality, "maxReinitQuality",
      readDeprecatedDoubleParameter(params, "maxReinitQuality", "maxQualityReinit", issues, c.maxReinitQuality));

  // Only a number counts; any other kind is skipped silently.
  if (member(params, "minQualityPerCam").isNumeric())
    readDouble(c, &Config::setMinQualityPerCam, params, "minQualityPerCam");

  if (!member(params, "minNumberOfValidViews").isNull())
    c.minNumberOfValidViews = Parameter::getStrictOrThrow<unsigned long long>(params, "minNumberOfValidViews");
  const Json::Value& multiview = member(params, "motionBasedMultiview");
  if (multiview.isObject() && !member(multiview, "minNumberOfValidViews").isNull()) {
    // The nested key is read second and therefore wins: with 2 at the top level and 3 in the
    // object, the result is 3. Unlike the renamed quality keys, giving both is no error here, but
    // the issue is added.
    c.minNumberOfValidViews = Parameter::getOrDefault<unsigned int>(
        multiview, "minNumberOfValidViews", static_cast<unsigned int>(c.minNumberOfValidViews));
    issues.add(InitIssue{20, "motionBasedMultiview.minNumberOfValidViews :: minNumberOfValidViews",
                         "'motionBasedMultiview.minNumberOfValidViews' is deprecated and will be removed in the "
                         "future. Please used 'minNumberOfValidViews' instead."});
  }

  readInt(c, &Config::setMinNumOfCorrespondences, params, "minNumOfCorrespondences");
  readDouble(c, &Config::setLineSearchLengthTrackingRelative, params, "lineSearchLengthTrackingRelative");
  readDouble(c, &Config::setLineSearchLengthInitRelative, params, "lineSearchLengthInitRelative");
  readDouble(c, &Config::setKeyFrameDistance, params, "keyFrameDistance");
  readDouble(c, &Config::setKeyFrameRotation, params, "keyFrameRotation");
  readInt(c, &Config::setFrameCounterThreshold, params, "frameCounterThreshold");
  readInt(c, &Config::setMaxInvalidFrames, params, "maxInvalidFrames");
  readInt(c, &Config::setLineModelBufferSize, params, "lineModelBufferSize");

  applyBoolParameter(c, &Config::setLineModelGeneration, params, "lineModelGeneration");
  applyBoolParameter(c, &Config::setDisableCorrespondencyCaching, params, "disableCorrespondencyCaching");
  applyBoolParameter(c, &Config::setUseDepthTracking, params, "useDepthTracking");
  applyBoolParameter(c, &Config::setUseClustering, params, "useClustering");
  // Read before learnTemplates, useKLTPrediction and autoInit, whose handling below depends on it.
  applyBoolParameter(c, &Config::setDisablePoseEstimation, params, "disablePoseEstimation");
  applyBoolParameter(c, &Config::setLearnTemplates, params, "learnTemplates");
  // The last test tells a requested value from an inherited one. With pose estimation disabled,
  // "learnTemplates": true is warned about and reset, while true taken over from the base stays
  // without a warning. The same holds for useKLTPrediction below.
  if (c.disablePoseEstimation && c.learnTemplates && !member(params, "learnTemplates").isNull()) {
    ignoreBecausePoseEstimationIsDisabled("learnTemplates");
    c.learnTemplates = false;
  }
  applyBoolParameter(c, &Config::setUseKLTPrediction, params, "useKLTPrediction");
  if (c.disablePoseEstimation && c.useKLTPrediction && !member(params, "useKLTPrediction").isNull()) {
    ignoreBecausePoseEstimationIsDisabled("useKLTPrediction");
    c.useKLTPrediction = false;
  }

  readDouble(c, &Config::setMaxErrorFeaturePrediction, params, "maxErrorFeaturePrediction");
  readInt(c, &Config::setMaxKLTPredictionFeatures, params, "maxKLTPredictionFeatures");
  // Has to stay ahead of the SLAM step, which overwrites the value with 3 when extendibleTracking
  // is on; a configured 10 counts just without it.
  readInt(c, &Config::setMaxFramesFeaturePrediction, params, "maxFramesFeaturePrediction");
  readDouble(c, &Config::setPoseInverseConditionNumberMin, params, "poseInverseConditionNumberMin");
  readDouble(c, &Config::setPoseSingularValueRatioMin, params, "poseSingularValueRatioMin");
  readInt(c, &Config::setLineModelRenderSize, params, "lineModelRenderSize");
  readInt(c, &Config::setSampleDensity, params, "sampleDensity");

  applyBoolParameter(c, &Config::setEnableEdgeFilter, params, "enableEdgeFilter");
  applyBoolParameter(c, &Config::setVerifyLaplaceResult, params, "verifyLaplaceResult");
  applyBoolParameter(c, &Config::setUseExternalEdgeShader, params, "useExternalEdgeShader");
  applyBoolParameter(c, &Config::setUseColor, params, "useColor");
  // There is no null test here: an absent key yields the current level, which passes through the
  // setter again.
  applyIntParameter(c, &Config::setDebugLevel, "debugLevel",
                    Parameter::getOrDefault<int>(params, "debugLevel", c.debugLevel));
  readInt(c, &Config::setMaxNumOfCorrespondences, params, "maxNumOfCorrespondences");

  // Gets the whole parameter object, with the current SLAM settings as defaults. The two rules
  // after it need the merged result, so they cannot move up to where staticScene is read.
  auto [slam, slamIssues] = SLAMConfiguration::parse(params, c.slam);
  c.slam = slam;
  issues.append(slamIssues);
  // SLAM poses carry the prediction; feature points only bridge a few frames.
  if (c.slam.extendibleTracking) c.maxFramesFeaturePrediction = 3;
  // Tests merged values, so a staticScene inherited from the base also raises the issue. The flag
  // itself stays set; makeDOTLearningSettings tests it together with extendibleTracking again.
  if (c.staticScene && !c.slam.extendibleTracking)
    issues.add(InitIssue{705, "staticScene :: false :: extendibleTracking == true",
                         "'staticScene' is enabled but can only be used with 'extendibleTracking' and an external "
                         "SLAM source (ARCore, ARKit, HoloLens, etc.)."});

  readDouble(c, &Config::setMinStdDeviation, params, "minStdDeviation");
  readDouble(c, &Config::setMaxOrientationUpdate, params, "maxOrientationUpdate");
  readDouble(c, &Config::setMaxPositionUpdate, params, "maxPositionUpdate");
  readDouble(c, &Config::setPoseFilteringSmoothness, params, "poseFilteringSmoothness");
  applyBoolParameter(c, &Config::setPerCameraPreRefinement, params, "perCameraPreRefinement");

  c.imageRecorder = ImageRecorderSettings::fromJson(params, c.imageRecorder);

  // Starting values for both forms of the key: the settings already present, or the defaults if
  // there are none. An object is parsed on top of them, and a plain `true` takes them unchanged.
  const MotionBasedMultiviewParameters multiviewBase = c.motionBasedMultiview.value_or(MotionBasedMultiviewParameters());
  if (multiview.isObject())
    c.motionBasedMultiview = MotionBasedMultiviewParameters::parse(multiview, multiviewBase);
  else if (multiview.isBool() && multiview.asBool())
    c.motionBasedMultiview = multiviewBase;

  applyStringParameter(c, &Config::setInitDataURI, params, "initDataURI");
  applyStringParameter(c, &Config::setLineModelDataURI, params, "lineModelDataURI");
  applyBoolParameter(c, &Config::setLineModelPersistence, params, "lineModelPersistence");

  const Json::Value& autoInit = member(params, "autoInit");
  // The parser also runs without an "autoInit" object, then on an empty one, so `true` and an
  // absent key are treated alike. It depends on the edge render parameters and on c.synchronous,
  // so the keys behind those must be read earlier. With pose estimation disabled, c.autoInit keeps
  // the base's settings, and a warning appears only if the key asked for something.
  if (!c.disablePoseEstimation) {
    auto [settings, autoInitIssues] = AutoInitManager::parseConfiguration(
        autoInit.isObject() ? autoInit : Json::Value(Json::objectValue), c.getEdgeRenderParameters(), c.synchronous,
        c.autoInit);
    c.autoInit = settings;
    issues.append(autoInitIssues);
  } else if (autoInit.isObject() || (autoInit.isBool() && autoInit.asBool())) {
    ignoreBecausePoseEstimationIsDisabled("autoInit");
  }

  readWorkspace(c, params);

  const Json::Value& qualityGrid = member(params, "qualityGrid");
  // Replaces the grid as a whole: the old one is not passed in as defaults, unlike the debug
  // drawing settings below.
  if (!qualityGrid.isNull()) c.qualityGrid = parseQualityGridParameters(qualityGrid);

  auto [drawing, drawingIssues] = DebugDrawer::parseConfiguration(params, c.debugDrawing);
  c.debugDrawing = drawing;
  issues.append(drawingIssues);

  // Replaces the base's models, also when none of the four model keys is present.
  c.models = readModels(params, issues);

  if (!member(params, "initPose").isNull()) c.setInitPose(parseInitPose(member(params, "initPose"), issues));
  if (!member(params, "relativeInitPose").isNull())
    c.setRelativeInitPose(parseInitPose(member(params, "relativeInitPose"), issues));
  // The count is checked before any of the poses is parsed.
  checkAdditionalInitPoseCount(member(params, "additionalInitPoses"));
  std::vector<EuclideanTransform> additional = parseInitPoses(member(params, "additionalInitPoses"), issues);
  // An empty result keeps the base's poses, so an empty array does not clear them.
  if (!additional.empty()) c.additionalInitPoses = std::move(additional);

  // Not merged with the base: without the key the model gets the identity alone.
  c.modelSymmetries = parseSymmetries(member(params, "modelSymmetries"));

  // The switch and the settings are independent, so the settings are read even while texture
  // mapping is off.
  applyBoolParameter(c, &Config::setTextureMappingEnabled, params, "textureMappingEnabled");
  const Json::Value& textureMapping = member(params, "textureMappingConfig");
  if (textureMapping.isObject()) c.textureMappingConfig = TextureMapping::Config::fromJson(textureMapping);

  readTrackingCameras(c, params);
  c.constraint = readConstraint(params);

  // Tests for presence rather than for null, so even `"lineSearchLengthInit": null` ends the load.
  // As the check comes last, an error in any other key is reported first.
  for (const char* key : {"metaioLineModelURI", "lineSearchLengthTracking", "lineSearchLengthInit"})
    if (params.isMember(key)) throw LoadingException(std::string("Parameter `") + key + "` is not supported.");

  // Inside the braces the locals would be copied without std::move, since the implicit move
  // applies to returning a local by itself.
  return {std::move(c), std::move(issues)};
}

}  // namespace KRV
