// Side-by-side of model trackers on the textured box: each starts from the
// true pose of the first frame and tracks the sequence; the table gives the
// share of frames with a pose, within 2 cm & 2 degrees and within 5 cm & 5
// degrees of the ground truth, the median and largest errors, the frames
// reported "tracked" while more than 2 cm or 2 degrees off, the lost frames,
// the re-inits (and those more than 5 cm or 5 degrees off), and the time per
// frame on one thread (mean, median, p95, max; p95 over ViSP EDGE|KLT's).
//
//   kwModelTrackerSideBySide [--sequence <folder>] [--truth <file>]
//                            [--model <obj>] [--frames <n>] [--tracker <folder>]
//                            [--handheld <name>|all] [--keep <folder>] [--auto-init]
//                            [--fps <rate>] [--shake <variant>] [--realdata <folder>]
//
// --realdata: a real camera sequence as the shared real-footage folders hold
// it (see RealFootageReader.h), judged against the open-source peer's poses
// where it gives them, every tracker starting from the folder's start pose;
// our tracker runs with its defaults (only "modelURI" and "metric" set) on
// the folder's model.obj. ViSP's rows take that model as a .cao and need its
// faces turning outwards as a convex model's do; for another model they are
// left out. The bounds of the table are those of the rendered sequences (2
// cm & 2 degrees for "tracked-wrong"); the peer's poses are no ground truth.
//
// --handheld: the hand-held sequence of that name (TestSupport's
// HandHeld::sequenceNames; "all": each of them in turn), drawn at 640 x 480
// into the scratch folder, or into <folder>/<name> with --keep (drawn there
// once and read again when its ground truth is already there).
// --shake: the hand-held sequences with that shake variant (default 0, the
// table's own; another gives the same path with other random shake, blur and
// noise, drawn into "<name>-shake<variant>" with --keep). One optimum of
// the edges more or less on one frame changes a row by several frames, so
// a change to the tracker is judged over several variants.
// --auto-init: one more row, our tracker with the demo configuration's
// auto-init and workspace (its templates read from the demo's
// "autoInitCache/"), which searches the object again after losing it.
// --sequence: "frame<iiiii>.png" with "frame<iiiii>_intrDisp.xml" (the
// image-sequence source's files, the index with 5 digits); --truth: its ground-truth file (default
// <folder>/groundTruth.txt); --model: the OBJ of the box, in metres (default: the
// textured box written into a scratch folder). Without --sequence the
// OpenCV-drawn orbit of the textured box is written into the scratch folder
// and read back from there. --frames: how many frames to track (default 50,
// the orbit's length). --tracker: the folder of our tracker's configuration
// "boxTracker.json" and its model "box.obj" in millimetres (default: the
// rendered box demo). --fps: hand the frames in at that rate, as a camera
// delivers them, so that work a tracker leaves to the background has the
// time between frames (default 0: one after the other). The rendered demo is tracked with
//   --sequence <demo>/sequence --truth <demo>/groundTruth.txt
#include <unistd.h>

#include <algorithm>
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
#include "RealFootageReader.h"
#include "SequenceReader.h"
#include "SideBySideTable.h"
#include "TestSupport/KRVTestHandHeldSequences.h"
#include "TestSupport/KRVTestTexturedBox.h"
#include "TestSupport/KRVTestWarpedBox.h"
#include "ViSPReferenceTracker.h"

using namespace KRV;
using namespace KRV::Bench;
using namespace KRV::Testing;

namespace {

class ViSPRow : public FrameTracker {
 public:
  ViSPRow(std::string caoFile, ViSP::Features features) : caoFile_(std::move(caoFile)), features_(features) {}
  std::string name() const override { return features_ == ViSP::Features::Edge ? "ViSP EDGE" : "ViSP EDGE|KLT"; }
  void start(const Sequence& sequence, const EuclideanTransform& pose) override {
    tracker_ = std::make_unique<ViSPReferenceTracker>(caoFile_, sequence.intrinsics, features_);
    tracker_->start(sequence.frames.front().image, pose);
  }
  std::optional<EuclideanTransform> track(const SequenceFrame& frame) override { return tracker_->track(frame.image); }

 private:
  std::string caoFile_;
  ViSP::Features features_;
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
               "[--frames <n>] [--tracker <folder>] [--handheld <name>|all] [--keep <folder>] [--auto-init] "
               "[--fps <rate>] [--shake <variant>] [--realdata <folder>]\n",
               message);
  return 2;
}

// A whole decimal number from low to high (no sign, nothing after it) into
// count; false, with count untouched, otherwise.
bool parseCount(const std::string& value, unsigned long low, unsigned long high, unsigned& count) {
  char* end = nullptr;
  const unsigned long n = std::strtoul(value.c_str(), &end, 10);
  if (value.empty() || *end || value[0] == '-' || n < low || n > high) return false;
  count = unsigned(n);
  return true;
}

/// The side-by-side on a real sequence (see --realdata).
int runRealFootage(const std::filesystem::path& folder, unsigned frames, double framesPerSecond,
                   const std::filesystem::path& scratch) {
  const Sequence sequence = readRealFootage(folder, frames);
  const std::filesystem::path model = folder / "model.obj";
  const std::string caoFile = (scratch / "model.cao").string();
  const PolyhedronFaces faces = writeCaoFile("file:" + std::filesystem::absolute(model).string(), caoFile);
  std::size_t judged = 0;
  for (const SequenceFrame& frame : sequence.frames) judged += frame.judged;
  std::printf("\nsequence: %zu frames of %s (%zu with the peer's pose); model: %s (%zu points, %zu faces)\n",
              sequence.frames.size(), folder.string().c_str(), judged, model.string().c_str(), faces.points.size(),
              faces.faces.size());
  std::vector<std::unique_ptr<FrameTracker>> trackers;
  const bool visp = facesPointOutwards(faces);
  if (visp) {
    trackers.push_back(std::make_unique<ViSPRow>(caoFile, ViSP::Features::Edge));
    trackers.push_back(std::make_unique<ViSPRow>(caoFile, ViSP::Features::EdgeKlt));
  } else {
    std::printf("ViSP's rows left out: the faces of %s do not all turn outwards as a convex model's do\n",
                model.string().c_str());
  }
  trackers.push_back(std::make_unique<PipelineFrameTracker>(defaultTrackerConfig(model)));
  static_cast<PipelineFrameTracker&>(*trackers.back()).setName("Korvelle (defaults)");
  std::vector<TableRow> rows;
  for (const auto& tracker : trackers) rows.push_back(runTracker(*tracker, sequence, framesPerSecond));
  std::fputs(formatTable(rows, visp ? 1 : rows.size()).c_str(), stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string sequenceFolder, truthFile, model, trackerFolder = KW_DEMO_DATA_DIR, handheld, keep, realdata;
  unsigned frames = 50, shake = 0;
  double framesPerSecond = 0.0;
  bool framesGiven = false, autoInit = false, shakeGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--auto-init") {
      autoInit = true;
      continue;
    }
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
    } else if (arg == "--handheld") {
      handheld = value;
      const auto& names = HandHeld::sequenceNames();
      if (value != "all" && std::find(names.begin(), names.end(), value) == names.end())
        return usage(("unknown hand-held sequence " + value).c_str());
    } else if (arg == "--realdata") {
      realdata = value;
    } else if (arg == "--keep") {
      keep = value;
    } else if (arg == "--frames") {
      if (!parseCount(value, 1, 100000, frames)) return usage("--frames must be 1 to 100000");
      framesGiven = true;
    } else if (arg == "--shake") {
      if (!parseCount(value, 0, 1000, shake)) return usage("--shake must be 0 to 1000");
      shakeGiven = true;
    } else if (arg == "--fps") {
      char* end = nullptr;
      const double rate = std::strtod(value.c_str(), &end);
      if (value.empty() || *end || !(rate >= 0.0 && rate <= 1000.0)) return usage("--fps must be 0 to 1000");
      framesPerSecond = rate;
    } else {
      return usage(("unknown option " + arg).c_str());
    }
  }
  if (!truthFile.empty() && sequenceFolder.empty()) return usage("--truth needs --sequence");
  if (!handheld.empty() && !sequenceFolder.empty()) return usage("--handheld and --sequence exclude each other");
  if (!keep.empty() && handheld.empty()) return usage("--keep needs --handheld");
  if (shakeGiven && handheld.empty()) return usage("--shake needs --handheld");
  if (!realdata.empty() && (!sequenceFolder.empty() || !handheld.empty() || !model.empty() || autoInit))
    return usage("--realdata excludes --sequence, --handheld, --model and --auto-init");

  try {
    // One thread for both rows: ViSP's and the renderer's rasteriser.
    ViSP::useOneThread();
    setenv("LP_NUM_THREADS", "1", 0);
    ScratchFolder scratch;
    if (!realdata.empty()) return runRealFootage(realdata, framesGiven ? frames : 100000, framesPerSecond, scratch.path);
    if (model.empty()) model = TexturedBox::writeModelFiles(scratch.path / "model");
    if (model.find(':') == std::string::npos) model = "file:" + std::filesystem::absolute(model).string();
    const std::string caoFile = (scratch.path / "box.cao").string();
    const PolyhedronFaces box = writeCaoFile(model, caoFile);
    // ViSP takes a face's visibility from its corners' order.
    if (!facesPointOutwards(box))
      throw std::runtime_error("the faces of " + model +
                               " do not all turn counter-clockwise seen from outside (a convex model is expected)");

    // The sequences to run: one folder each.
    std::vector<std::pair<std::string, std::string>> runs;  // folder, truth file
    if (!handheld.empty()) {
      const std::vector<std::string> names =
          handheld == "all" ? HandHeld::sequenceNames() : std::vector<std::string>{handheld};
      const std::filesystem::path root = keep.empty() ? scratch.path / "handheld" : std::filesystem::path(keep);
      if (!framesGiven) frames = 100000;
      for (const std::string& name : names) {
        const std::filesystem::path folder = root / (shake == 0 ? name : name + "-shake" + std::to_string(shake));
        if (keep.empty() || !std::filesystem::exists(folder / "groundTruth.txt")) {
          std::printf("drawing the hand-held sequence %s into %s\n", name.c_str(), folder.string().c_str());
          std::fflush(stdout);
          HandHeld::writeSequence(folder, HandHeld::Camera{}, HandHeld::makeSequence(name, shake));
        }
        runs.emplace_back(folder.string(), (folder / "groundTruth.txt").string());
      }
    } else {
      if (sequenceFolder.empty()) {
        sequenceFolder = (scratch.path / "sequence").string();
        // Always the 50-frame orbit, so that the motion per frame does not
        // depend on how many frames are tracked.
        std::vector<Testing::GroundTruthPose> poses = WarpedBox::orbit(50);
        if (frames < poses.size()) poses.resize(frames);
        WarpedBox::writeSequence(sequenceFolder, poses);
      }
      if (truthFile.empty()) truthFile = (std::filesystem::path(sequenceFolder) / "groundTruth.txt").string();
      runs.emplace_back(sequenceFolder, truthFile);
    }

    for (const auto& [folder, truth] : runs) {
      const Sequence sequence = readSequence(folder, truth, frames);
      std::printf("\nsequence: %zu frames of %s; model: %s (%zu points, %zu faces)\n", sequence.frames.size(),
                  folder.c_str(), model.c_str(), box.points.size(), box.faces.size());
      // The rows of the table; another tracker joins by adding its FrameTracker.
      std::vector<std::unique_ptr<FrameTracker>> trackers;
      trackers.push_back(std::make_unique<ViSPRow>(caoFile, ViSP::Features::Edge));
      trackers.push_back(std::make_unique<ViSPRow>(caoFile, ViSP::Features::EdgeKlt));
      trackers.push_back(std::make_unique<PipelineFrameTracker>(demoTrackerConfig(trackerFolder)));
      if (autoInit) {
        trackers.push_back(std::make_unique<PipelineFrameTracker>(demoTrackerConfig(trackerFolder, true)));
        static_cast<PipelineFrameTracker&>(*trackers.back()).setName("Korvelle + auto-init");
      }
      std::vector<TableRow> rows;
      for (const auto& tracker : trackers) rows.push_back(runTracker(*tracker, sequence, framesPerSecond));
      std::fputs(formatTable(rows, 1).c_str(), stdout);
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kwModelTrackerSideBySide: %s\n", e.what());
    return 1;
  }
  return 0;
}
