/*
 * Feeds frames from a video source into one image object that stays the same between calls. init
 * settles the image and then reopens the source; apply starts the source if needed, fills the
 * image and finally updates the optional intrinsics. apply depends on init, which creates both
 * image and manager. Trouble with the frame makes apply fail, while missing intrinsics only log a
 * warning.
 */
#include "ApplicationFramework/KRVVideoSourceAction.h"

#include <vector>

#include "DataBases/KRVDataSet.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "Base/KRVLog.h"
#include "ApplicationFramework/KRVVideoManager.h"

namespace KRV {

namespace {
const char* const kSource = "Source/System/Actions/KRVVideoSourceAction";
const char* const kManagerSource = "Source/System/ApplicationFramework/KRVVideoManager";

void updateIntrinsicDataFromImage(IntrinsicDataPerspective& intrinsics, const Image& image) {
  if (!intrinsics.getIntrinsicData().getCalibrated()) {
    KRV_LOG(LOG_WARNING, kSource, "VideoSourceAction::apply: IntrinsicData not calibrated, using default parameters\n");
    // The assignment replaces the object's content, so the time stamp has to be set after it.
    intrinsics = IntrinsicData::makeGuessed(image.getResolution());
  }
  intrinsics.setTimeStamp(image.getTimeStamp());
}
}  // namespace

namespace VideoSourceDetail {
bool getImage(VideoManager& manager, const std::shared_ptr<Image>& image) {
  // A true result also means that the manager holds a source, so the pointer from getSource below
  // is not null.
  if (!manager.ensureRunning()) {
    KRV_LOG(LOG_ERROR, kManagerSource,
            "VideoManager::getImage: Could not get an image as the video could not be started.\n");
    return false;
  }
  if (!manager.getSource()->getImage(image)) {
    KRV_LOG(LOG_ERROR, kManagerSource,
            "VideoManager::getImage: Video is running but it was not possible to get an image from the video.\n");
    return false;
  }
  if (image->getWidth() == 0 || image->getHeight() == 0) {
    KRV_LOG(LOG_ERROR, kManagerSource, "VideoManager::getImage: Image has size 0. Returning nullptr.\n");
    return false;
  }
  return true;
}
}  // namespace VideoSourceDetail

VideoSourceActionBase::VideoSourceActionBase() {
  initKey(0, "VideoSourceImage", "image live, Image*, out", Action::KeyOut, "");
  initKey(1, "", "intrinsic parameters to be modified, optional in/out", Action::KeyInOut, "");
  getAttributes().addPointerAttribute<std::string>("source_url", &sourceURL_, "");
  setName("VideoSourceAction");
}

VideoSourceActionBase::~VideoSourceActionBase() { videoManager_.reset(); }

void VideoSourceActionBase::setEnabled(bool enabled) {
  // Before the first init there is no manager, and only the flag in the base class changes.
  if (videoManager_) {
    if (enabled)
      videoManager_->start();
    else
      videoManager_->stop();
  }
  Action::setEnabled(enabled);
}

void VideoSourceActionBase::reopenSource() {
  // Attributes that mirror parameters of the old source go before that source
  // is destroyed, so none of them can reach it afterwards (also when opening
  // the new source throws).
  std::vector<std::string> mirrored;
  // Names are collected first because removing an attribute inside this loop could invalidate its
  // iterators.
  for (const auto& [name, attribute] : getAttributes())
    if (name.size() >= 5 && name.compare(0, 5, "PARAM") == 0) mirrored.push_back(name);
  for (const std::string& name : mirrored) getAttributes().removeAttribute(name);
  videoManager_.reset();
  // If this throws, videoManager_ stays empty, and apply reports an error until a later init
  // succeeds.
  videoManager_ = std::make_unique<VideoManager>(sourceURL_);
  // The source's parameters become "PARAM<name>" attributes of the action;
  // each reads and writes the value inside the source.
  getAttributes().addAttributes(videoManager_->getSource()->getAttributes(), "PARAM");
}

bool VideoSourceActionBase::apply(const ActionScope& scope) {
  if (!videoManager_) {
    KRV_LOG(LOG_ERROR, kSource, "VideoSourceAction::apply: VideoManager is not initialized!");
    return false;
  }
  const std::shared_ptr<Image> frame = image();
  // The manager exists only after init has set the image, so the check above also covers this
  // dereference. The lock lasts until apply returns and thus spans the reads of size and time
  // stamp for the intrinsics.
  DataBase::ScopedWriteLock lock(*frame);
  if (!VideoSourceDetail::getImage(*videoManager_, frame)) return false;
  const std::string& intrinsicsKey = getKey(1);
  if (intrinsicsKey.empty()) return true;
  std::shared_ptr<IntrinsicDataPerspective> intrinsics = scope.dataSet->get<IntrinsicDataPerspective>(intrinsicsKey);
  if (!intrinsics) {
    KRV_LOG(LOG_WARNING, kSource, "VideoSourceAction: IntrinsicData '%s' specified but not found\n",
            intrinsicsKey.c_str());
    return true;
  }
  updateIntrinsicDataFromImage(*intrinsics, *frame);
  return true;
}

template <typename T>
bool VideoSourceActionT<T>::init(const ActionScope& scope) {
  DataSet& set = *scope.dataSet;
  image_ = set.get<T>(getKey(0));
  if (!image_) {
    image_ = std::make_shared<T>();
    // Key 0 takes the key that add returns, so later lookups go by that one.
    setKey(0, set.add(getKey(0), image_));
  }
  reopenSource();
  return true;
}

// init is defined here and not in the header, so another image class needs its own instantiation
// here and an extern declaration there.
template class VideoSourceActionT<ImageRGB>;
template class VideoSourceActionT<ImageRGBA>;
template class VideoSourceActionT<ImageGREY>;

}  // namespace KRV
