#pragma once
// Helpers of the per-frame step's tests: plain calibrated camera views, and
// a holder that keeps a background tracking task from finishing (a thread of
// its own holds the pipeline's mutex until the test lets it go).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "ModelTracker/KRVModelTrackerPipelineAsync.h"

namespace KRV::Testing {

/// A calibrated view of a black grey image of the given size and time
/// stamp; every intrinsic field is the default 640 x 480.
inline ModelTrackerPipelineAsync::CameraFrameReference makeBlankView(uint32_t width, uint32_t height,
                                                                     double timeStamp) {
  ModelTrackerPipelineAsync::CameraFrameReference view;
  view.greyImage = std::make_shared<ImageGREY>();
  view.greyImage->allocate(width, height);
  view.greyImage->clear();
  view.greyImage->setTimeStamp(timeStamp);
  view.colorImage = std::make_shared<ImageRGB>();
  view.displayImage = std::make_shared<ImageRGBA>();
  view.intrinsic = makeDefaultCameraIntrinsic();
  view.depthIntrinsic = makeDefaultCameraIntrinsic();
  view.displayIntrinsic = makeDefaultCameraIntrinsic();
  return view;
}

/// Holds a mutex on a thread of its own until released.
class MutexHolder {
 public:
  explicit MutexHolder(std::mutex& mutex) {
    auto isLocked = locked.get_future();
    thread = std::thread([this, &mutex, release = release.get_future()]() mutable {
      std::lock_guard<std::mutex> lock(mutex);
      locked.set_value();
      release.wait();
      released = true;
    });
    isLocked.wait();
  }
  ~MutexHolder() {
    releaseLater(std::chrono::milliseconds(0));
    thread.join();
    releaser.join();
  }
  /// Lets the mutex go after `delay`, from another thread.
  void releaseLater(std::chrono::milliseconds delay) {
    if (releasing.exchange(true)) return;
    releaser = std::thread([this, delay] {
      std::this_thread::sleep_for(delay);
      release.set_value();
    });
  }
  std::atomic<bool> released{false};

 private:
  std::promise<void> locked;
  std::promise<void> release;
  std::atomic<bool> releasing{false};
  std::thread thread;
  std::thread releaser;
};

}  // namespace KRV::Testing
