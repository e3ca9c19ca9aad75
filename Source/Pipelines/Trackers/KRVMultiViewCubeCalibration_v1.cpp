/*
 * Drives a multi-camera calibration that lives in an action template: load() expands the template
 * for the configured number of cameras, keeps handles to four of its pipes and registers the ports
 * of each camera. Image and intrinsic setters write into the scope's data set under indexed keys,
 * apply() runs the scope on those entries, and the result methods read back what is stored under
 * other indexed keys. The data set is thus the state shared by setters, actions and answers.
 * Commands decide which pipes take part in a frame; calibrating and resetting run their pipe once,
 * directly from the command. load() has to come first, since without a data set the setters drop
 * their input.
 */
#include "Trackers/KRVMultiViewCubeCalibration_v1.h"

#include <cstdio>

#include "Actions/KRVActionPipe.h"
#include "ApplicationFramework/KRVAbstractApplication.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "ChArUco/KRVCharucoCube.h"
#include "ChArUco/KRVCubeSpecification.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/Camera/KRVXMLSerialization.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageFunctions.h"
#include "DataBases/KRVJsonUtils.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "Pipelines/KRVMultiViewFrame.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "Trackers/KRVModelToSceneEstimate.h"

namespace KRV {

namespace {

constexpr const char* kSource = "Source/Pipelines/Trackers/KRVMultiViewCubeCalibration_v1";
// Inclusive upper bound: 256 cameras load, 257 are refused.
constexpr int kMaxCameras = 256;

// Seventeen significant digits let a double survive the trip through text: 0.8 becomes
// "0.80000000000000004", which reads back as the same value. The longest such text has 24
// characters, so 32 bytes also hold the terminator.
std::string doubleText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Null when the scope has no action pipe, when the name is not found, or when the action found is
// not itself an ActionPipe. load() turns such a null into an InternalError.
std::shared_ptr<ActionPipe> findPipe(const ActionScope& scope, const char* name) {
  return scope.actionPipe ? std::dynamic_pointer_cast<ActionPipe>(scope.actionPipe->find(name)) : nullptr;
}

// Tolerates null because the handles are empty until load() has filled them, and commands may
// arrive earlier.
void enable(const std::shared_ptr<ActionPipe>& pipe, bool enabled) {
  if (pipe) pipe->setEnabled(enabled);
}

Json::Value message(const char* text) {
  Json::Value answer(Json::objectValue);
  answer["message"] = text;
  return answer;
}

/// The template variables of the node parameters; every value as text.
cpptempl::data_map templateData(const Json::Value& parameters) {
  // Each helper reads one node parameter, falls back to a default and stores the text under the
  // template's variable name. With no parameters given, OUTLIER_THRES is "1.5" and
  // KEEP_IMAGES_IN_MEMORY is "0".
  cpptempl::data_map data;
  auto integer = [&](const char* key, const char* variable, int fallback) {
    data[variable] = std::to_string(Parameter::getOrDefault<int>(parameters, key, fallback));
  };
  auto real = [&](const char* key, const char* variable, double fallback) {
    data[variable] = doubleText(Parameter::getOrDefault<double>(parameters, key, fallback));
  };
  auto flag = [&](const char* key, const char* variable) {
    data[variable] = std::string(Parameter::getOrDefault<bool>(parameters, key, false) ? "1" : "0");
  };
  integer("minNbChessboardCorners", "MIN_NB_CHESSBOARD_CRNS", 6);
  integer("minimumRefinementWindowSize", "MIN_REF_WINSIZE", 5);
  real("refinementWindowSafetyFactor", "REF_WIN_SAFETY_FACTOR", 0.8);
  real("outlierThreshold", "OUTLIER_THRES", 1.5);
  real("outlierFrameThreshold", "OUTLIERFRAME_THRES", 2.0);
  flag("withOutlierFrameRemoval", "OUTLIERFRAME_REMOVAL");
  flag("keepImagesInMemory", "KEEP_IMAGES_IN_MEMORY");
  flag("writeJSONResultToDisk", "WRITE_JSON_TO_DISK");
  return data;
}

/// The invalid identity: the pose of a camera that has not seen the cube.
EuclideanTransform invalidIdentity() {
  EuclideanTransform pose;
  pose.setValid(false);
  return pose;
}

}  // namespace

// Registers just the port that does not depend on the number of cameras; the indexed ports follow
// in load(), once the count is known.
MultiViewCubeCalibration_v1::MultiViewCubeCalibration_v1()
    : imageKeyPrefix_("CurrentImageRGB"), intrinsicsKeyPrefix_("IntrinsicData") {
  using Self = MultiViewCubeCalibration_v1;
  addSetter(Pipeline::AutoConnect::Keys::multiViewFrame,
            makeSetter<Self, Pipeline::MultiViewFrame>(this, &Self::setMultiViewFrame));
}

MultiViewCubeCalibration_v1::~MultiViewCubeCalibration_v1() {
  // The pipe handles are released before the scope in which they were looked up.
  visualOutputPipe_.reset();
  resetPipe_.reset();
  calibrationPipe_.reset();
  collectPipe_.reset();
  scope_.reset();
}

std::string MultiViewCubeCalibration_v1::templateURI() { return getTemplateURI(); }

// Checks the camera count before changing any member, so a count outside 1 to 256 throws and
// leaves an earlier load in place. After that the order matters: old ports go, the new scope is
// loaded, its data set is filled, the scope is initialised, and then the pipes are looked up and
// the new ports added.
InitIssueList MultiViewCubeCalibration_v1::load(const Json::Value& configuration) {
  const Json::Value parameters = Parameter::getOrThrow<Json::Value>(configuration, "parameters");
  cpptempl::data_map data = templateData(parameters);
  const int count = Parameter::getOrDefault<int>(parameters, "numberOfCameras", 0);
  if (count < 1)
    throw LoadingException("Number of cameras is too low or not set in parameters.numberOfCameras");
  // Every camera expands its own pipes, so the count is bounded before the template grows with it.
  if (count > kMaxCameras)
    throw LoadingException("Number of cameras is too high in parameters.numberOfCameras (at most " +
                           std::to_string(kMaxCameras) + ")");
  data["MULTIVIEW_CAM_COUNT"] = std::to_string(count);
  // Builds one nested map per camera for the template to loop over; a count of 2 gives two maps
  // with CAMERA_IDX "0" and "1".
  for (int i = 0; i < count; ++i) {
    cpptempl::data_map camera;
    camera["CAMERA_IDX"] = std::to_string(i);
    data["MULTIVIEW_CAM_LIST"].push_back(cpptempl::data_ptr(std::move(camera)));
  }

  // Ports of an earlier load go with its camera count.
  if (cameraCount_ > 0) {
    // Has to run while cameraCount_ still holds the old count. Going from 4 cameras to 2 with the
    // new count would leave the ports of cameras 2 and 3 registered.
    removeIndexedGetters("image", 0, std::size_t(cameraCount_));
    removeIndexedSetters("image_rgb", 0, std::size_t(cameraCount_));
    removeIndexedSetters("intrinsic", 0, std::size_t(cameraCount_));
  }
  cameraCount_ = count;
  scope_ = AbstractApplication::the()->parseKwtAndLoad(templateURI(), data);
  std::shared_ptr<CharucoCube> cube = loadCubeSpecification(parameters);
  // The cube, and below it any stored histories, enter the data set before scope_.init(), so they
  // are already present when the scope is initialised.
  if (scope_.dataSet) scope_.dataSet->set("World.CharucoCube", cube);

  // Optional: a path here loads previously saved frame histories into the entry that
  // getFrameHistories() reads, so calibration can start from recorded observations. An empty path
  // leaves the entry as the template set it up.
  const std::string historiesPath = Parameter::getOrDefault<std::string>(parameters, "SFHDatasetPath", "");
  if (!historiesPath.empty()) {
    std::shared_ptr<DataSet> histories = XMLSerialization::Legacy::read<DataSet>(FileSystemUtils::readFile(historiesPath));
    if (scope_.dataSet) scope_.dataSet->set("DS_FrameHistories", histories);
  }
  if (!scope_.init()) throw LoadingException("Couldn't init the action scope. ");

  collectPipe_ = findPipe(scope_, "CollectCalibData_AP");
  calibrationPipe_ = findPipe(scope_, "Calibration_AP");
  resetPipe_ = findPipe(scope_, "Resest_AP");
  visualOutputPipe_ = findPipe(scope_, "VisualOutput_AP");
  // The commands depend on all four pipes, so a template lacking one is refused here instead of at
  // the first command.
  if (!collectPipe_ || !calibrationPipe_ || !resetPipe_ || !visualOutputPipe_)
    throw InternalError("Expected AP structure mismatch in kwt file!");
  // A loaded node starts with the four pipes off; "run" is the command that enables collecting and
  // drawing.
  visualOutputPipe_->setEnabled(false);
  collectPipe_->setEnabled(false);
  calibrationPipe_->setEnabled(false);
  resetPipe_->setEnabled(false);

  using Self = MultiViewCubeCalibration_v1;
  const std::size_t end = std::size_t(cameraCount_);
  // The ports cover the indices 0 to cameraCount_ - 1, the same range that the next load()
  // removes.
  addIndexedGetters("image", makeIndexedGetter<Self, Image>(this, &Self::getImage), 0, end);
  addIndexedSetters("image_rgb", makeIndexedSetter<Self, ImageRGB>(this, &Self::setImageRGB), 0, end);
  addIndexedSetters("intrinsic", makeIndexedSetter<Self, IntrinsicDataPerspective>(this, &Self::setIntrinsic), 0,
                    end);
  return InitIssueList();
}

bool MultiViewCubeCalibration_v1::apply() { return scope_.apply(); }

// A view's position in the frame is its camera index, so the order of the views must match the
// camera numbering used by the template and must stay the same from frame to frame.
void MultiViewCubeCalibration_v1::setMultiViewFrame(std::shared_ptr<Pipeline::MultiViewFrame> frame) {
  for (std::size_t i = 0; i < frame->views.size(); ++i) {
    const Pipeline::MultiViewFrame::View& view = frame->views[i];
    // A view without an image leaves the camera's entries as they are.
    if (!view.image) continue;
    std::shared_ptr<ImageRGB> rgb = std::dynamic_pointer_cast<ImageRGB>(view.image);
    // Images of another type are copied into a new ImageRGB, because the data set entry is typed.
    // An image that already is an ImageRGB is stored as the same object, without a copy.
    if (!rgb) {
      rgb = std::make_shared<ImageRGB>();
      ImageFunctions::copyImage(*view.image, *rgb);
    }
    setImageRGB(i, rgb);
    setIntrinsic(i, std::make_shared<IntrinsicDataPerspective>(view.intrinsic));
  }
}

// The key is prefix plus index, so camera 2 is stored as "CurrentImageRGB2". Before load() there
// is no data set and the image is dropped.
void MultiViewCubeCalibration_v1::setImageRGB(std::size_t camera, std::shared_ptr<ImageRGB> image) {
  if (scope_.dataSet) scope_.dataSet->set(imageKeyPrefix_ + std::to_string(camera), std::move(image));
}

void MultiViewCubeCalibration_v1::setIntrinsic(std::size_t camera, std::shared_ptr<IntrinsicDataPerspective> intrinsics) {
  if (scope_.dataSet) scope_.dataSet->set(intrinsicsKeyPrefix_ + std::to_string(camera), std::move(intrinsics));
}

// Reads the key that setImageRGB() writes, so the output shows the input image together with
// whatever the visual output pipe has drawn into it.
std::shared_ptr<Image> MultiViewCubeCalibration_v1::getImage(std::size_t camera) {
  return scope_.dataSet ? scope_.dataSet->get<Image>(imageKeyPrefix_ + std::to_string(camera)) : nullptr;
}

// Adds exactly one element per camera or throws, so position i belongs to camera i; results()
// relies on this to pair the list with the relative poses. Without a data set the list is empty.
std::vector<IntrinsicData> MultiViewCubeCalibration_v1::getIntrinsics() const {
  std::vector<IntrinsicData> list;
  if (!scope_.dataSet) return list;
  DataSet& data = *scope_.dataSet;
  for (int i = 0; i < cameraCount_; ++i) {
    const std::string index = std::to_string(i);
    std::shared_ptr<IntrinsicDataPerspective> found = data.get<IntrinsicDataPerspective>("IntrinsicDataDist" + index);
    if (!found) found = data.getOrThrow<IntrinsicDataPerspective>(intrinsicsKeyPrefix_ + index);
    list.push_back(found->getIntrinsicData());
  }
  return list;
}

// Keeps the same one-element-per-camera rule as getIntrinsics(): a missing pose throws and is not
// skipped, as skipping would shift the later cameras.
std::vector<EuclideanTransform> MultiViewCubeCalibration_v1::getRelativeExtrinsics() const {
  std::vector<EuclideanTransform> list;
  if (!scope_.dataSet) return list;
  for (int i = 0; i < cameraCount_; ++i)
    list.push_back(scope_.dataSet->getOrThrow<ExtrinsicData>("RelativeExtrinsic" + std::to_string(i))->getTransform());
  return list;
}

std::vector<std::shared_ptr<SparseFrameHistory>> MultiViewCubeCalibration_v1::getFrameHistories() const {
  std::vector<std::shared_ptr<SparseFrameHistory>> list;
  std::shared_ptr<DataSet> histories = scope_.dataSet ? scope_.dataSet->get<DataSet>("DS_FrameHistories") : nullptr;
  if (!histories) return list;
  // Missing histories are skipped, so a position in the list need not be the camera index: if just
  // "FrameHistory1" exists, element 0 belongs to camera 1.
  for (int i = 0; i < cameraCount_; ++i)
    if (auto history = histories->get<SparseFrameHistory>("FrameHistory" + std::to_string(i)))
      list.push_back(std::move(history));
  return list;
}

int32_t MultiViewCubeCalibration_v1::getCurrentFrameID() const {
  const std::vector<std::shared_ptr<SparseFrameHistory>> histories = getFrameHistories();
  return histories.empty() ? -1 : histories.front()->getCurrentFrameID(0);
}

// Reads "Extrinsics<i>", the cube's pose in each camera, not the "RelativeExtrinsic<i>" entries
// that results() uses. A camera without an entry still gets an element, marked invalid, so that
// the array index remains the camera index.
Json::Value MultiViewCubeCalibration_v1::extrinsicsJson() const {
  Json::Value list(Json::arrayValue);
  for (int i = 0; i < cameraCount_; ++i) {
    std::shared_ptr<ExtrinsicData> pose =
        scope_.dataSet ? scope_.dataSet->get<ExtrinsicData>("Extrinsics" + std::to_string(i)) : nullptr;
    list.append(JsonUtils::poseWithValidityToJson(pose ? pose->getTransform() : invalidIdentity()));
  }
  return list;
}

// Merges each camera's intrinsics and relative pose into one "calibration" object. As both getters
// throw on a missing entry, asking before those entries exist ends in an exception, not in a
// partial list.
Json::Value MultiViewCubeCalibration_v1::results() {
  const std::vector<IntrinsicData> intrinsics = getIntrinsics();
  const std::vector<EuclideanTransform> relative = getRelativeExtrinsics();
  Json::Value list(Json::arrayValue);
  for (std::size_t i = 0; i < relative.size() && i < intrinsics.size(); ++i) {
    if (!relative[i].isValid() || !intrinsics[i].getCalibrated()) {
      // A null holds the place of a camera without a valid pose or calibrated intrinsics. With
      // three cameras and camera 1 uncalibrated the answer is [entry, null, entry].
      list.append(Json::Value());
      continue;
    }
    Json::Value calibration = JsonUtils::intrinsicsToJson(intrinsics[i]);
    const Json::Value pose = JsonUtils::poseToJson(relative[i]);
    calibration["r"] = pose["r"];
    calibration["t"] = pose["t"];
    Json::Value entry(Json::objectValue);
    entry["calibration"] = calibration;
    list.append(entry);
  }
  return list;
}

Json::Value MultiViewCubeCalibration_v1::optimizationState() {
  // Stays -2 when neither step is enabled or no error text can be read, which tells callers that
  // there is no error value to show.
  double pixelError = -2.0;
  // The order sets the priority: the later step overwrites the earlier one. If both are enabled
  // with errors 1.2 and 0.8, the answer is 0.8; if the second text is unreadable, 1.2 remains and
  // the problem is logged.
  for (const char* name : {"SFHStereoCalibrationRobustified", "SFHStereoCalibrationLS"}) {
    const std::shared_ptr<Action> step = calibrationPipe_ ? calibrationPipe_->find(name) : nullptr;
    if (!step || !step->isEnabled()) continue;
    const std::string text = step->getAttributes().getAttributeS("FinalError");
    try {
      pixelError = std::stod(text);
    } catch (const std::exception&) {
      KRV_LOG(LOG_ERROR, kSource, "The attribute \"FinalError\" of %s cannot be read as a number: \"%s\"\n", name,
              text.c_str());
    }
  }
  Json::Value state(Json::objectValue);
  state["pixelError"] = pixelError;
  state["data"] = results();
  return state;
}

// Commands that switch pipes set the flags explicitly, so their effect does not depend on the
// command before. Names not handled here go on to PipelineInterface.
Json::Value MultiViewCubeCalibration_v1::processJsonCommand(const JsonCommandDescription& command) {
  const std::string& name = command.name;
  // Leaves the visual output pipe as it was, so drawing can go on while collecting stands still;
  // "preview" switches that off too.
  if (name == "pause") {
    enable(collectPipe_, false);
    enable(calibrationPipe_, false);
    enable(resetPipe_, false);
    return message("Pausing ...");
  }
  if (name == "preview") {
    enable(collectPipe_, false);
    enable(calibrationPipe_, false);
    enable(resetPipe_, false);
    enable(visualOutputPipe_, false);
    return message("Previewing image sequence (no data cube recognition).");
  }
  if (name == "run") {
    enable(collectPipe_, true);
    enable(calibrationPipe_, false);
    enable(resetPipe_, false);
    enable(visualOutputPipe_, true);
    return message("Cube recognition and Data collection.");
  }
  if (name == "optimize") {
    enable(collectPipe_, false);
    enable(calibrationPipe_, false);
    enable(resetPipe_, false);
    // Runs the calibration once, directly, while its flag stays off, so that the following frames
    // do not calibrate again. A failure throws before any state is read, so the answer below
    // always follows a successful run.
    if (!calibrationPipe_ || !calibrationPipe_->apply(scope_)) throw CommandInternalProblem("Calibration failed");
    Json::Value state = optimizationState();
    state["message"] = "Calibration succeeded.";
    return state;
  }
  if (name == "getCurrentOptimizationState") return optimizationState();
  if (name == "getResults") return results();
  // Collecting is switched off before the reset pipe runs, and it stays off afterwards: a new
  // series begins with "run".
  if (name == "reset") {
    enable(collectPipe_, false);
    enable(calibrationPipe_, false);
    enable(resetPipe_, false);
    enable(visualOutputPipe_, false);
    if (resetPipe_) (void)resetPipe_->apply(scope_);
    return message("resetting done.");
  }
  if (name == "getCurrentFrameID") {
    Json::Value answer(Json::objectValue);
    answer["frameID"] = getCurrentFrameID();
    return answer;
  }
  if (name == "getModelToSceneTransforms") {
    // The frame ids are mandatory; the estimate is then made from this node's own data, which is
    // why the node passes itself.
    const std::vector<int> frameIds = Parameter::getArrayOrThrow<int>(command.param, "frameIds");
    const ExtrinsicData estimate = estimateModelToSceneTransform(*this, frameIds);
    Json::Value answer(Json::objectValue);
    answer["extrinsic"] = JsonUtils::poseWithValidityToJson(estimate.getTransform());
    return answer;
  }
  if (name == "getExtrinsics") {
    Json::Value answer(Json::objectValue);
    answer["extrinsics"] = extrinsicsJson();
    return answer;
  }
  return PipelineInterface::processJsonCommand(command);
}

// Built from the same helpers as the commands "getCurrentFrameID" and "getExtrinsics", so both
// ways report the same values.
Json::Value MultiViewCubeCalibration_v1::getTrackingStateJsonInternal() {
  Json::Value state(Json::objectValue);
  state["frameID"] = getCurrentFrameID();
  state["modelToCameraTransforms"] = extrinsicsJson();
  return state;
}

// The node offers no attributes of its own; its settings enter through the template variables in
// load().
bool MultiViewCubeCalibration_v1::getAttribute(const std::string&, std::string*) const { return false; }
bool MultiViewCubeCalibration_v1::setAttribute(const std::string&, const std::string&, InitIssueList&) {
  return false;
}
// The accessors without an index have no single camera to answer for, so they return null; images
// are served per camera by getImage(camera).
std::shared_ptr<Image> MultiViewCubeCalibration_v1::getImage() { return nullptr; }
std::shared_ptr<ExtrinsicData> MultiViewCubeCalibration_v1::getExtrinsicData() { return nullptr; }
std::shared_ptr<IntrinsicDataPerspective> MultiViewCubeCalibration_v1::getIntrinsicData() { return nullptr; }

}  // namespace KRV
