/*
 * Feeds recorded frames into the pipeline by keeping one source and the outputs of the last frame
 * that could be fetched. load() parses the parameters and builds the source, and apply() then
 * replaces the outputs as a whole. The getters on the ports read those outputs when asked, so they
 * show a new frame only after an apply() that succeeded.
 */
#include "Devices/KRVDeviceImageSequence_v1.h"

#include "Base/KRVException.h"

namespace KRV {

DeviceImageSequence_v1::DeviceImageSequence_v1() {
  using Self = DeviceImageSequence_v1;
  namespace Keys = Pipeline::AutoConnect::Keys;
  addGetter(Keys::image, makeGetter<Self, Image>(this, &Self::outputImage));
  addGetter(Keys::intrinsic, makeGetter<Self, IntrinsicDataPerspective>(this, &Self::outputIntrinsic));
  addGetter(Keys::imageDisplay, makeGetter<Self, Image>(this, &Self::outputImageDisplay));
  addGetter(Keys::intrinsicDisplay, makeGetter<Self, IntrinsicDataPerspective>(this, &Self::outputIntrinsicDisplay));
  addGetter(Keys::extrinsicSlam, makeGetter<Self, ExtrinsicData>(this, &Self::outputExtrinsic));
  addGetter(Keys::calibratedDepthImage, makeGetter<Self, CalibratedImage>(this, &Self::getCalibratedDepthImage));
}

DeviceImageSequence_v1::~DeviceImageSequence_v1() = default;

InitIssueList DeviceImageSequence_v1::load(const Json::Value& parameters) {
  InitIssueList issues;
  const DeviceConfig::ImageSequenceSourceData data = DeviceConfig::parseImageSequenceSourceData(parameters, issues);
  const DeviceConfig::CommonData common = DeviceConfig::parseCommonData(parameters, issues);
  // The new DeviceInfo takes over only the camera name, which must be read before setDeviceInfo()
  // replaces the old one.
  if (data.deviceID) {
    Pipeline::DeviceInfo info;
    info.deviceID = *data.deviceID;
    info.cameraName = getDeviceInfo()->cameraName;
    setDeviceInfo(info);
  }
  // If building the new source throws, source_ stays empty and apply() reports an unloaded node
  // instead of playing the old sequence.
  source_.reset();
  source_.emplace(data, common);
  return issues;
}

bool DeviceImageSequence_v1::apply() {
  if (!source_) throw InternalError("DeviceImageSequence_v1::apply: the node has not been loaded");
  // The index advances whether the frame could be used or not, so that one
  // frame that fails (an odd size, a broken record) is skipped with a
  // warning instead of failing again at every later step. Only when no
  // frame of the window can be used does the step fail; a sequence without
  // files fails at once.
  const uint64_t limit = source_->skipLimit();
  // With a limit of 3, two bad frames are skipped and a third is warned about, stepped over and
  // rethrown. outputs_ is assigned only after a fetch succeeded, so a failed step leaves the
  // previous frame on the ports.
  for (uint64_t tried = 1;; ++tried) {
    try {
      ImageSequenceOutputs next = source_->fetch();
      source_->advance();
      outputs_ = std::move(next);
      return true;
    } catch (const IssueException&) {
      throw;
    } catch (const std::exception& error) {
      source_->warnSkipped(error);
      source_->advance();
      if (tried >= limit) throw;
    }
  }
}

// Before load() there is no source, so the base class answers alone.
bool DeviceImageSequence_v1::getAttribute(const std::string& name, std::string* value) const {
  if (source_ && source_->getAttribute(name, value)) return true;
  return DevicePipelineInterface::getAttribute(name, value);
}

bool DeviceImageSequence_v1::setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) {
  if (source_ && source_->setAttribute(name, value)) return true;
  return DevicePipelineInterface::setAttribute(name, value, issues);
}

// Differs from the port Keys::image, which delivers outputs_.image.
std::shared_ptr<Image> DeviceImageSequence_v1::getImage() { return outputs_.imageDisplay; }
std::shared_ptr<ExtrinsicData> DeviceImageSequence_v1::getExtrinsicData() { return nullptr; }
std::shared_ptr<IntrinsicDataPerspective> DeviceImageSequence_v1::getIntrinsicData() { return outputs_.intrinsicDisplay; }
std::shared_ptr<CalibratedImage> DeviceImageSequence_v1::getCalibratedDepthImage() {
  return outputs_.calibratedDepthImage;
}
Json::Value DeviceImageSequence_v1::getTrackingStateJsonInternal() { return Json::Value(); }

}  // namespace KRV
