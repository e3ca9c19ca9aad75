/*
 * Plays one recorded image sequence by joining a file list, a one-frame cache and the image
 * preprocessing. The constructor probes the first frame to settle the options and the calibration.
 * After that `fetch` loads the current frame if its file changed, runs it through the
 * preprocessing and packs the results, while moving to another frame is left to `advance`. The
 * attribute functions read and write the playback window by name.
 */
#include "Devices/KRVImageSequenceSource.h"

#include <cstdlib>

#include "Base/KRVLog.h"

namespace KRV {

// Each pointer starts at a default object, so none is null before the first frame.
ImageSequenceOutputs::ImageSequenceOutputs()
    : image(std::make_shared<ImageRGBA>()),
      intrinsic(std::make_shared<IntrinsicDataPerspective>()),
      imageDisplay(std::make_shared<ImageRGBA>()),
      intrinsicDisplay(std::make_shared<IntrinsicDataPerspective>()),
      extrinsic(std::make_shared<ExtrinsicData>()),
      calibratedDepthImage(std::make_shared<CalibratedImage>()) {}

namespace {

constexpr const char* kLogSource = "Source/Pipelines/Devices/KRVImageSequenceSource";

ImageSequence makeSequence(const std::string& uri) { return ImageSequence(uri); }

}  // namespace

ImageSequenceSource::ImageSequenceSource(const DeviceConfig::ImageSequenceSourceData& data,
                                         const DeviceConfig::CommonData& common)
    : sequence_(makeSequence(data.uri)) {
  // A configured calibration outranks recorded intrinsics; with source Database or None the
  // recorded ones are used unless the data says to ignore them.
  options_.useIntrinsics =
      data.preprocessing.source != DeviceConfig::CalibrationSource::Configuration && !data.ignoreImageSequenceIntrinsics;
  options_.useSlamPose = data.extendibleTracking;
  options_.useDepth = data.readDepthData;
  // This probe is not kept in `loaded_`, so the first `fetch` reads its frame itself and counts
  // it.
  const ImageSequenceFrame first = sequence_.updateFileList(options_);
  DeviceConfig::PreprocessingConfig config = data.preprocessing;
  // Only source None gets the guess. The source stays None in the copied config, so recorded
  // intrinsics replace the guess later without a log note.
  if (config.source == DeviceConfig::CalibrationSource::None)
    config.calibration = IntrinsicData::makeGuessed(first.image->getResolution());
  preprocessing_ = ImagePreprocessing(config, common, true);
}

ImageSequenceOutputs ImageSequenceSource::fetch() {
  const std::string name = sequence_.advanceAndGetFileName();
  if (name != lastFileName_ || !loaded_.image) {
    loaded_ = sequence_.updateFileList(options_);
    ++reads_;
    // Asked again because loading may drop unreadable files, which can leave another file at the
    // current index. If loading throws, the cache and name keep their old values and the next call
    // tries again.
    lastFileName_ = sequence_.advanceAndGetFileName();
  }
  preprocessing_.setInputImage(loaded_.image);
  // A frame without intrinsics goes on with those already in use, possibly an earlier frame's.
  if (loaded_.intrinsic) preprocessing_.setIntrinsic(*loaded_.intrinsic);
  preprocessing_.process(loaded_.image->getTimeStamp());

  // The record is new, but its images and intrinsics are the preprocessing's own objects,
  // rewritten by the next fetch; the pose and depth objects are made afresh.
  ImageSequenceOutputs outputs;
  outputs.intrinsicDisplay = preprocessing_.getDisplayIntrinsic();
  outputs.intrinsic = preprocessing_.getIntrinsic();
  outputs.extrinsic = loaded_.slamPose ? std::make_shared<ExtrinsicData>(*loaded_.slamPose)
                                       : std::make_shared<ExtrinsicData>();
  outputs.transform = preprocessing_.getExtrinsic()->getTransform();
  outputs.imageDisplay = std::dynamic_pointer_cast<ImageRGBA>(preprocessing_.getDisplayImage());
  outputs.image = std::dynamic_pointer_cast<ImageRGBA>(preprocessing_.getImage());
  if (loaded_.depth) {
    outputs.calibratedDepthImage = std::make_shared<CalibratedImage>(
        loaded_.depth->image, loaded_.depth->intrinsics, ExtrinsicData(loaded_.depth->depthFromColor));
  }
  return outputs;
}

uint64_t ImageSequenceSource::skipLimit() const {
  // Both ends count: a window of 3 to 7 gives 5. The comparison keeps the unsigned subtraction
  // from wrapping when last is below first.
  const uint64_t first = sequence_.getFirstIndex(), last = sequence_.getLastIndex();
  return last >= first ? last - first + 1 : 1;
}

void ImageSequenceSource::warnSkipped(const std::exception& error) {
  // Must run before `advance`, or the log would name the following frame.
  const std::string name = sequence_.advanceAndGetFileName();
  KRV_LOG(LOG_WARNING, kLogSource, "Skipping frame \"%s\" of the image sequence: %s\n", name.c_str(), error.what());
}

bool ImageSequenceSource::getAttribute(const std::string& name, std::string* value) const {
  if (name == "imageSequence.nextIndex") *value = std::to_string(sequence_.getCurrentImageIndex());
  else if (name == "imageSequence.firstIndex") *value = std::to_string(sequence_.getFirstIndex());
  else if (name == "imageSequence.lastIndex") *value = std::to_string(sequence_.getLastIndex());
  else if (name == "imageSequence.stepSize") *value = std::to_string(sequence_.getStep());
  else return false;
  return true;
}

bool ImageSequenceSource::setAttribute(const std::string& name, const std::string& value) {
  // Leading decimal digits, as C's atoi reads them; a text without any reads as 0.
  const long long number = std::atoll(value.c_str());
  if (name == "imageSequence.nextIndex") sequence_.setCurrentImageIndex(static_cast<uint64_t>(number));
  else if (name == "imageSequence.firstIndex") sequence_.setFirstIndex(static_cast<uint64_t>(number));
  else if (name == "imageSequence.lastIndex") sequence_.setLastIndex(static_cast<uint64_t>(number));
  else if (name == "imageSequence.stepSize") sequence_.setStep(static_cast<int>(number));
  else return false;
  return true;
}

}  // namespace KRV
