/*
 * Moves the saving of frames from the calling thread to one background thread. write refuses a
 * frame after a stop or when the queue is full, otherwise appends it and signals; run takes frames
 * off one at a time and passes them to handle, which calls writeFrame and reports the outcome
 * through the frame's callback. Once a stop is requested, run leaves its waiting loop and drains
 * the queue before the destructor's join returns. Where frameWrittenMutex and queueMutex are held
 * together, frameWrittenMutex is locked first.
 */
#include "ApplicationFramework/KRVAsyncFrameWriter.h"

#include <sstream>

#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVSimilarityTransformDatabaseWrapper.h"
#include "DataBases/Camera/KRVXMLSerialization.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "FileIO/KRVXMLSupport.h"
#include "VFS/VFSContext.h"

namespace KRV {

namespace {

const char* kSource = "Source/System/ApplicationFramework/KRVAsyncFrameWriter";

// Builds an XML document with one element `name`, fills it with `fill` and
// stores the text at `uri`. False (with a warning) when the store fails.
template <typename Fill>
bool writeXMLFile(const std::string& uri, const std::string& name, Fill fill) {
  std::ostringstream out;
  {
    // The inner scope destroys the XMLSupport before out.str() is read, so nothing refers to the
    // stream any more when its text is stored.
    XMLSupport xml;
    xml.openWriteStream(&out);
    xml.addChild(name);
    fill(xml);
    xml.leaveElement();
    xml.close();
  }
  std::shared_ptr<VFS::Resource> resource = getVFSContext()->getResource(VFS::URI(uri));
  if (resource && resource->setData(out.str())) return true;
  KRV_LOG(LOG_WARNING, kSource, "AsyncFrameWriter::writeFrame: Failed writing file: %s\n", uri.c_str());
  return false;
}

}  // namespace

AsyncFrameWriter::AsyncFrameWriter(const std::string& extension)
    : imageExtension(!extension.empty() && extension[0] == '.' ? extension : "." + extension) {
  thread = std::thread([this] { run(); });
}

AsyncFrameWriter::~AsyncFrameWriter() {
  stopRequested.store(true);
  if (thread.joinable()) {
    {
      // Set under queueMutex, so that run cannot test its wait condition just before the change
      // and then sleep through the notification.
      std::lock_guard<std::mutex> lock(queueMutex);
      wakeRequested = true;
    }
    frameAvailable.notify_one();
    thread.join();
  }
}

bool AsyncFrameWriter::write(QueuedFrame&& frame) {
  if (stopRequested.load()) return false;
  size_t waiting;
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    waiting = queue.size();
  }
  // A frame being written has already left the queue and does not count: with 30 waiting and one
  // in work, the next one is refused.
  if (waiting >= maxQueuedFrames) {
    static std::once_flag warned;
    std::call_once(warned, [] {
      KRV_LOG(LOG_WARNING, kSource,
              "AsyncFrameWriter::write: Cannot process images fast enough. Some images will be dropped\n");
    });
    return false;
  }
  {
    // waitUntilEmpty holds producersMutex during its whole wait, so a write arriving meanwhile
    // blocks here until the queue has emptied; otherwise a steady producer could keep that wait
    // from ending.
    std::lock_guard<std::mutex> producers(producersMutex);
    std::lock_guard<std::mutex> lock(queueMutex);
    queue.push_back(QueuedFrame{frame.frame, std::move(frame.pathPrefix), frame.done});
  }
  frameAvailable.notify_one();
  return true;
}

void AsyncFrameWriter::waitUntilEmpty() {
  std::lock_guard<std::mutex> producers(producersMutex);
  std::unique_lock<std::mutex> written(frameWrittenMutex);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      if (queue.empty() && !writing) return;
    }
    // The background thread signals under frameWrittenMutex, which is held
    // from the count above to the wait, so no signal is missed.
    frameWritten.wait(written);
  }
}

// An exception from writeFrame counts as not saved. In normal running the thread goes on with the
// next frame; while draining, stop is set and ends the drain. The callback runs in either case,
// and what it throws is swallowed, because an exception leaving the thread function would
// terminate the process.
void AsyncFrameWriter::handle(QueuedFrame& frame, bool draining, bool& stop) {
  bool saved = false;
  try {
    saved = writeFrame(frame, imageExtension);
  } catch (const std::exception& e) {
    KRV_LOG(LOG_ERROR, kSource, "Error while writing data in background thread: %s\n", e.what());
    if (draining) stop = true;
  } catch (...) {
    if (draining) stop = true;
  }
  if (frame.done) {
    try {
      frame.done(saved);
    } catch (...) {
    }
  }
}

void AsyncFrameWriter::run() {
  bool stop = false;
  while (!stopRequested.load()) {
    QueuedFrame frame;
    {
      std::unique_lock<std::mutex> lock(queueMutex);
      frameAvailable.wait(lock, [this] { return !queue.empty() || wakeRequested; });
      if (wakeRequested) {
        // Going back to the loop condition ends the loop once a stop is requested; frames still
        // queued are left to the drain below.
        wakeRequested = false;
        continue;
      }
      frame = std::move(queue.front());
      queue.pop_front();
      // Set under the same lock as the pop, so that waitUntilEmpty cannot find the queue empty
      // while this frame is still unwritten.
      writing = true;
    }
    handle(frame, false, stop);
    {
      std::lock_guard<std::mutex> lock(frameWrittenMutex);
      std::lock_guard<std::mutex> queued(queueMutex);
      writing = false;
    }
    frameWritten.notify_all();
  }
  // Drain what is still queued without waiting.
  while (!stop) {
    QueuedFrame frame;
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      if (queue.empty()) break;
      frame = std::move(queue.front());
      queue.pop_front();
    }
    handle(frame, true, stop);
  }
  {
    std::lock_guard<std::mutex> lock(frameWrittenMutex);
  }
  frameWritten.notify_all();
}

bool AsyncFrameWriter::writeFrame(const QueuedFrame& queued, const std::string& extension) {
  const ColorDepthImagePair& frame = queued.frame;
  const std::string& p = queued.pathPrefix;
  // The &= operator does not short-circuit: after one failed file the remaining ones are still
  // attempted.
  bool all = frame.image.saveFile(p + extension);
  if (frame.intrinsicDisplay)
    all &= writeXMLFile(p + "_intrDisp.xml", "IntrinsicDataPerspective",
                        [&](XMLSupport& xml) { XMLSerialization::write(xml, *frame.intrinsicDisplay); });
  if (frame.extrinsicSlam) {
    // The SLAM pose is stamped with the time of the display intrinsics, or with 0 when the frame
    // has none.
    const double t = frame.intrinsicDisplay ? frame.intrinsicDisplay->getTimeStamp() : 0.0;
    all &= writeXMLFile(p + "_slamPose.xml", "ExtrinsicData",
                        [&](XMLSupport& xml) { XMLSerialization::write(xml, *frame.extrinsicSlam, t); });
  }
  if (frame.cameraPose)
    all &= writeXMLFile(p + "_cameraPose.xml", "SimilarityTransform", [&](XMLSupport& xml) {
      SimilarityTransformDatabaseWrapper(*frame.cameraPose).write(xml);
    });
  if (frame.depthData) {
    const auto& depth = *frame.depthData;
    all &= depth.depthImage.saveFile(p + ".zbuf");
    all &= writeXMLFile(p + "_intrDepth.xml", "IntrinsicDataPerspective",
                        [&](XMLSupport& xml) { XMLSerialization::write(xml, depth.depthIntrinsic); });
    all &= writeXMLFile(p + "_extrDepth.xml", "ExtrinsicData", [&](XMLSupport& xml) {
      XMLSerialization::write(xml, depth.depthExtrinsic, depth.depthIntrinsic.getTimeStamp());
    });
  }
  return all;
}

}  // namespace KRV
