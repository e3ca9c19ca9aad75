/*
 * Builds a list of frame files from a pattern and plays a window of it in a loop. The constructor
 * collects the files and opens the window over all of them; the index setters reject out-of-range
 * values with a warning and leave the state as it was. Moving and loading are separate calls:
 * nextImage steps the index, updateFileList loads the frame it points at. Moving a window edge
 * does not touch the current index, so the readers pass it through wrap before they use it on the
 * list.
 */
#include "ApplicationFramework/KRVImageSequence.h"

#include <algorithm>

#include "Base/KRVException.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "Base/KRVLog.h"
#include "Base/KRVStringUtils.h"
#include "VFS/VFSScheme.h"

namespace KRV {

namespace {

const char* kSource = "Source/System/FileIO/KRVImageSequence";

}  // namespace

ImageSequence::ImageSequence(const std::string& pattern) : name(pattern) {
  for (const std::string& entry : splitString(pattern, ";")) {
    const std::string uri = FileSystemUtils::toURI(entry);
    const std::string fileName = FileSystemUtils::getFileName(uri);
    // Only the first star is a wildcard; a second one would land in the suffix and be compared
    // literally.
    const size_t star = fileName.find('*');
    if (star == std::string::npos) {
      if (!FileSystemUtils::exists(FileSystemUtils::toPhysicalPath(uri)))
        throw IssueException(98, "File " + uri + " does not exist. It will not be added to the image sequence.", uri);
      files.push_back(uri);
      continue;
    }
    const std::string folder = FileSystemUtils::getDirectory(uri);
    std::vector<std::string> entries;
    try {
      entries = FileSystemUtils::listDirectoryOrThrow(folder);
    } catch (const FileSystemUtils::filesystem_error&) {
      throw IssueException(98, "Directory " + folder + " does not exist. Cannot read files from this directory.", "");
    }
    // The order is by character, so "f10" comes before "f2"; frame numbers need leading zeros to
    // play in sequence.
    std::sort(entries.begin(), entries.end());
    const std::string prefix = fileName.substr(0, star);
    const std::string suffix = fileName.substr(star + 1);
    for (const std::string& candidate : entries) {
      const std::string candidateName = FileSystemUtils::getFileName(candidate);
      // Keeps prefix and suffix from sharing characters ("ab*ba" must not accept "aba") and the
      // subtraction two lines below from wrapping around on short names.
      if (candidateName.size() < prefix.size() + suffix.size()) continue;
      if (candidateName.compare(0, prefix.size(), prefix) != 0) continue;
      if (candidateName.compare(candidateName.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
      files.push_back(candidate);
    }
  }
  // Names below the project folder become "project-dir:" URIs; without a
  // project folder they stay as they are.
  for (std::string& file : files) {
    try {
      file = FileSystemUtils::makeProjectRelative(file);
    } catch (const VFS::SchemeNotFound&) {
    }
  }
  // A wildcard that matches nothing is tolerated as long as another entry supplied a file. With an
  // empty list the subtraction below would wrap around.
  if (files.empty()) throw IssueException(98, "No files for image sequence '" + name + "'", name);
  lastIndex = files.size() - 1;
}

// Maps any index into the window, relying on firstIndex <= lastIndex so that n is at least 1. With
// a window of 2 to 5, n is 4: index 6 gives offset 0 and so 2, while index 1 gives remainder -1,
// corrected to 3, and so 5.
uint64_t ImageSequence::wrap(int64_t index) const {
  const int64_t n = static_cast<int64_t>(lastIndex) - static_cast<int64_t>(firstIndex) + 1;
  int64_t offset = (index - static_cast<int64_t>(firstIndex)) % n;
  if (offset < 0) offset += n;
  return firstIndex + static_cast<uint64_t>(offset);
}

void ImageSequence::setCurrentImageIndex(uint64_t index) {
  if (index < firstIndex || index > lastIndex) {
    KRV_LOG(LOG_WARNING, kSource,
            "ImageSequence::setCurrentImageIndex: Cannot set image index to %d. It has to be between %d and %d.\n",
            static_cast<int>(index), static_cast<int>(firstIndex), static_cast<int>(lastIndex));
    return;
  }
  currentIndex = index;
}

void ImageSequence::setFirstIndex(uint64_t index) {
  if (index > lastIndex) {
    KRV_LOG(LOG_WARNING, kSource,
            "ImageSequence::setFirstIndex: Cannot set image index to %d. It has to be between 0 and %d.\n",
            static_cast<int>(index), static_cast<int>(lastIndex));
    return;
  }
  firstIndex = index;
}

void ImageSequence::setLastIndex(uint64_t index) {
  // The upper limit is the whole list, not the present lastIndex, so a narrowed window can be
  // widened again.
  if (index < firstIndex || index > files.size() - 1) {
    KRV_LOG(LOG_WARNING, kSource,
            "ImageSequence::setLastIndex: Cannot set image index to %d. It has to be between %d and %d.\n",
            static_cast<int>(index), static_cast<int>(firstIndex), static_cast<int>(files.size() - 1));
    return;
  }
  lastIndex = index;
}

// The step may be negative or longer than the window, since wrap handles both.
void ImageSequence::nextImage() { currentIndex = wrap(static_cast<int64_t>(currentIndex) + step); }

// Does not step: it only pulls the index into the window, which matters after a window edge has
// moved past it.
std::string ImageSequence::advanceAndGetFileName() {
  currentIndex = wrap(static_cast<int64_t>(currentIndex));
  return files[currentIndex];
}

ImageSequenceFrame ImageSequence::updateFileList(ImageSequenceFrame::Options& options) {
  currentIndex = wrap(static_cast<int64_t>(currentIndex));
  ImageSequenceFrame frame = ImageSequenceFrame::load(files[currentIndex], options);
  // Erasing moves the following file to the same index, so the retry needs no step. Each turn
  // removes one file, so the loop ends with a frame or with the exception.
  while (!frame.image) {
    files.erase(files.begin() + static_cast<std::ptrdiff_t>(currentIndex));
    if (files.empty()) throw IssueException(98, "No files for image sequence '" + name + "'", name);
    if (lastIndex > 0) --lastIndex;
    // Happens when the window held a single file: with first and last both 3, last drops to 2 and
    // the window becomes 0 to 2. Left alone, wrap would divide by zero.
    if (lastIndex < firstIndex) {
      KRV_LOG(LOG_WARNING, kSource, "Adjusting firstIndex of image sequence, since otherwise no file could be loaded.");
      firstIndex = 0;
    }
    currentIndex = wrap(static_cast<int64_t>(currentIndex));
    frame = ImageSequenceFrame::load(files[currentIndex], options);
  }
  return frame;
}

}  // namespace KRV
