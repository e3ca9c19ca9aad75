// Side-by-side of model trackers on the textured box: each starts from the
// true pose of the first frame and tracks the sequence; the table gives the
// tracked fraction, the translation and rotation errors against the ground
// truth over the tracked frames, and the mean time per frame on one thread.
//
//   kwModelTrackerSideBySide [--sequence <folder>] [--truth <file>]
//                            [--model <obj>] [--frames <n>] [--tracker <folder>]
//
// --sequence: "frame<iiiii>.png" with "frame<iiiii>_intrDisp.xml" (the
// image-sequence source's files, the index with 5 digits); --truth: its ground-truth file (default
// <folder>/groundTruth.txt); --model: the OBJ of the box, in metres (default: the
// textured box written into a scratch folder). Without --sequence the
// OpenCV-drawn orbit of the textured box is written into the scratch folder
// and read back from there. --frames: how many frames to track (default 50,
// the orbit's length). --tracker: the folder of our tracker's configuration
// "boxTracker.json" and its model "box.obj" in millimetres (default: the
// rendered box demo). The rendered demo is tracked with
//   --sequence <demo>/sequence --truth <demo>/groundTruth.txt
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CaoModel.h"
#include "PipelineFrameTracker.h"
#include "SequenceReader.h"
#include "SideBySideTable.h"
#include "TestSupport/KRVTestTexturedBox.h"
#include "TestSupport/KRVTestWarpedBox.h"
#include "ViSPReferenceTracker.h"

using namespace KRV;
using namespace KRV::Bench;
using namespace KRV::Testing;

namespace {

class ViSPRow : public FrameTracker {
 public:
  explicit ViSPRow(std::string caoFile) : caoFile_(std::move(caoFile)) {}
  std::string name() const override { return "ViSP EDGE|KLT"; }
  void start(const Sequence& sequence, const EuclideanTransform& pose) override {
    tracker_ = std::make_unique<ViSPReferenceTracker>(caoFile_, sequence.intrinsics);
    tracker_->start(sequence.frames.front().image, pose);
  }
  std::optional<EuclideanTransform> track(const SequenceFrame& frame) override { return tracker_->track(frame.image); }

 private:
  std::string caoFile_;
  std::unique_ptr<ViSPReferenceTracker> tracker_;
};

/// A folder of its own under the temporary folder, removed on exit.
struct ScratchFolder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kw_sidebyside_" + std::to_string(::getpid()));
  ScratchFolder() {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

int usage(const char* message) {
  std::fprintf(stderr,
               "%s\nusage: kwModelTrackerSideBySide [--sequence <folder>] [--truth <file>] [--model <obj>] "
               "[--frames <n>] [--tracker <folder>]\n",
               message);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string sequenceFolder, truthFile, model, trackerFolder = KW_DEMO_DATA_DIR;
  unsigned frames = 50;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage(("missing value of " + arg).c_str());
    const std::string value = argv[++i];
    if (arg == "--sequence") {
      sequenceFolder = value;
    } else if (arg == "--truth") {
      truthFile = value;
    } else if (arg == "--model") {
      model = value;
    } else if (arg == "--tracker") {
      trackerFolder = value;
    } else if (arg == "--frames") {
      char* end = nullptr;
      const unsigned long n = std::strtoul(value.c_str(), &end, 10);
      if (value.empty() || *end || value[0] == '-' || n < 1 || n > 100000) return usage("--frames must be 1 to 100000");
      frames = unsigned(n);
    } else {
      return usage(("unknown option " + arg).c_str());
    }
  }
  if (!truthFile.empty() && sequenceFolder.empty()) return usage("--truth needs --sequence");

  try {
    // One thread for both rows: ViSP's and the renderer's rasteriser.
    ViSP::useOneThread();
    setenv("LP_NUM_THREADS", "1", 0);
    ScratchFolder scratch;
    if (model.empty()) model = TexturedBox::writeModelFiles(scratch.path / "model");
    if (model.find(':') == std::string::npos) model = "file:" + std::filesystem::absolute(model).string();
    if (sequenceFolder.empty()) {
      sequenceFolder = (scratch.path / "sequence").string();
      // Always the 50-frame orbit, so that the motion per frame does not
      // depend on how many frames are tracked.
      std::vector<Testing::GroundTruthPose> poses = WarpedBox::orbit(50);
      if (frames < poses.size()) poses.resize(frames);
      WarpedBox::writeSequence(sequenceFolder, poses);
    }
    if (truthFile.empty()) truthFile = (std::filesystem::path(sequenceFolder) / "groundTruth.txt").string();
    const Sequence sequence = readSequence(sequenceFolder, truthFile, frames);

    const std::string caoFile = (scratch.path / "box.cao").string();
    const PolyhedronFaces box = writeCaoFile(model, caoFile);
    // ViSP takes a face's visibility from its corners' order.
    if (!facesPointOutwards(box))
      throw std::runtime_error("the faces of " + model +
                               " do not all turn counter-clockwise seen from outside (a convex model is expected)");
    std::printf("sequence: %zu frames of %s; model: %s (%zu points, %zu faces)\n", sequence.frames.size(),
                sequenceFolder.c_str(), model.c_str(), box.points.size(), box.faces.size());

    // The rows of the table; another tracker joins by adding its FrameTracker.
    std::vector<std::unique_ptr<FrameTracker>> trackers;
    trackers.push_back(std::make_unique<ViSPRow>(caoFile));
    trackers.push_back(std::make_unique<PipelineFrameTracker>(demoTrackerConfig(trackerFolder)));
    std::vector<TableRow> rows;
    for (const auto& tracker : trackers) rows.push_back(runTracker(*tracker, sequence));
    std::fputs(formatTable(rows).c_str(), stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kwModelTrackerSideBySide: %s\n", e.what());
    return 1;
  }
  return 0;
}
