/*
 * Saves sets of color and depth images as numbered files and describes the recording in
 * sequenceInfo.json. writeFrames queues each view with an AsyncFrameWriter under a path from
 * prefixFor, then advance moves to the next number. The views of a set share one SetState, whose
 * callbacks raise the count of saved sets. The destructor first lets the queue finish and then
 * writes the description with that count.
 */
#include "ApplicationFramework/KRVFrameSequenceWriter.h"

#include <filesystem>
#include <json/json.h>

#include "ApplicationFramework/KRVAbstractMobileARApplication.h"
#include "Base/KRVException.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "Base/KRVLog.h"
#include "Base/KRVStringUtils.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSPathUtils.h"

namespace KRV {

namespace {

const char* kSource = "Source/System/ApplicationFramework/KRVFrameSequenceWriter";

}  // namespace

// Views of one frame set report here; the set counts as saved when every view
// was accepted and every view's files were written.
struct FrameSequenceWriter::SetState {
  std::atomic<int> pending;
  std::atomic<bool> failed{false};
  std::shared_ptr<std::atomic<uint64_t>> saved;
  SetState(int views, std::shared_ptr<std::atomic<uint64_t>> counter) : pending(views), saved(std::move(counter)) {}
  // The flag is set before the countdown, so whichever view reports last sees a failure of any
  // other. With two views fetch_sub returns 2 and then 1, and the 1 marks the last report.
  void report(bool ok) {
    if (!ok) failed = true;
    if (pending.fetch_sub(1) == 1 && !failed) saved->fetch_add(1);
  }
};

// Tries base_0, base_1 and so on: with "rec_0" and "rec_1" present it returns "rec_2". The folder
// is not created, so the name is not reserved.
std::string makeUniqueDirectoryName(const std::string& base) {
  const std::string p = FileSystemUtils::toPhysicalPath(base);
  // The file system would see the name only up to a NUL character, where
  // something always exists ("/" at the least): every candidate would be
  // taken and the search would never end.
  if (p.find('\0') != std::string::npos)
    throw FileSystemUtils::filesystem_error("A folder name cannot hold a NUL character");
  for (uint64_t n = 0;; ++n) {
    std::string candidate = p + "_" + std::to_string(n);
    std::error_code ec;
    // Anything at the name, a plain file included, makes it unusable.
    if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return candidate;
  }
}

FrameSequenceWriter::FrameSequenceWriter(const std::string& folderName, const std::string& prefix,
                                         const std::string& imageExtension)
    : writer(std::make_unique<AsyncFrameWriter>(imageExtension)), folder(folderName), filePrefix(prefix) {}

FrameSequenceWriter::~FrameSequenceWriter() {
  // Drain first, so that the description counts the frames actually saved.
  writer.reset();
  // Without an accepted set there is no recording to describe, so no file is written.
  if (framesWritten == 0) return;
  const std::string path = VFS::joinPaths(folder, "sequenceInfo.json");
  try {
    Json::Value description(Json::objectValue);
    description["imageSequence"] = "kwSDKImageRecording";
    description["version"] = 1;
    description["timestamp"] = currentTimeStamp();
    description["numberOfFrames"] = static_cast<Json::UInt>(framesSaved->load());
    // The cast gives null if there is no application or it is of another kind; the description
    // then holds an empty camera list.
    auto* app = dynamic_cast<AbstractMobileARApplication*>(AbstractApplication::the());
    description["deviceInfo"] = app ? app->getDeviceInfo().toJson() : DeviceInfo().toJson();
    Json::StreamWriterBuilder builder;
    const std::string text = Json::writeString(builder, description) + "\n";
    std::shared_ptr<VFS::Resource> resource = getVFSContext()->getResource(VFS::URI(path));
    if (!resource || !resource->setData(text))
      KRV_LOG(LOG_ERROR, kSource, "Failed writing sequenceInfo:%s\n", path.c_str());
  } catch (...) {
    KRV_LOG(LOG_ERROR, kSource, "Failed writing sequenceInfo:%s\n", path.c_str());
  }
}

// With 5 digits, index 42 becomes "00042". A negative view stands for a single-view recording and
// leaves out the "cam" folder.
std::string FrameSequenceWriter::prefixFor(int view) const {
  std::string number = std::to_string(frameIndex);
  if (number.size() < frameDigits) number.insert(0, frameDigits - number.size(), '0');
  if (view < 0) return folder + "/" + filePrefix + number;
  return folder + "/cam" + std::to_string(view) + "/" + filePrefix + number;
}

// The number wraps to 0 when it would need more than frameDigits digits: with 3 digits, 999 is
// followed by 0.
void FrameSequenceWriter::advance() {
  uint64_t limit = 1;
  for (uint64_t i = 0; i < frameDigits; ++i) limit *= 10;
  const uint64_t next = frameIndex + 1;
  frameIndex = next < limit ? next : 0;
}

void FrameSequenceWriter::writeFrames(const std::vector<ColorDepthImagePair>& frames) {
  if (frames.empty()) return;
  auto set = std::make_shared<SetState>(static_cast<int>(frames.size()), framesSaved);
  // A refused single frame is skipped quietly and its number is used for the next one.
  if (frames.size() == 1) {
    AsyncFrameWriter::QueuedFrame queued{frames[0], prefixFor(-1), [set](bool ok) { set->report(ok); }};
    if (!writer->write(std::move(queued))) return;
    ++framesWritten;
    advance();
    return;
  }
  for (size_t i = 0; i < frames.size(); ++i) {
    AsyncFrameWriter::QueuedFrame queued{frames[i], prefixFor(static_cast<int>(i)),
                                         [set](bool ok) { set->report(ok); }};
    if (!writer->write(std::move(queued))) {
      // Views queued earlier still report, and this flag keeps the incomplete set from being
      // counted.
      set->failed = true;
      throw InternalError("Error writing DataBase objects.");
    }
  }
  // Counts the set once, however many views it has.
  ++framesWritten;
  advance();
}

void FrameSequenceWriter::waitUntilWritten() { writer->waitUntilEmpty(); }

}  // namespace KRV
