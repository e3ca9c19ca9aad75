#pragma once

// VideoSourceActionT<T>: brings camera frames into an action pipe. init finds
// or creates the image of type T under key 0 and (re)opens the video source
// named by the attribute "source_url" through a VideoManager; apply lets the
// source fill that same image in place under its write lock and, when key 1
// names an IntrinsicDataPerspective, stamps it with the image's time (giving
// it guessed values while it is uncalibrated).

#include <memory>
#include <optional>
#include <string>

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"
#include "DataBases/KRVImage.h"

namespace KRV {

class VideoManager;
class DataSet;

namespace VideoSourceDetail {
/// One frame from the manager's source into the image: false (with an ERROR)
/// when the source cannot be started, gives no image, or gives an empty one.
KW_EXPORT bool getImage(VideoManager& manager, const std::shared_ptr<Image>& image);
}  // namespace VideoSourceDetail

/// The part shared by every image class.
class KW_EXPORT VideoSourceActionBase : public Action {
 public:
  VideoSourceActionBase();
  ~VideoSourceActionBase() override;

  void setEnabled(bool enabled) override;
  bool apply(const ActionScope& scope) override;

  bool hasVideoManager() const { return static_cast<bool>(videoManager_); }
  VideoManager* getVideoManager() const { return videoManager_.get(); }

 protected:
  /// Closes the old source, opens the new one and mirrors its attributes
  /// as "PARAM<name>" attributes.
  void reopenSource();
  /// The image as the base class sees it.
  virtual std::shared_ptr<Image> image() const = 0;

 private:
  std::unique_ptr<VideoManager> videoManager_;
  std::string sourceURL_ = "unknow";
};

template <typename T>
class VideoSourceActionT : public VideoSourceActionBase {
 public:
  bool init(const ActionScope& scope) override;
  const std::shared_ptr<T>& getImage() const { return image_; }

 protected:
  std::shared_ptr<Image> image() const override { return image_; }

 private:
  std::shared_ptr<T> image_;
};

class KW_EXPORT VideoSourceAction_RGB : public VideoSourceActionT<ImageRGB> {};
class KW_EXPORT VideoSourceAction_RGBA : public VideoSourceActionT<ImageRGBA> {};
class KW_EXPORT VideoSourceAction_GREY : public VideoSourceActionT<ImageGREY> {};

extern template class VideoSourceActionT<ImageRGB>;
extern template class VideoSourceActionT<ImageRGBA>;
extern template class VideoSourceActionT<ImageGREY>;

}  // namespace KRV
