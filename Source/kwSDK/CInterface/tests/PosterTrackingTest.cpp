/* The poster tracker end to end through the C interface: a host writes a
 * textured poster picture (640 x 480, 0.3 m wide), creates "PosterTracker"
 * from a tracker configuration and injects frames of the poster rendered at
 * known camera poses (2x supersampled, blur sigma 0.8, noise sigma 3): a
 * moving approach, a bar occluding the poster's middle third and then its
 * right third, the camera looking away at a plain noisy wall, and the
 * poster coming back into view. No frame of the wall may be reported
 * tracked, and no tracked frame may carry a wrong pose. The pose comes from the
 * worker's extrinsic events, the state from the node's tracking state. The
 * program uses the SDK through kwSDK.h only; OpenCV draws the frames.
 *
 * KW_POSTER_FRAMES scales the sequence (48 frames by default, 40 at least;
 * each phase keeps its share, the occlusion at least twelve frames). */
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kwCAnswers.h"
#include "kwCHost.h"
#include "kwCPosterScene.h"

namespace {

using namespace kwPoster;

const char* const kNode = "poster";

int frameCount() {
  const char* value = std::getenv("KW_POSTER_FRAMES");
  const int count = value ? std::atoi(value) : 0;
  return count >= 40 ? count : 48;
}

enum class Phase { Approach, Occluded, Away, Back };

struct Step {
  Phase phase;
  kwHost::Pose truth;
  Bar occluder;
};

/* The approach (3/8 of the frames), the occlusion (1/8: the bar over the
 * middle third, then over the right third), looking away (1/8), the return
 * (3/8). */
std::vector<Step> sequence(int frames) {
  std::vector<Step> steps;
  // At least twelve occluded frames: enough failed corner alignments for the
  // corner tracker to give up its corners before the camera turns away.
  const int approach = frames * 3 / 8, occluded = std::max(frames / 8, 12), away = frames / 8;
  for (int i = 0; i < frames; ++i) {
    const double u = double(i) / frames;
    Phase phase = Phase::Back;
    if (i < approach)
      phase = Phase::Approach;
    else if (i < approach + occluded)
      phase = Phase::Occluded;
    else if (i < approach + occluded + away)
      phase = Phase::Away;
    const double shift = phase == Phase::Away ? 2.0 : 0.02 * std::sin(6.0 * u);
    Bar occluder = Bar::None;
    if (phase == Phase::Occluded) occluder = i < approach + occluded / 2 ? Bar::MiddleThird : Bar::RightThird;
    steps.push_back(
        {phase, posterPose(1.3 - 0.3 * u, 15.0 * std::sin(4.0 * u), -10.0 + 20.0 * u, shift), occluder});
  }
  return steps;
}

struct ScratchFolder {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kwC_poster_tracking_" + std::to_string(::getpid()));
  ScratchFolder() { std::filesystem::create_directories(dir); }
  ~ScratchFolder() { std::filesystem::remove_all(dir); }
};

}  // namespace

int main() {
  kwStartCapture();
  ScratchFolder scratch;
  const cv::Mat picture = posterPicture();
  const std::string picturePath = (scratch.dir / "poster.png").string();
  CHECK(cv::imwrite(picturePath, picture));

  kwWorker* worker = kwNew_SyncWorker();
  CHECK(kwWorker_Start(worker));
  kwHost::SdkPose event;
  CHECK(kwWorker_AddExtrinsicDataListener(worker, kwHost::recordPose, &event));
  const std::string config =
      "{\"type\":\"KorvelleTrackerConfig\",\"version\":1,\"tracker\":{\"type\":\"PosterTracker\",\"version\":1,"
      "\"name\":\"poster\",\"parameters\":{\"imageURI\":\"file:" +
      picturePath +
      "\",\"realWidth\":0.3}},\"inputs\":[{\"type\":\"inject\",\"name\":\"cam\",\"data\":{\"calibration\":"
      POSTER_CALIBRATION "}}]}";
  Answer* a = createTracker(worker, config.c_str());
  CHECK(a->errorNull);
  if (!a->errorNull) {
    fprintf(stderr, "createTracker: %s\n", a->error);
    kwHost::dumpLines();
  }
  runSync(worker, "{\"name\":\"runTracking\"}", nullptr);
  kwImageWrapper* image = kwNew_ImageWrapper(3);

  const std::vector<Step> steps = sequence(frameCount());
  struct Tally {
    int frames = 0, tracked = 0;
    double worst = 0, sum = 0;
  } tally[4];
  int firstBack = -1, backIndex = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    event = kwHost::SdkPose();
    kwHost::injectAndRun(worker, image, "cam",
                         renderFrame(picture, step.truth, step.occluder, static_cast<unsigned>(i + 1)));
    kwWorker_PollEvents(worker);
    CHECK(event.present);
    const std::string state = kwHost::trackingState(worker, kNode);
    const bool tracked = state.find("\"tracked\"") != std::string::npos;
    Tally& t = tally[static_cast<int>(step.phase)];
    ++t.frames;
    if (step.phase == Phase::Back) ++backIndex;
    if (step.phase == Phase::Away) {
      // Nothing to see: lost, and no valid pose.
      CHECK(!tracked);
      CHECK(!event.valid);
      if (tracked || event.valid)
        printf("frame %zu: reported %s with the poster out of view, t (%.3f, %.3f, %.3f)\n", i,
               tracked ? "tracked" : "lost", event.t[0], event.t[1], event.t[2]);
      kwClearLines();
      continue;
    }
    // The state and the pose agree: a lost frame carries no valid pose.
    CHECK(tracked == event.valid);
    if (!tracked || !event.valid) {
      printf("frame %zu: not tracked\n", i);
      kwClearLines();
      continue;
    }
    if (step.phase == Phase::Back && firstBack < 0) firstBack = backIndex;
    const double error = cornerError({event.R, event.t}, step.truth);
    if (error > 2.0) printf("frame %zu: corner error %.3f px\n", i, error);
    ++t.tracked;
    t.worst = std::max(t.worst, error);
    t.sum += error;
    kwClearLines();
  }
  const char* names[] = {"approach", "occluded", "away", "back"};
  for (int p = 0; p < 4; ++p)
    printf("%s: %d of %d frames tracked, corner error mean %.3f px, worst %.3f px\n", names[p], tally[p].tracked,
           tally[p].frames, tally[p].tracked ? tally[p].sum / tally[p].tracked : 0.0, tally[p].worst);
  printf("re-detected in frame %d after the return\n", firstBack);
  // The first frame detects; every later frame of the approach tracks.
  CHECK(tally[0].tracked >= tally[0].frames - 1);
  CHECK(tally[0].worst < 2.0);
  // Under a bar over a third of the poster a frame is tracked or reported
  // lost, never tracked at a wrong pose: the corners under the bar are
  // extrapolated from the visible two thirds, so they may lie a few pixels
  // off (about 5 % of the poster's side at most).
  CHECK(tally[1].worst < 8.0);
  // The poster is found again within three frames and tracked from then on.
  CHECK(firstBack >= 1 && firstBack <= 3);
  CHECK(tally[3].tracked >= tally[3].frames - (firstBack - 1));
  CHECK(tally[3].worst < 2.0);

  kwDelete_ImageWrapper(image);
  kwWorker_Stop(worker);
  kwDelete_Worker(worker);
  kwClearLines();
  return kwTestResult();
}
