/*
 * Runs a marker tracking pipeline that is built from a template and can be switched between
 * tracking only and tracking with reconstruction. Loading expands the template with variables made
 * from the configuration, initialises it and keeps shared pointers to the data-set entries and
 * action pipes that the node needs. Input setters copy new data into those entries, each apply
 * call runs the scope on them, and the getters hand the same objects out. Commands switch pipes or
 * read and edit the marker world, so "reset" and "getResults" need a successful load first.
 */
#include "Trackers/KRVMultiMarkerSLAM_v1.h"

#include <iostream>

#include "Actions/KRVActionPipe.h"
#include "ApplicationFramework/KRVAbstractApplication.h"
#include "ApplicationFramework/KRVFrameSequenceWriter.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVColorDepthImagePair.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageFunctions.h"
#include "DataBases/KRVJsonUtils.h"
#include "Marker/KRVEntriesOfType.h"
#include "Marker/KRVMarker.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "Trackers/KRVMultiMarkerSLAMConfig.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"
#include "TrackingFramework/Base/KRVWorld.h"

namespace KRV {

namespace {

constexpr const char *kSource =
    "Source/Pipelines/Trackers/KRVMultiMarkerSLAM_v1";

// Ignores a null pipe, so a mode command that arrives before the pipes have been looked up does
// nothing here instead of dereferencing null.
void enable(const std::shared_ptr<ActionPipe> &pipe, bool enabled) {
  if (pipe)
    pipe->setEnabled(enabled);
}

// Gives null when the scope has no root pipe, when nothing is found under the name, and when the
// action found is not an ActionPipe. The caller need not tell these cases apart: load refuses the
// template for each of them.
std::shared_ptr<ActionPipe> findPipe(const ActionScope &scope,
                                     const char *name) {
  return scope.actionPipe ? std::dynamic_pointer_cast<ActionPipe>(
                                scope.actionPipe->find(name))
                          : nullptr;
}

Json::Value message(const char *text) {
  Json::Value answer(Json::objectValue);
  answer["message"] = text;
  return answer;
}

} // namespace

MultiMarkerSLAM_v1::MultiMarkerSLAM_v1() : recording_(recordingDefaults()) {
  using Self = MultiMarkerSLAM_v1;
  // The inputs are registered before load has filled the scope, so both setters must cope with
  // missing entries; they drop data that arrives too early.
  addSetter(Pipeline::AutoConnect::Keys::image,
            makeSetter<Self, Image>(this, &Self::setImageInput));
  addSetter(Pipeline::AutoConnect::Keys::intrinsic,
            makeSetter<Self, IntrinsicDataPerspective>(
                this, &Self::setIntrinsicInput));
}

// The order is the reverse of the member declarations, with the writer first and the scope last.
// The node thus lets go of its own references to entries and pipes before it releases the scope
// they came from. A new member should keep to this order.
MultiMarkerSLAM_v1::~MultiMarkerSLAM_v1() {
  writer_.reset();
  alignedWorld_.reset();
  world_.reset();
  resetPipe_.reset();
  alignmentPipe_.reset();
  reconstructionPipe_.reset();
  markerTrackPipe_.reset();
  imageSourcePipe_.reset();
  intrinsics_.reset();
  visualizationPose_.reset();
  image_.reset();
  scope_.reset();
}

ImageRecorderSettings MultiMarkerSLAM_v1::recordingDefaults() {
  return ImageRecorderSettings();
}

std::string MultiMarkerSLAM_v1::templateURI() { return getTemplateURI(); }

InitIssueList MultiMarkerSLAM_v1::load(const Json::Value &configuration) {
  const Json::Value parameters =
      Parameter::getOrThrow<Json::Value>(configuration, "parameters");
  // The current level is handed in as the fallback, whereas the recording settings on the next
  // line start again from recordingDefaults() with each load.
  debugLevel_ = JsonUtils::getConvertedInRange(parameters, "debugLevel",
                                               debugLevel_, 0, 2);
  recording_ = ImageRecorderSettings::fromJson(parameters, recordingDefaults());
  // A configuration that does not start a recording keeps a running one.
  if (recording_.recordOnStartup)
    writer_ = ImageRecorderSettings::createFrameSequenceWriter(recording_);

  // Must run before the template is expanded, as it supplies the variables. It also sets
  // trackingOnly_, which decides further down whether the reconstruction pipe starts enabled.
  const cpptempl::data_map data =
      MultiMarkerSLAMConfig::fillTemplateData(configuration, trackingOnly_);
  scope_ = AbstractApplication::the()->parseKwtAndLoad(templateURI(), data);
  // The template's actions read the camera's intrinsics under "IntrinsicData",
  // which its data set does not declare: the node provides the entry, which
  // its "intrinsic" input fills.
  if (scope_.dataSet && !scope_.dataSet->get("IntrinsicData"))
    scope_.dataSet->set("IntrinsicData",
                        std::make_shared<IntrinsicDataPerspective>());
  // The intrinsics entry added above must be in the data set before this call if an action looks
  // it up while initialising.
  if (!scope_.init())
    throw LoadingException("Couldn't init the action scope. ");

  DataSet *data_set = scope_.dataSet.get();
  image_ = data_set ? data_set->get<Image>("CurrentImageRGBA") : nullptr;
  visualizationPose_ =
      data_set ? data_set->get<ExtrinsicData>("VisualizationExtrinsicData")
               : nullptr;
  intrinsics_ = data_set
                    ? data_set->get<IntrinsicDataPerspective>("IntrinsicData")
                    : nullptr;
  world_ = data_set ? data_set->get<World>("World") : nullptr;
  alignedWorld_ = data_set ? data_set->get<World>("World_Aligned") : nullptr;
  // Refusing an incomplete data set here means that after a successful load the image, pose and
  // intrinsics getters return non-null pointers.
  if (!image_ || !visualizationPose_ || !intrinsics_ || !world_ ||
      !alignedWorld_)
    throw InternalError("expected dataset structure mismatch in kwt file!");

  imageSourcePipe_ = findPipe(scope_, "ImageSourceAP");
  markerTrackPipe_ = findPipe(scope_, "MarkerTrackAP");
  reconstructionPipe_ = findPipe(scope_, "MarkerReconAP");
  alignmentPipe_ = findPipe(scope_, "AlignmentAP");
  resetPipe_ = findPipe(scope_, "ResetAP");
  if (!imageSourcePipe_ || !markerTrackPipe_ || !reconstructionPipe_ ||
      !alignmentPipe_ || !resetPipe_)
    throw InternalError("expected AP structure mismatch in kwt file!");

  imageSourcePipe_->setEnabled(true);
  markerTrackPipe_->setEnabled(true);
  KRV_LOG(LOG_WARNING, kSource, "%s",
          trackingOnly_ ? "tracking only!\n" : "with reconstruction!\n");
  reconstructionPipe_->setEnabled(!trackingOnly_);
  // The node itself never enables the alignment or the reset pipe: setMode switches both off
  // again, and reset() calls the reset pipe directly.
  alignmentPipe_->setEnabled(false);
  resetPipe_->setEnabled(false);
  return InitIssueList();
}

bool MultiMarkerSLAM_v1::apply() {
  // Recording needs the highest debug level as well as a writer, so a configured recording at
  // level 0 or 1 writes nothing. The frame is taken before the scope runs, and its pixels are
  // copied because the next input image overwrites image_ in place.
  if (debugLevel_ >= 2 && writer_ && image_) {
    ColorDepthImagePair frame;
    ImageFunctions::copyImage(*image_, frame.image);
    writer_->writeFrames({frame});
  }
  return scope_.apply();
}

// Copies the pixels instead of taking over the pointer. The comparisons with the incoming image
// skip the copy when a caller passes in one of the node's own entries, which would otherwise be
// copied onto itself.
void MultiMarkerSLAM_v1::setImageInput(std::shared_ptr<Image> image) {
  if (!image || !scope_.dataSet)
    return;
  // Both entries keep their objects, which the node and the actions hold.
  if (auto rgba = std::dynamic_pointer_cast<ImageRGBA>(image_);
      rgba && rgba != image)
    ImageFunctions::copyImage(*image, *rgba);
  std::shared_ptr<ImageRGB> rgb =
      scope_.dataSet->getOrCreate<ImageRGB>("CurrentImageRGB");
  if (rgb != image)
    ImageFunctions::copyImage(*image, *rgb);
}

void MultiMarkerSLAM_v1::setIntrinsicInput(
    std::shared_ptr<IntrinsicDataPerspective> intrinsic) {
  // Assigns the value, not the pointer: actions holding the data-set entry see the new intrinsics,
  // while replacing the pointer would leave them with the old object.
  if (intrinsic && intrinsics_ && intrinsic != intrinsics_)
    *intrinsics_ = *intrinsic;
}

// The two modes differ only in the reconstruction pipe. The other four are set as well, so that
// each mode command leaves the same pipe states that load sets up, whatever they were before.
void MultiMarkerSLAM_v1::setMode(bool reconstruct) {
  enable(imageSourcePipe_, true);
  enable(markerTrackPipe_, true);
  enable(reconstructionPipe_, reconstruct);
  enable(alignmentPipe_, false);
  enable(resetPipe_, false);
}

// Turns a missing world into a command error instead of a null dereference. The reference is valid
// only as long as the node or the data set holds the world.
World &MultiMarkerSLAM_v1::requireWorld() const {
  if (!world_)
    throw CommandInternalProblem(
        "MultiMarkerSLAM_v1: the data set holds no marker world");
  return *world_;
}

Json::Value
MultiMarkerSLAM_v1::processJsonCommand(const JsonCommandDescription &command) {
  if (command.name == "track") {
    setMode(false);
    // Looks both worlds up again, so that later commands work on the current entries should these
    // have been replaced. Without a data set both become null, and "reset" and "getResults" are
    // then refused by requireWorld.
    world_ = scope_.dataSet ? scope_.dataSet->get<World>("World") : nullptr;
    alignedWorld_ =
        scope_.dataSet ? scope_.dataSet->get<World>("World_Aligned") : nullptr;
    return message("tracking only ...");
  }
  if (command.name == "reconstruct") {
    setMode(true);
    return message("tracking with reconstruction ...");
  }
  if (command.name == "reset")
    return reset();
  if (command.name == "getResults")
    return getResults();
  return PipelineInterface::processJsonCommand(command);
}

// Ends in reconstruction mode even if the node was only tracking before. The pipes are switched
// before the world is checked, so a reset refused for lack of a world or of markers has already
// changed them.
Json::Value MultiMarkerSLAM_v1::reset() {
  enable(imageSourcePipe_, true);
  enable(markerTrackPipe_, true);
  enable(reconstructionPipe_, true);
  enable(alignmentPipe_, false);
  World &world = requireWorld();
  const std::vector<DataSet::iterator> found = world.collectOfType("Marker");
  if (found.empty())
    throw CommandInternalProblem("No markers found to reset!");
  for (std::size_t i = 0; i < found.size(); ++i) {
    auto marker = std::dynamic_pointer_cast<Marker>(found[i]->second);
    // Markers used for initialisation keep their state. Of the others, those that are not fixed go
    // back to LOCAL.
    if (!marker || marker->getUseForInit())
      continue;
    KRV_LOG(LOG_DEBUG, kSource, "Resetting marker #%d\n", static_cast<int>(i));
    if (!marker->isFixed())
      marker->setAlignmentState(Marker::LOCAL);
  }
  // Takes all markers out of the aligned world's tracked object, including those used for
  // initialisation. The loop erases from `object` as it runs, so it relies on entriesOfType
  // returning a collection of its own and not a view of the object's storage.
  if (alignedWorld_) {
    if (auto object = alignedWorld_->get<TrackedObject>("TrackedObject"))
      for (const auto &[key, marker] : entriesOfType<Marker>(*object))
        object->erase(key);
  }
  // Runs once and directly, after the marker states and the aligned world have been cleared, so
  // the pipe works on the reset data. Disabling it afterwards keeps it out of the following
  // frames.
  if (resetPipe_) {
    (void)resetPipe_->apply(scope_);
    resetPipe_->setEnabled(false);
  }
  return message("reconstruction resetted ...");
}

Json::Value MultiMarkerSLAM_v1::getResults() {
  World &world = requireWorld();
  Json::Value markers;
  const std::vector<DataSet::iterator> found = world.collectOfType("Marker");
  // The index counts the entries found, not the ones written: if an entry fails the cast and is
  // skipped, the later positions in "markers" are lower than the printed numbers.
  for (std::size_t i = 0; i < found.size(); ++i) {
    auto marker = std::dynamic_pointer_cast<Marker>(found[i]->second);
    if (!marker)
      continue;
    std::cout << "Marker #" << i << std::endl;
    markers.append(MultiMarkerSLAMConfig::markerToJson(*marker));
  }
  Json::Value answer(Json::objectValue);
  answer["markers"] = markers;
  return answer;
}

// No attribute is supported: reading leaves `value` untouched, writing adds no issue to the list,
// and both report failure through the return value alone.
bool MultiMarkerSLAM_v1::getAttribute(const std::string &,
                                      std::string *) const {
  std::cout << "MultiMarkerSLAM_v1::getAttribute()!" << std::endl;
  return false;
}

bool MultiMarkerSLAM_v1::setAttribute(const std::string &, const std::string &,
                                      InitIssueList &) {
  std::cout << "MultiMarkerSLAM_v1::setAttribute()!" << std::endl;
  return false;
}

// Returns the live data-set entry, not a copy. The next input image overwrites its pixels, so a
// caller that wants to keep a frame must copy it.
std::shared_ptr<Image> MultiMarkerSLAM_v1::getImage() { return image_; }
std::shared_ptr<ExtrinsicData> MultiMarkerSLAM_v1::getExtrinsicData() {
  return visualizationPose_;
}
std::shared_ptr<IntrinsicDataPerspective>
MultiMarkerSLAM_v1::getIntrinsicData() {
  return intrinsics_;
}
// Answers with an empty object, not null, so a reader can look up members without testing the type
// first.
Json::Value MultiMarkerSLAM_v1::getTrackingStateJsonInternal() {
  return Json::Value(Json::objectValue);
}

} // namespace KRV
