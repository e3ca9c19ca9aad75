/*
 * Collects chessboard views through an action scope and turns them into a camera calibration on
 * command. load builds the scope and the calibration process and caches pointers to the data set
 * entries and actions that the other methods use. Each apply either runs the scope on the current
 * images or, while calibrating is set, only polls the process, so collecting and optimising never
 * overlap there. processJsonCommand drives the switch: optimize stops recognition and starts the
 * process, and takeOutcome later stores the result and clears the flag. The process works on the
 * scope's frame history and so must be gone before the scope is replaced or destroyed.
 */
#include "Trackers/KRVCameraCalibration_v1.h"

#include <exception>
#include <sstream>
#include <vector>

#include "Actions/KRVActionPipe.h"
#include "ApplicationFramework/KRVAbstractApplication.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataHelper.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVColorDepthImagePair.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVJsonUtils.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "Trackers/KRVCameraCalibrationResult.h"

namespace KRV {

namespace {

constexpr const char* kSource = "Source/Pipelines/Trackers/KRVCameraCalibration_v1";

// The base that fromJson overlays with the node's parameters. load starts from a fresh copy, so a
// second load does not inherit recorder settings from the first.
ImageRecorderSettings recorderDefaults() {
  ImageRecorderSettings defaults;
  defaults.recordOnStartup = false;
  defaults.writeDepthData = false;
  defaults.recordToNewDir = true;
  defaults.recordAdditional = false;
  defaults.extendibleTracking = false;
  defaults.filePrefix = "image_";
  defaults.recordFolder = "local-storage-dir:/Korvelle/records/record";
  defaults.recordImageType = "jpg";
  return defaults;
}

// Gets or creates an entry. The intrinsics go through this, so they exist even when the template
// does not declare them.
template <typename T>
std::shared_ptr<T> entry(DataSet& data, const std::string& key) {
  if (std::shared_ptr<T> existing = data.get<T>(key)) return existing;
  auto created = std::make_shared<T>();
  data.set(key, created);
  return created;
}

// Guards the commands that would change the history or recognition under a running job. The flag
// stays set until apply has taken the outcome, so these commands are refused until then, even if
// the job is already done.
void refuseWhileCalibrating(bool calibrating) {
  if (calibrating) throw CommandInternalProblem("Not supported during optimization");
}

}  // namespace

CameraCalibration_v1::CameraCalibration_v1() : settings(recorderDefaults()) {}

CameraCalibration_v1::~CameraCalibration_v1() {
  // The process waits for a running job, which works on the scope's history.
  process.reset();
  writer.reset();
  scope.reset();
}

InitIssueList CameraCalibration_v1::load(const Json::Value& configuration) {
  const Json::Value parameters = Parameter::getOrThrow<Json::Value>(configuration, "parameters");
  settings = ImageRecorderSettings::fromJson(parameters, recorderDefaults());
  writer.reset();
  // Without recordOnStartup the writer stays null, which is how apply knows not to record.
  if (settings.recordOnStartup) writer = ImageRecorderSettings::createFrameSequenceWriter(settings);

  synchronous = Parameter::getOrDefault<bool>(parameters, "synchronous", false);
  const bool keepImages = Parameter::getOrDefault<bool>(parameters, "keepImagesInMemory", false);
  int width = 9, height = 6;
  if (parameters.isMember("patternSize")) {
    const Json::Value pattern = Parameter::getOrThrow<Json::Value>(parameters, "patternSize");
    width = Parameter::getOrDefault<int>(pattern, "width", 9);
    height = Parameter::getOrDefault<int>(pattern, "height", 6);
  }
  // The chessboard detection refuses patterns below 2 x 2; a corner count
  // beyond int32 would wrap the process's minimum.
  if (width < 2 || height < 2 || width > 1000 || height > 1000)
    throw ParameterWrongType<Json::Value>("patternSize", parameters["patternSize"]);
  const int minWindow = Parameter::getOrDefault<int>(parameters, "minimumRefinementWindowSize", 5);
  const double safety = Parameter::getOrDefault<double>(parameters, "refinementWindowSafetyFactor", 0.8);

  cpptempl::data_map data;
  data["PATTERN_WIDTH"] = std::to_string(width);
  data["PATTERN_HEIGHT"] = std::to_string(height);
  data["SQUARE_SIZE"] = std::string("0.5");
  data["MIN_REF_WINSIZE"] = std::to_string(minWindow);
  // The stream prints 0.8 as "0.8", where std::to_string would give "0.800000". At the default
  // precision, six significant digits survive.
  std::ostringstream factor;
  factor << safety;
  data["REF_WIN_SAFETY_FACTOR"] = factor.str();
  data["KEEP_IMAGES_IN_MEMORY"] = std::string(keepImages ? "1" : "0");
  // Two thirds of the corners, truncated: 9 x 6 gives 36, and 7 x 5 gives 23.33 and so 23.
  processCount = static_cast<int32_t>(static_cast<double>(height) * (static_cast<double>(width) * 0.6666666666666666));

  // Replacing the process waits for its running job before the scope it
  // works on goes.
  process.reset();
  calibrating = false;
  startFailure.reset();
  process.emplace(static_cast<uint32_t>(processCount), synchronous);

  scope = AbstractApplication::the()->parseKwtAndLoad(getTemplateURI(), data);
  // Pointers from a former load are dropped first, so the completeness check below cannot pass on
  // leftovers when the new scope has no data set or pipe.
  recognition.reset();
  resetPipe.reset();
  currentImage = displayImage = nullptr;
  extrinsic = nullptr;
  intrinsic = intrinsicDisplay = nullptr;
  corners = nullptr;
  if (scope.dataSet) {
    DataSet& set = *scope.dataSet;
    // The images and the extrinsic must come from the template. They are not created here, and a
    // missing one is reported by the check below.
    currentImage = set.get<Image>("CurrentImageRGBA");
    displayImage = set.get<Image>("CurrentImageRGBADisplay");
    intrinsic = entry<IntrinsicDataPerspective>(set, "IntrinsicData");
    intrinsicDisplay = entry<IntrinsicDataPerspective>(set, "IntrinsicDataDisplay");
    extrinsic = set.get<ExtrinsicData>("Extrinsic");
    corners = set.getOrThrow<CorrespondencyContainerT<HomgPointsCovCorrespondency>>("CornersContainer");
  }
  if (scope.actionPipe) {
    recognition = scope.actionPipe->find("ChessboardRecognition");
    resetPipe = scope.actionPipe->find("Reset");
  }
  if (!currentImage || !displayImage || !intrinsic || !intrinsicDisplay || !extrinsic || !corners || !recognition ||
      !resetPipe)
    throw InternalError("Could not find mandatory Action or DataBase object");

  // Marking the intrinsics uncalibrated makes the first apply guess them from the image, unless
  // setIntrinsic delivers calibrated ones before that.
  intrinsic->setCalibrated(false);
  intrinsic->setDistortionParameters(LensDistortionPerspective());
  // Indexing a const Json::Value yields null for a missing member and adds nothing, so an absent
  // setting and an explicit null both mean no start.
  const Json::Value& onStartup = parameters["calibrateOnStartup"];
  bool startNow = false;
  if (!onStartup.isNull()) {
    try {
      startNow = JsonUtils::getConvertedOrThrow<bool>(onStartup);
    } catch (const JsonUtils::JsonParsingWrongType&) {
      throw ParameterWrongType<bool>("calibrateOnStartup", onStartup);
    }
  }
  // Set in both cases, so the parameter decides and not the state the template gave the action.
  recognition->setEnabled(startNow);

  using Self = CameraCalibration_v1;
  namespace Keys = Pipeline::AutoConnect::Keys;
  // Added only after the checks above, so a first load that throws there leaves the node without
  // these inputs and outputs.
  addSetter(Keys::image, makeSetter<Self, Image>(this, &Self::setImage));
  addSetter(Keys::imageDisplay, makeSetter<Self, Image>(this, &Self::setImageDisplay));
  addSetter(Keys::intrinsic, makeSetter<Self, IntrinsicDataPerspective>(this, &Self::setIntrinsic));
  addSetter(Keys::intrinsicDisplay, makeSetter<Self, IntrinsicDataPerspective>(this, &Self::setIntrinsicDisplay));
  addSetter("deviceInfo", makeSetter<Self, Pipeline::DeviceInfo>(this, &Self::setDeviceInfo));
  // The getters read the members when called, so they deliver the image that a later setImage put
  // in place, not the one present at load.
  addGetter("image", [this]() -> std::shared_ptr<DataBase> { return currentImage; });
  addGetter("imageDisplay", [this]() -> std::shared_ptr<DataBase> { return displayImage; });
  addGetter("extrinsic", [this]() -> std::shared_ptr<DataBase> { return getExtrinsicData(); });
  return InitIssueList();
}

bool CameraCalibration_v1::init() { return scope.init(); }

void CameraCalibration_v1::setImage(std::shared_ptr<Image> image) {
  if (!image || !scope.dataSet) return;
  if (!std::dynamic_pointer_cast<ImageRGBA>(image)) return;
  // The image is shared, not copied, and the data set entry and the member must change together:
  // the actions read the entry, while apply and the getter read the member.
  scope.dataSet->set("CurrentImageRGBA", image);
  currentImage = image;
}

void CameraCalibration_v1::setImageDisplay(std::shared_ptr<Image> image) {
  if (!image || !scope.dataSet) return;
  if (!std::dynamic_pointer_cast<ImageRGBA>(image)) return;
  scope.dataSet->set("CurrentImageRGBADisplay", image);
  displayImage = image;
}

void CameraCalibration_v1::setIntrinsic(std::shared_ptr<IntrinsicDataPerspective> value) {
  if (!value || !scope.dataSet) return;
  // The member is fetched from the data set again before the copy, so it follows the entry should
  // that have been replaced since load.
  intrinsic = entry<IntrinsicDataPerspective>(*scope.dataSet, "IntrinsicData");
  if (intrinsic != value) *intrinsic = *value;
}

void CameraCalibration_v1::setIntrinsicDisplay(std::shared_ptr<IntrinsicDataPerspective> value) {
  if (!value || !scope.dataSet) return;
  intrinsicDisplay = entry<IntrinsicDataPerspective>(*scope.dataSet, "IntrinsicDataDisplay");
  if (intrinsicDisplay != value) *intrinsicDisplay = *value;
}

void CameraCalibration_v1::setDeviceInfo(std::shared_ptr<Pipeline::DeviceInfo> value) {
  if (!value) return;
  // The DataBase part and the fields are copied one by one, so a member added to DeviceInfo needs
  // its own line here.
  static_cast<DataBase&>(deviceInfo) = static_cast<const DataBase&>(*value);
  deviceInfo.deviceID = value->deviceID;
  deviceInfo.cameraName = value->cameraName;
}

bool CameraCalibration_v1::apply() {
  if (!scope.isValid()) return true;
  // Comes before the calibrating test, so recording goes on while a calibration runs. An image
  // that is not RGBA is skipped.
  if (writer) {
    if (auto rgba = std::dynamic_pointer_cast<ImageRGBA>(currentImage)) {
      std::vector<ColorDepthImagePair> frames(1);
      frames[0].image = *rgba;
      writer->writeFrames(frames);
    }
  }
  // Checked on every frame, because setIntrinsic may bring in uncalibrated values at any time;
  // those are replaced by a guess for the current image size.
  if (!intrinsic->getIntrinsicData().getCalibrated()) {
    const Resolution resolution(currentImage ? currentImage->getWidth() : 0,
                                currentImage ? currentImage->getHeight() : 0);
    intrinsic->getIntrinsicData() = IntrinsicData::makeGuessed(resolution);
  }
  // The board pose and the calibration's start use the display intrinsics.
  // A source without a calibration (an injected camera nobody calibrated
  // yet) delivers them uncalibrated: they are guessed from the display
  // image by the same rule, which counts as calibrated. Without a display
  // image there is nothing to guess from, and nothing to detect in either.
  if (!intrinsicDisplay->getIntrinsicData().getCalibrated() && displayImage && displayImage->getWidth() > 0 &&
      displayImage->getHeight() > 0) {
    const Resolution resolution(displayImage->getWidth(), displayImage->getHeight());
    intrinsicDisplay->getIntrinsicData() = IntrinsicData::makeGuessed(resolution);
  }
  // The scope rests during a calibration, since its actions would file frames in the history the
  // job is working on. A failed calibration still returns true here and shows up in the result
  // object.
  if (!calibrating) return scope.apply();
  takeOutcome();
  return true;
}

// Ends a calibration in one of three ways: a stored start failure, a finished result, or an
// exception from the process. With no outcome yet it returns and leaves calibrating set, so the
// next frame asks again.
void CameraCalibration_v1::takeOutcome() {
  std::optional<std::string> failure = startFailure;
  startFailure.reset();
  if (!failure) {
    try {
      std::optional<CalibrationProcess::CalibrationResult> outcome = process->getCalibrationResult();
      if (!outcome) return;
      result = makeCameraCalibrationResult(outcome->withoutDistortion, outcome->withDistortion, deviceInfo);
      calibrating = false;
      return;
    } catch (const std::exception& error) {
      failure = error.what();
    }
  }
  // The text is passed as an argument, not as the format, so a percent sign in it is printed as it
  // stands.
  KRV_LOG(LOG_WARNING, kSource, "%s\n", failure->c_str());
  // A failure also produces a full result object, with the display intrinsics standing in for both
  // sets, so getResults answers an object and not null.
  IntrinsicData copy = intrinsicDisplay->getIntrinsicData();
  copy.setCalibrationError(0.0);
  result = makeCameraCalibrationResult(copy, copy, deviceInfo);
  // Cleared after result is stored, so whoever sees the calibration ended also finds its outcome.
  calibrating = false;
}

int32_t CameraCalibration_v1::countFrames() const {
  const std::shared_ptr<SparseFrameHistory> sfh =
      scope.dataSet ? scope.dataSet->get<SparseFrameHistory>("SFH") : nullptr;
  return sfh ? static_cast<int32_t>(sfh->getNbrFrames()) : -1;
}

int32_t CameraCalibration_v1::getNumberOfCollectedFrames() const {
  return calibrating ? framesAtStart : countFrames();
}

void CameraCalibration_v1::optimize() {
  const int32_t frames = countFrames();
  // Thrown before any state changes, so an earlier result and the recognition state survive a
  // refused start.
  if (frames == 0) throw CommandInternalProblem("There are no frames collected, can not calibrate.");
  // Nothing switches recognition back on when the calibration ends; collecting more frames takes a
  // new "run" or a call of enableRecognition.
  enableRecognition(false);
  result = Json::Value();
  // Must be set before calibrating, because getNumberOfCollectedFrames switches to this value as
  // soon as the flag is up.
  framesAtStart = frames;
  calibrating = true;
  if (process) {
    const std::shared_ptr<SparseFrameHistory> sfh = scope.dataSet->get<SparseFrameHistory>("SFH");
    try {
      process->triggerCalibration(intrinsicDisplay->getIntrinsicData(), sfh);
    } catch (const std::exception& error) {
      // Reported by the next frame like a failed background calibration.
      startFailure = error.what();
    }
  }
}

Json::Value CameraCalibration_v1::processJsonCommand(const JsonCommandDescription& command) {
  const std::string& name = command.name;
  // Allowed at any time. During a calibration it answers null, because optimize cleared the former
  // result.
  if (name == "getResults") return result;
  if (name == "write") {
    // Stores the calibration passed with the command, not the member result, so a host can edit
    // the object from getResults before writing it.
    writeCameraCalibrationResult(command.param);
    return Json::Value();
  }
  if (name == "getPoints") {
    if (!corners || corners->size() == 0) return Json::Value();
    Json::Value points(Json::arrayValue);
    for (const HomgPointsCovCorrespondency& corner : *corners) {
      const HomgPoint2d& p = corner.get2DPoint();
      Json::Value xy(Json::arrayValue);
      // Homogeneous coordinates become pixels by dividing by w: (640, 480, 2) gives [320, 240].
      xy.append(p.x() / p.w());
      xy.append(p.y() / p.w());
      points.append(xy);
    }
    return points;
  }
  if (name == "run" || name == "pause") {
    refuseWhileCalibrating(calibrating);
    enableRecognition(name == "run");
    return Json::Value();
  }
  if (name == "reset") {
    refuseWhileCalibrating(calibrating);
    // Runs the template's own reset actions directly on the scope, outside the normal frame
    // processing.
    if (resetPipe) resetPipe->apply(scope);
    if (process) process->stop();
    return Json::Value();
  }
  if (name == "optimize") {
    refuseWhileCalibrating(calibrating);
    optimize();
    return Json::Value();
  }
  if (name == "cancel") {
    if (!calibrating) throw CommandInternalProblem("Only supported during optimization");
    // Only asks the process to stop. The flag stays up until a later apply takes the outcome, so
    // "run" or "optimize" right after a cancel is still refused.
    cancelCalibration();
    return Json::Value();
  }
  return PipelineInterface::processJsonCommand(command);
}

void CameraCalibration_v1::enableRecognition(bool enabled) {
  if (recognition) recognition->setEnabled(enabled);
}

bool CameraCalibration_v1::isRecognitionEnabled() const { return recognition && recognition->isEnabled(); }

void CameraCalibration_v1::cancelCalibration() {
  if (process) process->stop();
}

// The same test that sets "calibrated" in the result object, offered for two sets of intrinsics on
// their own.
bool CameraCalibration_v1::bothPlausible(const IntrinsicData& first, const IntrinsicData& second) {
  return IntrinsicDataHelper::isPlausible(first) && IntrinsicDataHelper::isPlausible(second);
}

bool CameraCalibration_v1::getAttribute(const std::string&, std::string*) const { return false; }
bool CameraCalibration_v1::setAttribute(const std::string&, const std::string&, InitIssueList&) { return false; }
std::shared_ptr<Image> CameraCalibration_v1::getImage() { return displayImage; }

// Reading has a side effect: with recognition off, the shared pose object itself is marked
// invalid, so a pose from the last processed frame is not taken for a current one.
std::shared_ptr<ExtrinsicData> CameraCalibration_v1::getExtrinsicData() {
  if (extrinsic && !isRecognitionEnabled()) extrinsic->setValid(false);
  return extrinsic;
}

std::shared_ptr<IntrinsicDataPerspective> CameraCalibration_v1::getIntrinsicData() {
  // Before a load the member is returned, which is then null.
  if (!scope.dataSet) return intrinsic;
  return entry<IntrinsicDataPerspective>(*scope.dataSet, "IntrinsicData");
}

Json::Value CameraCalibration_v1::getTrackingStateJsonInternal() {
  Json::Value object;
  object["name"] = "TrackedObject";
  object["_NumberOfPatternRecognitions"] = getNumberOfCollectedFrames();
  // The pose's own flag can still be set from the last frame after a pause, until getExtrinsicData
  // clears it, so recognition is tested here as well.
  object["state"] = extrinsic && extrinsic->isValid() && isRecognitionEnabled() ? "tracked" : "lost";
  Json::Value state;
  state["objects"].append(object);
  return state;
}

}  // namespace KRV
