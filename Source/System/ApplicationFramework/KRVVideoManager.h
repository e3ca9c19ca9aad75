#pragma once

// Owns the one video source of a video-source action: creates it from a camera
// URL, opens and starts it, forwards start and stop, and closes and destroys it.

#include <memory>
#include <string>

#include "Base/KRVExport.h"
#include "ApplicationFramework/KRVVideoBase.h"

namespace KRV {

class KW_EXPORT VideoManager {
 public:
  /// Creates, opens and starts the source named by `url`. Throws IssueException
  /// 1 "Could not create VideoBase type <type>" or 5 "Can not open camera" /
  /// "Can not start camera"; a manager whose construction threw owns nothing.
  explicit VideoManager(const std::string& url);
  /// Stops, closes and destroys the source.
  ~VideoManager();

  VideoManager(const VideoManager&) = delete;
  VideoManager& operator=(const VideoManager&) = delete;

  /// False when the source is not open; otherwise starts it when needed and
  /// returns whether it runs.
  bool ensureRunning();
  void start();
  void stop();
  VideoBase* getSource() const { return source.get(); }

  /// prepare, open with the URL, a wait of 100 ms, then whether it opened.
  static bool openSource(VideoBase& source, const URLParser& url);

 private:
  std::unique_ptr<VideoBase> source;
};

}  // namespace KRV
