#pragma once

// A recorded camera stream on disk: frame files collected from a pattern of
// ';'-separated entries (a '*' in an entry's file name is a wildcard), with a
// playback window (first, current and last index, step) that wraps.

#include <cstdint>
#include <string>
#include <vector>

#include "Base/KRVExport.h"
#include "ApplicationFramework/KRVImageSequenceFrame.h"

namespace KRV {

class KW_EXPORT ImageSequence {
 public:
  /// Collects the files; IssueException 98 for a missing plain file, an
  /// unreadable folder or a pattern without files.
  explicit ImageSequence(const std::string& pattern);

  uint64_t getCurrentImageIndex() const { return currentIndex; }
  uint64_t getFirstIndex() const { return firstIndex; }
  uint64_t getLastIndex() const { return lastIndex; }
  int getStep() const { return step; }
  uint64_t getMaxIndex() const { return files.size() - 1; }
  const std::vector<std::string>& getFiles() const { return files; }

  void setCurrentImageIndex(uint64_t index);
  void setFirstIndex(uint64_t index);
  void setLastIndex(uint64_t index);
  void setStep(int value) { step = value; }

  void nextImage();
  std::string advanceAndGetFileName();
  /// The frame at the current index; unreadable files are dropped for good.
  ImageSequenceFrame updateFileList(ImageSequenceFrame::Options& options);

 private:
  uint64_t wrap(int64_t index) const;

  std::string name;
  std::vector<std::string> files;
  uint64_t firstIndex = 0;
  uint64_t currentIndex = 0;
  uint64_t lastIndex = 0;
  int step = 1;
};

}  // namespace KRV
