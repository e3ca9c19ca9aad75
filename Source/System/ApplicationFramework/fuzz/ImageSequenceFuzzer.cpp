// Image sequences name recorded frames by a pattern and read side files
// beside each frame. The input is NUL-separated: the pattern, then the texts
// of the side files of frame "f0" (display intrinsics, SLAM pose, depth
// intrinsics, depth extrinsics, depth image); a part that is absent removes
// that file. The pattern's entries are taken inside a scratch folder holding
// the frames f0.png and f1.png, so that no input reaches other files. Any
// input must give frames or IssueException 98 and the side-file readers'
// SDK exceptions (the file system's among them).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ApplicationFramework/KRVImageSequence.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageCodec.h"
#include "TestSupport/KRVFuzzScratch.h"

namespace {

const char* kSideFiles[] = {"f0_intrDisp.xml", "f0_slamPose.xml", "f0_intrDepth.xml", "f0_extrDepth.xml", "f0.zbuf"};

std::string makeFolder() {
  static const KRV::Testing::FuzzScratch scratch("kw_fuzz_sequence_");
  const std::string folder = scratch.folder().string();
  KRV::ImageRGBA image;
  image.allocate(2, 2);
  const std::vector<unsigned char> png = KRV::encodeImage(image, "png", 1.0f);
  for (const char* name : {"/f0.png", "/f1.png"})
    std::ofstream(folder + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return folder;
}

std::vector<std::string> splitAtNul(const uint8_t* data, size_t size) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\0')
      parts.emplace_back();
    else
      parts.back().push_back(static_cast<char>(data[i]));
  }
  return parts;
}

// Each ';'-separated entry below the folder; entries that could leave it are dropped.
std::string confine(const std::string& folder, const std::string& pattern) {
  std::string confined;
  size_t begin = 0;
  while (begin <= pattern.size()) {
    size_t end = pattern.find(';', begin);
    if (end == std::string::npos) end = pattern.size();
    const std::string entry = pattern.substr(begin, end - begin);
    if (entry.find("..") == std::string::npos && entry.find(':') == std::string::npos &&
        entry.find('\\') == std::string::npos) {
      if (!confined.empty()) confined += ';';
      confined += folder + "/" + entry;
    }
    begin = end + 1;
  }
  return confined;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    KRV::Log::the().setListener([](const char*, int) {});
    return makeFolder();
  }();
  const std::vector<std::string> parts = splitAtNul(data, size);
  for (size_t k = 0; k < 5; ++k) {
    const std::string path = folder + "/" + kSideFiles[k];
    if (k + 1 < parts.size())
      std::ofstream(path, std::ios::binary).write(parts[k + 1].data(), static_cast<std::streamsize>(parts[k + 1].size()));
    else
      std::remove(path.c_str());
  }
  try {
    KRV::ImageSequence sequence(confine(folder, parts[0]));
    KRV::ImageSequenceFrame::Options options{true, true, true};
    for (int frame = 0; frame < 3; ++frame) {
      sequence.updateFileList(options);
      sequence.nextImage();
    }
  } catch (const KRV::Exception&) {
  }
  return 0;
}
