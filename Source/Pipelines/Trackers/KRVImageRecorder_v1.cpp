/*
 * Collects camera data in one View per camera and, on each apply while recording, copies it into
 * frames for the writer. The number of views selects the format: exactly one view can carry
 * intrinsics, SLAM pose and depth, while several carry images only. The recording flag and the
 * writer are independent, so stopping pauses the recording and leaves its folder open. A new
 * folder is begun by load, by reset or by a changed URI prefix, all through replaceWriter.
 */
#include "Trackers/KRVImageRecorder_v1.h"

#include "ApplicationFramework/KRVFrameSequenceWriter.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/Camera/KRVSimilarityTransformDatabaseWrapper.h"
#include "DataBases/KRVCalibratedImage.h"
#include "DataBases/KRVColorDepthImagePair.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageFunctions.h"
#include "DataBases/KRVImageZBuffer.h"
#include "DataBases/KRVJsonUtils.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "Pipelines/KRVMultiViewFrame.h"

namespace KRV {

namespace {
constexpr const char* kSource = "Source/Pipelines/Trackers/KRVImageRecorder_v1";

// Base values for both the constructor and load; the caller supplies the startup flag because load
// wants the current state there.
ImageRecorderSettings recorderDefaults(bool recordOnStartup) {
  ImageRecorderSettings defaults;
  defaults.recordOnStartup = recordOnStartup;
  defaults.writeDepthData = false;
  defaults.recordToNewDir = true;
  defaults.recordAdditional = false;
  defaults.extendibleTracking = false;
  defaults.filePrefix = "image_";
  defaults.recordFolder = "local-storage-dir:/Korvelle/records/record";
  defaults.recordImageType = "jpg";
  return defaults;
}
}  // namespace

// Allocates every object up front, so the setters can assign through the pointers of a new view
// without testing them.
ImageRecorder_v1::View::View()
    : image(std::make_shared<ImageRGBA>()),
      intrinsic(std::make_shared<IntrinsicDataPerspective>()),
      depthImage(std::make_shared<ImageZBuffer>()),
      depthIntrinsic(std::make_shared<IntrinsicDataPerspective>()),
      depthExtrinsic(std::make_shared<ExtrinsicData>()) {}

// Recording is on from the start, but no writer exists before load, so apply writes nothing until
// then.
ImageRecorder_v1::ImageRecorder_v1() : settings(recorderDefaults(true)) {
  slamPose.setValid(false);
  using Self = ImageRecorder_v1;
  namespace Keys = Pipeline::AutoConnect::Keys;
  addSetter(Keys::intrinsicDisplay, makeSetter<Self, IntrinsicDataPerspective>(this, &Self::setIntrinsicDisplay));
  addSetter(Keys::imageDisplay, makeSetter<Self, Image>(this, &Self::setImageDisplay));
  addSetter(Keys::extrinsicSlam, makeSetter<Self, ExtrinsicData>(this, &Self::setExtrinsicSlam));
  addSetter(Keys::multiViewFrame, makeSetter<Self, Pipeline::MultiViewFrame>(this, &Self::setMultiViewFrame));
  addSetter(Keys::calibratedDepthImage, makeSetter<Self, CalibratedImage>(this, &Self::setCalibratedDepthImage));
  addGetter("WorldFromTrackedObjectTransform",
            makeGetter<Self, SimilarityTransformDatabaseWrapper>(this, &Self::getWorldFromTrackedObjectTransform));
}

ImageRecorder_v1::~ImageRecorder_v1() {
  writer.reset();
  views.clear();
}


InitIssueList ImageRecorder_v1::load(const Json::Value& configuration) {
  const Json::Value parameters = Parameter::getOrThrow<Json::Value>(configuration, "parameters");
  // The current flag is passed as the default before it is overwritten: after stop, a load without
  // "recordOnStartup" stays stopped, and one with true starts recording again.
  settings = ImageRecorderSettings::fromJson(parameters, recorderDefaults(recording));
  recording = settings.recordOnStartup;
  replaceWriter();
  return InitIssueList();
}

void ImageRecorder_v1::replaceWriter() {
  // The old recording ends (and writes its description) before the next
  // folder is chosen, so that a new numbered folder follows it.
  writer.reset();
  writer = ImageRecorderSettings::createFrameSequenceWriter(settings);
  warnedMissingImage = false;
  warnedMissingDepth = false;
}

bool ImageRecorder_v1::apply() {
  // Being stopped or not yet loaded is a normal state, not a failure, hence true.
  if (!recording || !writer) return true;
  std::vector<ColorDepthImagePair> frames;
  if (views.size() == 1) {
    const View& view = views[0];
    // The view may have been created by an intrinsics or depth setter, with its image still of
    // size zero; nothing is written until a display image arrives.
    if (!view.image || view.image->getWidth() == 0 || view.image->getHeight() == 0) return true;
    ColorDepthImagePair pair;
    // The frame takes the image by value because the writer works in the background, while
    // setImageDisplay writes into the view's image again for the next step.
    pair.image = *view.image;
    pair.intrinsicDisplay = view.intrinsic->getIntrinsicData();
    if (settings.extendibleTracking) pair.extrinsicSlam = slamPose;
    if (settings.writeDepthData) {
      // The pointer is null when the last depth input was not a z-buffer image, and the width is 0
      // when none has arrived. Either way the colour image is still recorded.
      if (view.depthImage && view.depthImage->getWidth() > 0) {
        pair.depthData = ColorDepthImagePair::DepthData{*view.depthImage, view.depthIntrinsic->getIntrinsicData(),
                                                        view.depthExtrinsic->getTransform()};
      } else if (!warnedMissingDepth) {
        warnedMissingDepth = true;
        KRV_LOG(LOG_WARNING, kSource, "No depth image to record; frames are written without depth data.\n");
      }
    }
    frames.push_back(std::move(pair));
    writer->writeFrames(frames);
    return true;
  }
  bool skipped = false;
  for (const View& view : views) {
    // A view without an RGBA image cannot be written; the others keep their
    // camera indices, so the frame set is still written as a whole.
    if (!view.image) {
      skipped = true;
      // An empty entry holds the place: with views 0, 1 and 2 and no image in view 1, three frames
      // are passed on and view 2 stays at index 2.
      frames.emplace_back();
      continue;
    }
    ColorDepthImagePair pair;
    pair.image = *view.image;
    frames.push_back(std::move(pair));
  }
  if (skipped && !warnedMissingImage) {
    warnedMissingImage = true;
    KRV_LOG(LOG_WARNING, kSource, "A camera view without an RGBA image is not recorded.\n");
  }
  writer->writeFrames(frames);
  return true;
}

void ImageRecorder_v1::flush() {
  // Returns at once when no writer exists; otherwise it blocks the caller.
  if (writer) writer->waitUntilWritten();
}

void ImageRecorder_v1::reset() { replaceWriter(); }

Json::Value ImageRecorder_v1::processJsonCommand(const JsonCommandDescription& command) {
  if (command.name == "start") {
    // Start and stop only flip the flag, so a start after a stop continues in the same folder; a
    // new one takes "reset".
    start();
  } else if (command.name == "stop") {
    stop();
  } else if (command.name == "reset") {
    reset();
  } else if (command.name == "flush") {
    flush();
  } else {
    return PipelineInterface::processJsonCommand(command);
  }
  return Json::Value();
}

bool ImageRecorder_v1::getAttribute(const std::string&, std::string*) const { return false; }

bool ImageRecorder_v1::setAttribute(const std::string& name, const std::string& value, InitIssueList&) {
  if (name != "recordURIPrefix") return false;
  auto [folder, prefix] = splitRecordURIPrefix(value);
  // Setting the same value again must not end the running recording and open another folder.
  if (folder == settings.recordFolder && prefix == settings.filePrefix) return true;
  settings.recordFolder = std::move(folder);
  settings.filePrefix = std::move(prefix);
  replaceWriter();
  return true;
}

// Null before the first input, and also when the first view of a multi-view frame held no RGBA
// image.
std::shared_ptr<Image> ImageRecorder_v1::getImage() { return views.empty() ? nullptr : views[0].image; }

std::shared_ptr<ExtrinsicData> ImageRecorder_v1::getExtrinsicData() {
  return std::make_shared<ExtrinsicData>(slamPose);
}

std::shared_ptr<IntrinsicDataPerspective> ImageRecorder_v1::getIntrinsicData() {
  return views.empty() ? nullptr : views[0].intrinsic;
}

std::shared_ptr<SimilarityTransformDatabaseWrapper> ImageRecorder_v1::getWorldFromTrackedObjectTransform() {
  // Nothing is tracked, so each call returns a newly constructed default transform.
  return std::make_shared<SimilarityTransformDatabaseWrapper>();
}

// Also the switch back from several cameras: three views shrink to the first, which keeps its
// data, and an empty list gains one new view. It has to run before views[0] is used.
void ImageRecorder_v1::makeSingleView() { views.resize(1); }

void ImageRecorder_v1::setIntrinsicDisplay(std::shared_ptr<IntrinsicDataPerspective> intrinsic) {
  makeSingleView();
  *views[0].intrinsic = *intrinsic;
}

void ImageRecorder_v1::setImageDisplay(std::shared_ptr<Image> image) {
  makeSingleView();
  // A multi-view frame may have left this pointer null, and the copy needs a target.
  if (!views[0].image) views[0].image = std::make_shared<ImageRGBA>();
  ImageFunctions::copyImage(*image, *views[0].image);
}

void ImageRecorder_v1::setExtrinsicSlam(std::shared_ptr<ExtrinsicData> pose) { slamPose = pose->getTransform(); }

void ImageRecorder_v1::setMultiViewFrame(std::shared_ptr<Pipeline::MultiViewFrame> frame) {
  // Views that already exist keep their other members, such as depth data; only image, intrinsics
  // and pose are replaced below.
  views.resize(frame->views.size());
  for (size_t i = 0; i < frame->views.size(); ++i) {
    const Pipeline::MultiViewFrame::View& input = frame->views[i];
    // The image is shared with the frame, not copied, until apply runs. Any type other than RGBA
    // gives null, which apply treats as a view without an image.
    views[i].image = std::dynamic_pointer_cast<ImageRGBA>(input.image);
    if (!views[i].intrinsic) views[i].intrinsic = std::make_shared<IntrinsicDataPerspective>();
    *views[i].intrinsic = input.intrinsic;
    views[i].pose = input.transform;
  }
}

void ImageRecorder_v1::setCalibratedDepthImage(std::shared_ptr<CalibratedImage> depth) {
  makeSingleView();
  View& view = views[0];
  // An image of another type gives null here, so apply then records without depth.
  view.depthImage = std::dynamic_pointer_cast<ImageZBuffer>(depth->getImage());
  *view.depthIntrinsic = depth->getIntrinsic();
  *view.depthExtrinsic = depth->getImageFromDeviceTransform();
}

Json::Value ImageRecorder_v1::getTrackingStateJsonInternal() {
  Json::Value object(Json::objectValue);
  object["name"] = "TrackedObject";
  object["state"] = recording ? "Recording" : "Stopped";
  // Carries the writer's frame index, or 0 without a writer; replacing the writer therefore also
  // replaces this count.
  object["_NumberOfTemplates"] = Json::Int64(writer ? writer->getFrameIndex() : 0);
  Json::Value state(Json::objectValue);
  state["objects"] = Json::Value(Json::arrayValue);
  state["objects"].append(object);
  return state;
}

}  // namespace KRV
