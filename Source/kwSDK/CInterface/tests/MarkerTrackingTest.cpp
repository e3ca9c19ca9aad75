/* Square-marker tracking end to end through the C interface: a host renders
 * a plane of four 4x4 markers (ids 0-3, 0.1 m, centres at (+-0.15, +-0.15))
 * at known camera poses, injects the frames into an "inject" source and reads
 * back the pose that the test plug-in's pipe tracker computes with the
 * built-in multi-marker pipe "MarkerTrackAP" (detection, local poses,
 * RANSAC over the markers, refinement on the consistent markers' corners).
 * The world document and the pipe documents are written by the host; the
 * pipe is the template's, with the image conversions in front. The host runs
 * OpenCV's marker chain on the same frames as the yardstick. The program uses
 * the SDK through kwSDK.h only; OpenCV renders and checks. */
#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport/KRVTestMarkerScene.h"
#include "kwCAnswers.h"
#include "kwCHost.h"

#ifndef KW_MARKER_PIPE_TEMPLATE
#error "KW_MARKER_PIPE_TEMPLATE must name the multi-marker pipe template"
#endif

namespace {

using kwHost::Pose;
using kwHost::PoseErrors;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kFocal = 600.0;
constexpr double kHalfSide = 0.05;
constexpr double kCentre = 0.15;
constexpr int kFrames = 50;
const char* const kNode = "markers";
const char* const kPoseKey = "World_Aligned.TrackedObject.ExtrinsicData";

const cv::Matx33d K(kFocal, 0.0, 0.5 * kWidth, 0.0, kFocal, 0.5 * kHeight, 0.0, 0.0, 1.0);
const cv::Ptr<cv::aruco::Dictionary> kDictionary = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50);

/* The centre of marker `id` on the plane: ids 0, 1 on top (+y), 2, 3 below. */
cv::Point2d markerCentre(int id) { return {id % 2 == 0 ? -kCentre : kCentre, id < 2 ? kCentre : -kCentre}; }

/* The printed top-left corner first, then clockwise (+y is the printed top). */
std::vector<cv::Point3f> markerCorners(int id) {
  const cv::Point2d c = markerCentre(id);
  const double h = kHalfSide;
  return {cv::Point3f(float(c.x - h), float(c.y + h), 0), cv::Point3f(float(c.x + h), float(c.y + h), 0),
          cv::Point3f(float(c.x + h), float(c.y - h), 0), cv::Point3f(float(c.x - h), float(c.y - h), 0)};
}

// ---------------------------------------------------------------- documents

/* The inner 4x4 cells of marker `id`, row by row, white 1. */
std::string codeLine(int id, int row) {
  cv::Mat drawing;
  cv::aruco::drawMarker(kDictionary, id, 60, drawing, 1);
  std::string line;
  for (int c = 1; c <= 4; ++c) line += drawing.at<unsigned char>((row + 1) * 10 + 5, c * 10 + 5) > 127 ? '1' : '0';
  return line;
}

/* The world in the form of the multi-marker data template: one tracked
 * object per marker, shifted by `shift` metres along x for marker
 * `shiftedId`, and World_Aligned with its tracked object. */
std::string worldDocument(int shiftedId = -1, double shift = 0.0) {
  std::ostringstream out;
  out << "<?xml version='1.0'?>\n<Korvelle2 version='2.0'>\n<DataSet>\n<World key='World'>\n";
  for (int id = 0; id < 4; ++id) {
    const cv::Point2d c = markerCentre(id);
    out << "  <TrackedObject key='Marker_" << id << "'>\n"
        << "    <ExtrinsicData bUseQuaternion='1' calibrated='0' key='ExtrinsicData' t='0'>\n"
        << "      <R rotation='1 0 0 &#xA;'/>\n      <t translation='0 0 0 &#xA;'/>\n    </ExtrinsicData>\n"
        << "    <Marker key='Marker' AlignmentState='ALIGNED' BitSamples='2' MarkerSamples='6' NBPoints='4'"
        << " UseForInit='0'>\n      <Code";
    for (int r = 0; r < 4; ++r) out << " Line" << r + 1 << "='" << codeLine(id, r) << "'";
    out << "/>\n      <SimilarityTransform>\n        <R rotation='1 0 0 0'/>\n"
        << "        <t translation='[" << c.x + (id == shiftedId ? shift : 0.0) << " " << c.y << " 0]'/>\n"
        << "        <s scale='1'/>\n      </SimilarityTransform>\n"
        << "      <InitSimilarityTransform>\n        <R rotation='1 0 0 0'/>\n        <t translation='[0 0 0]'/>\n"
        << "        <s scale='1'/>\n      </InitSimilarityTransform>\n"
        << "      <AlignmentConstraints ConstraintOffset='[0 0 0]' ConstraintSubspace='[0 0 1]' ConstraintType='1'/>\n"
        << "      <Points3D nb='4'>\n";
    const double h = kHalfSide;
    const double corners[4][2] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}};
    for (const auto& p : corners) out << "        <HomgPoint3d x='" << p[0] << "' y='" << p[1] << "' z='0' w='1'/>\n";
    out << "      </Points3D>\n    </Marker>\n  </TrackedObject>\n";
  }
  out << "  <TrackedObject key='MarkerTrackerInternals'/>\n</World>\n"
      << "<World key='World_Aligned'>\n  <TrackedObject key='TrackedObject'/>\n</World>\n</DataSet>\n</Korvelle2>\n";
  return out.str();
}

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/* The element of the pipe named `name`, nested pipes included ("" when absent). */
std::string pipeElement(const std::string& text, const std::string& name) {
  const std::size_t named = text.find("name='" + name + "'");
  if (named == std::string::npos) return "";
  const std::size_t begin = text.rfind("<ActionPipe", named);
  std::size_t at = begin;
  for (int depth = 0;;) {
    const std::size_t open = text.find("<ActionPipe", at + 1);
    const std::size_t close = text.find("</ActionPipe>", at + 1);
    if (close == std::string::npos) return "";
    if (open < close) {
      ++depth;
      at = open;
    } else if (depth-- > 0) {
      at = close;
    } else {
      return text.substr(begin, close + 13 - begin);
    }
  }
}

/* Replaces the one occurrence of `from`; false when it is not there once. */
bool replaceOnce(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos || text.find(from, at + 1) != std::string::npos) return false;
  text.replace(at, from.size(), to);
  return true;
}

/* The template's "MarkerTrackAP" behind the RGB and grey conversions of the
 * injected image; with `refine`, the detection reads the grey image and
 * refines its corners with the SDK's refiner, in the template's window
 * (one twelfth of the marker's shortest corner distance) or, with
 * `fixedWindow`, in a window of that half size. */
std::string pipeDocument(bool refine, int fixedWindow = 0) {
  std::string track = pipeElement(readText(KW_MARKER_PIPE_TEMPLATE), "MarkerTrackAP");
  CHECK(!track.empty());
  if (refine) {
    CHECK(replaceOnce(track, "UseKrvCornerRefinement='0'", "UseKrvCornerRefinement='1'"));
    CHECK(replaceOnce(track, "<key val='CurrentImageRGB'/>", "<key val='CurrentImageGrey'/>"));
    if (fixedWindow > 0) {
      CHECK(replaceOnce(track, "UseAdaptiveRefinementSize='1'", "UseAdaptiveRefinementSize='0'"));
      CHECK(replaceOnce(track, "KrvRefinementWindow='20'", "KrvRefinementWindow='" + std::to_string(fixedWindow) + "'"));
    }
  }
  return "<?xml version='1.0'?>\n<Korvelle2 version='2.0'>\n<ActionPipe category='Action' enabled='1' name='main'>\n"
         "<ImageConvertAction_RGBA_RGB><Keys><key val='CurrentImageRGBA'/><key val='CurrentImageRGB'/></Keys>"
         "</ImageConvertAction_RGBA_RGB>\n"
         "<ImageConvertAction_RGBA_GREY><Keys><key val='CurrentImageRGBA'/><key val='CurrentImageGrey'/></Keys>"
         "</ImageConvertAction_RGBA_GREY>\n" +
         track + "\n</ActionPipe>\n</Korvelle2>\n";
}

/* A folder of its own under the temporary folder, removed at the end. */
struct ScratchFolder {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kwC_marker_tracking_" + std::to_string(::getpid()));
  ScratchFolder() { std::filesystem::create_directories(dir); }
  ~ScratchFolder() { std::filesystem::remove_all(dir); }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(dir / name) << text;
    return (dir / name).string();
  }
};

// ------------------------------------------------------------------- frames

struct Frame {
  Pose truth;
  cv::Mat image;
  /* Every corner of the four markers lies 20 px inside the image. */
  bool allMarkers = false;
};

/* The marker plane as a texture: 6-cell markers of 40-pixel cells, 12 cells
 * apart and from the edge, so that texel (u, v) lies at
 * ((u + 0.5) c - 0.4, 0.4 - (v + 0.5) c) on the plane, c = 1/2400 m. */
const KRV::Testing::MarkerBoard& markerPlane() {
  static const KRV::Testing::MarkerBoard board = KRV::Testing::makeMarkerBoard(
      {0, 1, 2, 3},
      [](int id, int side) {
        cv::Mat drawing;
        cv::aruco::drawMarker(kDictionary, id, side, drawing, 1);
        return drawing;
      },
      2, 6, 40, 12);
  return board;
}

Frame renderFrame(const Pose& pose, uint32_t seed) {
  const double c = 1.0 / 2400.0;
  const cv::Matx33d texelToPlane(c, 0, 0.5 * c - 0.4, 0, -c, 0.4 - 0.5 * c, 0, 0, 1);
  const cv::Matx33d planeToImage = K * cv::Matx33d(pose.R(0, 0), pose.R(0, 1), pose.t[0], pose.R(1, 0), pose.R(1, 1),
                                                   pose.t[1], pose.R(2, 0), pose.R(2, 1), pose.t[2]);
  KRV::Testing::MarkerSceneOptions options;
  options.imageSize = cv::Size(kWidth, kHeight);
  options.blurSigma = 0.8;
  options.noiseSigma = 4;
  std::mt19937 rng(seed);
  const KRV::Testing::MarkerScene scene =
      KRV::Testing::renderMarkerScene(markerPlane(), planeToImage * texelToPlane, options, rng);
  Frame frame{pose, scene.image, true};
  for (const KRV::Testing::SceneMarker& marker : scene.markers)
    for (const cv::Point2f& p : marker.corners)
      if (p.x < 20 || p.y < 20 || p.x > kWidth - 21 || p.y > kHeight - 21) frame.allMarkers = false;
  return frame;
}

/* Looking at the plane's front (+z) from 0.6 to 1.2 m, tilted by up to 35
 * degrees about an axis in the image plane, any roll, a small offset. */
Pose randomPose(uint32_t& state) {
  const cv::Matx33d facing(1, 0, 0, 0, -1, 0, 0, 0, -1);
  const double distance = 0.6 + 0.6 * kwHost::uniform(state);
  const double tilt = 35.0 * kwHost::uniform(state) * CV_PI / 180.0;
  const double axisDirection = 2.0 * CV_PI * kwHost::uniform(state);
  const double roll = 2.0 * CV_PI * kwHost::uniform(state);
  const cv::Vec3d axis(std::cos(axisDirection), std::sin(axisDirection), 0.0);
  const cv::Matx33d R = kwHost::axisAngle(axis, tilt) * kwHost::axisAngle(cv::Vec3d(0, 0, 1), roll) * facing;
  const cv::Vec3d offset((kwHost::uniform(state) - 0.5) * 0.1 * distance,
                         (kwHost::uniform(state) - 0.5) * 0.1 * distance, 0.0);
  return {R, cv::Vec3d(0, 0, distance) + offset};
}

/* Facing the plane at `distance`, with marker `id` in the image centre. */
Pose poseOnMarker(int id, double distance) {
  const cv::Matx33d R(1, 0, 0, 0, -1, 0, 0, 0, -1);
  const cv::Point2d c = markerCentre(id);
  return {R, cv::Vec3d(0, 0, distance) - R * cv::Vec3d(c.x, c.y, 0)};
}

/* OpenCV's chain on the frame: marker corners refined to sub-pixels, the
 * iterative pose on the corners of all markers found. */
bool openCvPose(const cv::Mat& grey, cv::Matx33d& R, cv::Vec3d& t) {
  cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
  parameters->cornerRefinementMethod = cv::aruco::CORNER_REFINE_SUBPIX;
  std::vector<std::vector<cv::Point2f>> corners;
  std::vector<int> ids;
  cv::aruco::detectMarkers(grey, kDictionary, corners, ids, parameters);
  std::vector<cv::Point3f> object;
  std::vector<cv::Point2f> image;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    if (ids[k] < 0 || ids[k] > 3) continue;
    const std::vector<cv::Point3f> world = markerCorners(ids[k]);
    object.insert(object.end(), world.begin(), world.end());
    image.insert(image.end(), corners[k].begin(), corners[k].end());
  }
  if (object.size() != 16) return false;
  cv::Vec3d rvec;
  if (!cv::solvePnP(object, image, K, cv::noArray(), rvec, t, false, cv::SOLVEPNP_ITERATIVE)) return false;
  cv::Rodrigues(rvec, R);
  return true;
}

// ------------------------------------------------------------------ tracker

/* The frames are drawn with K, pixel centres at integers; the SDK puts
 * them at i + 0.5, so the same camera has its principal point at
 * (320.5, 240.5): cx = 320.5 / 640, cy = 240.5 / 480. */
#define MARKER_CALIBRATION                                                                          \
  "{\"width\":640,\"height\":480,\"fx\":0.9375,\"fy\":1.25,\"cx\":0.50078125,\"cy\":0.50104166666666667," \
  "\"s\":0,\"k1\":0,\"k2\":0,\"k3\":0,\"k4\":0,\"k5\":0,\"calibrated\":true}"

/* A worker with the plug-in's pipe tracker on the two documents. */
class Tracker {
 public:
  Tracker(const std::string& pipe, const std::string& world) {
    worker_ = kwNew_SyncWorker();
    CHECK(kwWorker_LoadPlugin(worker_, "PoseTest"));
    const std::string config =
        "{\"type\":\"KorvelleTrackerConfig\",\"version\":1,\"tracker\":{\"type\":\"pipeTestTracker\",\"version\":1,"
        "\"name\":\"markers\",\"parameters\":{\"pipe\":\"file:" + pipe + "\",\"dataSet\":\"file:" + world +
        "\",\"pose\":\"" + kPoseKey + "\",\"state\":[\"World.Marker_0.Marker\",\"World.Marker_1.Marker\","
        "\"World.Marker_2.Marker\",\"World.Marker_3.Marker\",\"World_Aligned.TrackedObject\","
        "\"World_Aligned.TrackedObject.Correspondences\"]}},"
        "\"inputs\":[{\"type\":\"inject\",\"name\":\"cam\",\"data\":{\"calibration\":" MARKER_CALIBRATION "}}]}";
    Answer* a = createTracker(worker_, config.c_str());
    CHECK(a->errorNull);
    if (!a->errorNull) {
      fprintf(stderr, "%s\n", a->error);
      kwHost::dumpLines();
    }
    runSync(worker_, "{\"name\":\"runTracking\"}", nullptr);
    image_ = kwNew_ImageWrapper(3);
  }
  ~Tracker() {
    kwDelete_ImageWrapper(image_);
    kwDelete_Worker(worker_);
  }
  Tracker(const Tracker&) = delete;
  Tracker& operator=(const Tracker&) = delete;

  kwHost::SdkPose run(const cv::Mat& grey) {
    kwHost::injectAndRun(worker_, image_, "cam", grey);
    state_ = kwHost::trackingState(worker_, kNode);
    return kwHost::sdkPose(worker_, kNode);
  }
  std::string markerFlag(int id, const char* flag) const {
    return kwHost::stateField(state_, "World.Marker_" + std::to_string(id) + ".Marker", flag);
  }
  std::string alternativeSolution() const {
    return kwHost::stateField(state_, "World_Aligned.TrackedObject", "hasAlternativeSolution");
  }
  const std::string& state() const { return state_; }

 private:
  kwWorker* worker_ = nullptr;
  kwImageWrapper* image_ = nullptr;
  std::string state_;
};

struct ErrorSums {
  PoseErrors sum;
  int frames = 0;
  void add(const PoseErrors& e) {
    sum.rotationDegrees += e.rotationDegrees;
    sum.relativeTranslation += e.relativeTranslation;
    ++frames;
  }
  double rotation() const { return frames ? sum.rotationDegrees / frames : 0.0; }
  double translation() const { return frames ? sum.relativeTranslation / frames : 0.0; }
};

/* Runs the frames; every frame showing all four markers must give a valid
 * pose within the bounds. With `shiftedId`, that marker must be the only
 * outlier. Returns the SDK's errors. */
ErrorSums trackFrames(Tracker& tracker, const std::vector<Frame>& frames, const char* label, int shiftedId = -1) {
  ErrorSums sums;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& frame = frames[i];
    const kwHost::SdkPose pose = tracker.run(frame.image);
    if (!frame.allMarkers) {
      kwClearLines();
      continue;
    }
    CHECK(pose.valid);
    if (!pose.valid) {
      fprintf(stderr, "%s frame %zu: no valid pose; state %s\n", label, i, tracker.state().c_str());
      kwHost::dumpLines();
      kwClearLines();
      continue;
    }
    const PoseErrors e = kwHost::errorsOf(pose.R, pose.t, frame.truth);
    printf("%s: frame %2zu at %.2f m: %.4f deg %.4f%%\n", label, i, frame.truth.t[2], e.rotationDegrees,
           100.0 * e.relativeTranslation);
    CHECK(e.rotationDegrees <= 0.5);
    CHECK(e.relativeTranslation <= 0.02);
    for (int id = 0; id < 4; ++id) {
      CHECK(tracker.markerFlag(id, "detected") == "true");
      CHECK(tracker.markerFlag(id, "inlier") == (id == shiftedId ? "false" : "true"));
    }
    sums.add(e);
    kwClearLines();
  }
  printf("%s: %d frames, mean %.4f deg %.4f%%\n", label, sums.frames, sums.rotation(), 100.0 * sums.translation());
  return sums;
}

}  // namespace

int main() {
  kwStartCapture();
  ScratchFolder scratch;
  const std::string templatePipe = scratch.write("MarkerTrack.kwt", pipeDocument(false));
  const std::string refinedPipe = scratch.write("MarkerTrackRefined.kwt", pipeDocument(true));
  const std::string window8Pipe = scratch.write("MarkerTrackWindow8.kwt", pipeDocument(true, 8));
  const std::string world = scratch.write("World.kwt", worldDocument());
  const std::string shiftedWorld = scratch.write("WorldShifted.kwt", worldDocument(3, 0.05));

  std::vector<Frame> frames;
  uint32_t state = 32;
  int allFour = 0;
  for (int i = 0; i < kFrames; ++i) {
    frames.push_back(renderFrame(randomPose(state), static_cast<uint32_t>(i + 1)));
    allFour += frames.back().allMarkers ? 1 : 0;
  }
  printf("%d of %d frames show all four markers\n", allFour, kFrames);
  CHECK(allFour >= kFrames / 2);

  /* The template's settings: fixed threshold 127, line-fitted corners, the
   * RGB image. */
  {
    Tracker tracker(templatePipe, world);
    const ErrorSums sums = trackFrames(tracker, frames, "template");
    CHECK(sums.frames == allFour);

    /* One marker in view: the pose of its own two solutions, the other kept
     * as the alternative. */
    const Frame single = renderFrame(poseOnMarker(0, 0.35), 101);
    const kwHost::SdkPose pose = tracker.run(single.image);
    CHECK(pose.valid);
    CHECK(tracker.markerFlag(0, "detected") == "true");
    for (int id = 1; id < 4; ++id) CHECK(tracker.markerFlag(id, "detected") == "false");
    CHECK(tracker.alternativeSolution() == "true");
    if (pose.valid) {
      const PoseErrors e = kwHost::errorsOf(pose.R, pose.t, single.truth);
      printf("one marker: %.4f deg %.4f%%\n", e.rotationDegrees, 100.0 * e.relativeTranslation);
    }

    /* No marker in view: no valid pose, and no alternative left over. */
    cv::Mat blank(kHeight, kWidth, CV_8UC1, cv::Scalar(200));
    const kwHost::SdkPose none = tracker.run(blank);
    CHECK(none.present);
    CHECK(!none.valid);
    for (int id = 0; id < 4; ++id) CHECK(tracker.markerFlag(id, "detected") == "false");
    CHECK(tracker.alternativeSolution() == "false");
    kwClearLines();
  }

  /* The SDK's corner refinement on the grey image against OpenCV's chain on
   * the same frames, with the template's adaptive window and with a fixed
   * half window of 8: the better of the two within 1.1 times OpenCV's mean
   * errors. */
  {
    ErrorSums host;
    for (const Frame& frame : frames) {
      if (!frame.allMarkers) continue;
      cv::Matx33d R;
      cv::Vec3d t;
      const bool found = openCvPose(frame.image, R, t);
      CHECK(found);
      if (found) host.add(kwHost::errorsOf(R, t, frame.truth));
    }
    printf("OpenCV: %d frames, mean %.4f deg %.4f%%\n", host.frames, host.rotation(), 100.0 * host.translation());
    ErrorSums adaptive, window8;
    {
      Tracker tracker(refinedPipe, world);
      adaptive = trackFrames(tracker, frames, "refined, adaptive window");
    }
    {
      Tracker tracker(window8Pipe, world);
      window8 = trackFrames(tracker, frames, "refined, window 8");
    }
    CHECK(adaptive.frames == host.frames);
    CHECK(window8.frames == host.frames);
    const ErrorSums& better = window8.rotation() < adaptive.rotation() ? window8 : adaptive;
    CHECK(better.rotation() <= 1.1 * host.rotation());
    CHECK(better.translation() <= 1.1 * host.translation());
  }

  /* Marker 3 is 5 cm off its place in the world: it is the one outlier, and
   * the pose of the other three still meets the bounds (with the refined
   * corners). */
  {
    Tracker tracker(refinedPipe, shiftedWorld);
    const std::vector<Frame> some(frames.begin(), frames.begin() + 20);
    const ErrorSums sums = trackFrames(tracker, some, "shifted", 3);
    CHECK(sums.frames > 0);
  }

  kwClearLines();
  return kwTestResult();
}
