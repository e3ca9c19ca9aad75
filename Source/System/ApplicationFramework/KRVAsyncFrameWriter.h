#pragma once

// Writes recorded frames to files on a background thread, so that the thread
// producing the frames is never slowed down by storage. Frames wait in a
// bounded first-in-first-out queue (30 frames); when the producer is faster
// than the storage, new frames are refused instead of blocking the producer.
//
// Files of a frame with path prefix P and image extension E: P+E (colour
// image), and for the parts present P+"_intrDisp.xml", P+"_slamPose.xml",
// P+"_cameraPose.xml", P+".zbuf", P+"_intrDepth.xml", P+"_extrDepth.xml".
//
// Locks: producers' mutex, then the queue's mutex. The background thread
// never holds the queue's mutex while writing files.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "DataBases/KRVColorDepthImagePair.h"
#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT AsyncFrameWriter {
 public:
  struct QueuedFrame {
    ColorDepthImagePair frame;
    std::string pathPrefix;
    /// Called on the background thread once the frame was handled, with
    /// whether every one of its files was written. May be empty.
    std::function<void(bool saved)> done;
  };

  /// Starts the background thread; a '.' is put in front of the extension
  /// unless it begins with one.
  explicit AsyncFrameWriter(const std::string& imageExtension);
  /// Refuses new frames, writes every frame still queued, joins the thread.
  ~AsyncFrameWriter();
  AsyncFrameWriter(const AsyncFrameWriter&) = delete;
  AsyncFrameWriter& operator=(const AsyncFrameWriter&) = delete;

  /// Queues a copy of the frame; false when stopping or 30 frames wait (the
  /// argument is then left untouched).
  bool write(QueuedFrame&& frame);
  /// Blocks until no frame waits in the queue (the last one may still be
  /// in the middle of being written).
  void waitUntilEmpty();
  /// Writes one frame's files; true when every file was written.
  static bool writeFrame(const QueuedFrame& frame, const std::string& imageExtension);

  const std::string& getImageExtension() const { return imageExtension; }

  static constexpr uint64_t maxQueuedFrames = 30;

 private:
  void run();
  void handle(QueuedFrame& frame, bool draining, bool& stop);

  std::atomic<bool> stopRequested{false};
  std::mutex queueMutex;
  std::deque<QueuedFrame> queue;
  std::condition_variable frameAvailable;
  bool wakeRequested = false;
  // True while the background thread writes a frame it took off the queue
  // (guarded by queueMutex), so that waitUntilEmpty also waits for it.
  bool writing = false;
  std::mutex frameWrittenMutex;
  std::condition_variable frameWritten;
  std::mutex producersMutex;
  std::string imageExtension;
  std::thread thread;
};

}  // namespace KRV
