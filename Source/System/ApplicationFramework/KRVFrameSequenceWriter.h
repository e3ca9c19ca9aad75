#pragma once

// A recording: a folder of numbered frames plus the description
// "sequenceInfo.json". Each frame (or set of frames taken at the same moment
// by several cameras) gets its number and file prefix and goes to the
// background writer; when the recording ends the writer is drained first and
// the description then counts the frames whose files were all saved.
//
//   one camera:         <folder>/<prefix><number>
//   several, view i:    <folder>/cam<i>/<prefix><number>
// The number has five digits and wraps from 99999 to 00000.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ApplicationFramework/KRVAsyncFrameWriter.h"
#include "Base/KRVExport.h"

namespace KRV {

/// A folder path at which nothing exists yet: base + "_" + n for the first
/// free n. A name at which a plain file exists is skipped as well. A name
/// holding a NUL character throws FileSystemUtils::filesystem_error.
KW_EXPORT std::string makeUniqueDirectoryName(const std::string& base);

class KW_EXPORT FrameSequenceWriter {
 public:
  FrameSequenceWriter(const std::string& folder, const std::string& filePrefix, const std::string& imageExtension);
  /// Drains the writer, then writes the description when a frame was recorded.
  ~FrameSequenceWriter();
  FrameSequenceWriter(const FrameSequenceWriter&) = delete;
  FrameSequenceWriter& operator=(const FrameSequenceWriter&) = delete;

  /// One element: one frame (lost when the writer refuses it). Several: one
  /// frame set; a refused view throws InternalError "Error writing DataBase
  /// objects." and the set keeps its number.
  void writeFrames(const std::vector<ColorDepthImagePair>& frames);
  uint64_t getFrameIndex() const { return frameIndex; }
  uint64_t getFramesWritten() const { return framesWritten; }
  void waitUntilWritten();

 protected:
  // The number of the next frame and its width in digits (recordings of
  // more than 10^frameDigits frames start again at 0).
  uint64_t frameIndex = 0;
  uint64_t frameDigits = 5;

 private:
  struct SetState;
  std::string prefixFor(int view) const;
  void advance();

  std::unique_ptr<AsyncFrameWriter> writer;
  std::string folder;
  std::string filePrefix;
  uint64_t framesWritten = 0;
  std::shared_ptr<std::atomic<uint64_t>> framesSaved = std::make_shared<std::atomic<uint64_t>>(0);
};

}  // namespace KRV
