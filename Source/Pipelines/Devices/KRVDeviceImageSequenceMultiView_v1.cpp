/*
 * Plays several image sequences side by side as one device with outputs numbered by camera. load
 * creates one source for each configured camera and fetches its first frame; each successful apply
 * fetches a frame from every source, advances them all and replaces outputs_. The getters read
 * only outputs_, so reading never moves a sequence. cameras_ and outputs_ use the same index, and
 * the single-camera getters for image and intrinsics serve camera 0.
 */
#include "Devices/KRVDeviceImageSequenceMultiView_v1.h"

#include "Base/KRVException.h"
#include "Base/KRVLog.h"

namespace KRV {

namespace {

constexpr const char* kLogSource = "Source/Pipelines/Devices/KRVDeviceImageSequenceMultiView_v1";

}  // namespace

DeviceImageSequenceMultiView_v1::DeviceImageSequenceMultiView_v1() {
  using Self = DeviceImageSequenceMultiView_v1;
  // Registered once here because its name does not depend on the number of cameras; load manages
  // the numbered getters.
  addGetter(Pipeline::AutoConnect::Keys::multiViewFrame,
            makeGetter<Self, Pipeline::MultiViewFrame>(this, &Self::getMultiViewFrame));
}

DeviceImageSequenceMultiView_v1::~DeviceImageSequenceMultiView_v1() = default;

InitIssueList DeviceImageSequenceMultiView_v1::load(const Json::Value& parameters) {
  using Self = DeviceImageSequenceMultiView_v1;
  InitIssueList issues;
  // Parsing and construction work on local vectors, so an exception there leaves the former
  // cameras and their getters in place.
  std::vector<DeviceConfig::ImageSequenceSourceData> records;
  for (const Json::Value& camera : DeviceConfig::readCameraObjects(parameters))
    records.push_back(DeviceConfig::parseImageSequenceSourceData(camera, issues));
  const DeviceConfig::CommonData common = DeviceConfig::parseCommonData(parameters, issues);
  std::vector<ImageSequenceSource> cameras;
  for (const auto& record : records) cameras.emplace_back(record, common);

  // The former getters are removed by the old count, so this must happen before cameras_ is
  // replaced. Going from four cameras to two would otherwise leave the getters 2 and 3 behind. On
  // the first load the count is 0.
  removeIndexedGetters("image", 0, cameras_.size());
  removeIndexedGetters("image_rgb", 0, cameras_.size());
  removeIndexedGetters("intrinsic", 0, cameras_.size());
  removeIndexedGetters("relativeExtrinsic", 0, cameras_.size());
  cameras_ = std::move(cameras);
  const std::size_t n = cameras_.size();
  addIndexedGetters("image", makeIndexedGetter<Self, ImageRGBA>(this, &Self::getCameraImage), 0, n);
  addIndexedGetters("image_rgb", makeIndexedGetter<Self, ImageRGB>(this, &Self::getCameraImageRGB), 0, n);
  addIndexedGetters("intrinsic", makeIndexedGetter<Self, IntrinsicDataPerspective>(this, &Self::getCameraIntrinsic),
                    0, n);
  addIndexedGetters("relativeExtrinsic",
                    makeIndexedGetter<Self, ExtrinsicData>(this, &Self::getCameraRelativeExtrinsic), 0, n);
  // The first frame of every camera, without advancing: the first apply
  // publishes it again.
  outputs_.clear();
  // Unlike in apply, a failing fetch is not caught here, so an unusable first frame makes load
  // throw.
  for (ImageSequenceSource& camera : cameras_) outputs_.push_back(camera.fetch());
  return issues;
}

bool DeviceImageSequenceMultiView_v1::apply() {
  // The cameras advance in lock step whether their frames could be used or
  // not: a frame set with one frame that fails is skipped with a warning
  // (as the single-camera node does), and only when no set of the first
  // camera's window can be used does the step fail.
  const uint64_t limit = cameras_.empty() ? 1 : cameras_.front().skipLimit();
  // With a limit of 3, two unusable sets are skipped and a failure of the third is thrown to the
  // caller.
  for (uint64_t tried = 1;; ++tried) {
    std::vector<ImageSequenceOutputs> next;
    next.reserve(cameras_.size());
    std::size_t failed = cameras_.size();
    try {
      for (std::size_t i = 0; i < cameras_.size(); ++i) {
        // Remembers whose fetch is running, so that the handler can name that camera in its
        // warning.
        failed = i;
        next.push_back(cameras_[i].fetch());
      }
      // Advancing starts only after every fetch has succeeded, and the new set stays local until
      // then, so outputs_ never mixes frames of two sets and keeps the last good one on failure.
      for (ImageSequenceSource& camera : cameras_) camera.advance();
      outputs_ = std::move(next);
      return true;
    } catch (const IssueException&) {
      // Must stand before the general handler: an issue is passed on at once, without skipping
      // frames or advancing the cameras.
      throw;
    } catch (const std::exception& error) {
      cameras_[failed].warnSkipped(error);
      for (ImageSequenceSource& camera : cameras_) camera.advance();
      if (tried >= limit) throw;
    }
  }
}

bool DeviceImageSequenceMultiView_v1::getAttribute(const std::string& name, std::string* value) const {
  // The first camera answers for all, since setAttribute gives each camera the same value.
  if (!cameras_.empty() && cameras_.front().getAttribute(name, value)) return true;
  return DevicePipelineInterface::getAttribute(name, value);
}

bool DeviceImageSequenceMultiView_v1::setAttribute(const std::string& name, const std::string& value,
                                                   InitIssueList& issues) {
  bool known = false;
  // The call stands left of the ||, so every camera gets the value; the other way round, the short
  // circuit would stop after the first camera that knows the name.
  for (ImageSequenceSource& camera : cameras_) known = camera.setAttribute(name, value) || known;
  return known || DevicePipelineInterface::setAttribute(name, value, issues);
}

// Checks against outputs_, the vector the getters index. With two cameras, index 2 logs a warning
// and the getter returns null; before load every index does.
bool DeviceImageSequenceMultiView_v1::checkIndex(std::size_t index, const char* what) const {
  if (index < outputs_.size()) return true;
  KRV_LOG(LOG_WARNING, kLogSource, "Cannot access %s of camera %u. Only %u cameras are used", what,
          static_cast<unsigned>(index), static_cast<unsigned>(outputs_.size()));
  return false;
}

std::shared_ptr<ImageRGBA> DeviceImageSequenceMultiView_v1::getCameraImage(std::size_t index) {
  return checkIndex(index, "image RGBA") ? outputs_[index].image : nullptr;
}

// Builds a new image on each call by dropping alpha. Null means a bad index; a missing or empty
// RGBA image gives an empty RGB image instead.
std::shared_ptr<ImageRGB> DeviceImageSequenceMultiView_v1::getCameraImageRGB(std::size_t index) {
  if (!checkIndex(index, "image RGB")) return nullptr;
  auto rgb = std::make_shared<ImageRGB>();
  const std::shared_ptr<ImageRGBA>& rgba = outputs_[index].image;
  if (!rgba) return rgb;
  // Copied before the test for zero pixels, so even an empty result carries the time stamp.
  rgb->setTimeStamp(rgba->getTimeStamp());
  if (rgba->getPixelCount() == 0) return rgb;
  // The loop below writes every pixel, so no initial content is needed.
  rgb->allocateForOverwrite(rgba->getResolution());
  const PixelRGBA* in = rgba->getPixels();
  PixelRGB* out = rgb->getPixels();
  for (std::size_t i = 0; i < rgba->getPixelCount(); ++i) out[i] = PixelRGB{in[i].r, in[i].g, in[i].b};
  return rgb;
}

std::shared_ptr<IntrinsicDataPerspective> DeviceImageSequenceMultiView_v1::getCameraIntrinsic(std::size_t index) {
  return checkIndex(index, "intrinsicData") ? outputs_[index].intrinsic : nullptr;
}

std::shared_ptr<ExtrinsicData> DeviceImageSequenceMultiView_v1::getCameraRelativeExtrinsic(std::size_t index) {
  return checkIndex(index, "relative extrinsic data") ? outputs_[index].extrinsic : nullptr;
}

std::shared_ptr<Pipeline::MultiViewFrame> DeviceImageSequenceMultiView_v1::getMultiViewFrame() {
  auto frame = std::make_shared<Pipeline::MultiViewFrame>();
  frame->views.reserve(outputs_.size());
  // Views follow the camera order and share the images with outputs_. The intrinsics are read
  // through the pointer, so each record must have them.
  for (const ImageSequenceOutputs& record : outputs_)
    frame->views.push_back({record.image, record.intrinsic->getIntrinsicData(), record.transform});
  return frame;
}

std::shared_ptr<Image> DeviceImageSequenceMultiView_v1::getImage() { return getCameraImage(0); }
// There is no single pose for the whole rig; the pose of each camera is available through
// "relativeExtrinsic".
std::shared_ptr<ExtrinsicData> DeviceImageSequenceMultiView_v1::getExtrinsicData() { return nullptr; }
std::shared_ptr<IntrinsicDataPerspective> DeviceImageSequenceMultiView_v1::getIntrinsicData() {
  return getCameraIntrinsic(0);
}
Json::Value DeviceImageSequenceMultiView_v1::getTrackingStateJsonInternal() { return Json::Value(); }

}  // namespace KRV
