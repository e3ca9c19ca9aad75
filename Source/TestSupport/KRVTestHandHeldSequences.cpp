/*
 * Builds scripted 120-frame camera runs past the textured box and writes them to disk as images
 * with their ground truth. Each scenario gives a smooth path as a function of phase; the path is
 * turned into look-at poses, a random but seeded shake is laid over them, and every pose becomes
 * an exposure with a start pose for motion blur. Some scenarios then overwrite the noise, gain,
 * light or hand in the finished exposures. Drawing happens at writing time, frame by frame, and
 * the facts it yields go into a small text table that can be parsed back.
 */
#include "TestSupport/KRVTestHandHeldSequences.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>

#include <Eigen/Geometry>
#include <opencv2/imgcodecs.hpp>

#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/Camera/KRVXMLSerialization.h"

namespace KRV::Testing::HandHeld {

namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;

// The scenarios' frame numbers below, such as 70 or 98, are absolute, so changing this count
// shifts or cuts off their events.
constexpr unsigned kFrames = 120;
constexpr double kDegree = std::numbers::pi / 180.0;
/// The largest shake step per frame.
constexpr double kMaxStepMetres = 0.020, kMaxStepRadians = 3.0 * kDegree;

/// The smooth part of a path at phase p in [0, 1].
struct PathPoint {
  double yaw = 0, elevation = 30 * kDegree, distance = 0.45;
  /// Where the camera looks, in the model frame; the camera's place is
  /// given by yaw, elevation and distance from the model origin.
  Vector3d target = Vector3d::Zero();
};

// The sigmas hold per axis, so a random step over three axes is on average about 1.6 sigma long.
struct Shake {
  double translationSigma = 0, rotationSigma = 0;  // per frame, metres and radians
  unsigned seed = 1;
};

struct Pose {
  Matrix3d R;  // camera from model
  Vector3d t;
  // The camera's place in the model frame: the point c that R c + t maps to zero.
  Vector3d centre() const { return -R.transpose() * t; }
};

// Places the camera on a sphere round the model origin and turns it towards the target. Yaw 0 is
// on the -y side: with elevation 30 degrees and distance 0.45 the centre is (0, -0.390, 0.225).
// The rows of R are the camera's x (right), y (down) and z (forward) axes in model coordinates.
// The view must not be vertical, as the cross product with the z axis then vanishes and leaves no
// right direction.
Pose lookAt(const PathPoint& point) {
  const Vector3d centre =
      point.distance * Vector3d(std::cos(point.elevation) * std::sin(point.yaw),
                                               -std::cos(point.elevation) * std::cos(point.yaw),
                                               std::sin(point.elevation));
  const Vector3d forward = (point.target - centre).normalized();
  const Vector3d right = forward.cross(Vector3d::UnitZ()).normalized();
  const Vector3d down = forward.cross(right);
  Pose pose;
  pose.R.row(0) = right.transpose();
  pose.R.row(1) = down.transpose();
  pose.R.row(2) = forward.transpose();
  pose.t = -pose.R * centre;
  return pose;
}

/// The shake offset applied in the camera frame: rotation vector w and
/// translation d.
Pose shaken(const Pose& base, const Vector3d& w, const Vector3d& d) {
  // A zero vector has no axis to normalize, so it is taken as no rotation.
  const Matrix3d S = w.norm() > 0 ? Eigen::AngleAxisd(w.norm(), w.normalized()).toRotationMatrix() : Matrix3d::Identity();
  // S turns the camera about its own centre, as it acts after the base pose; d alone then moves
  // the centre, by exactly its length.
  return {S * base.R, S * base.t + d};
}

// The angle of the single rotation that leads from b to a, in radians from 0 to pi, whatever its
// axis.
double angleBetween(const Matrix3d& a, const Matrix3d& b) {
  return Eigen::AngleAxisd(a * b.transpose()).angle();
}

EuclideanTransform toTransform(const Pose& pose) {
  const Eigen::Quaterniond q(pose.R);
  return EuclideanTransform(OXM::Math::VectorF<double, 3>(pose.t.x(), pose.t.y(), pose.t.z()),
                            OXM::Math::QuaternionT<double>(q.w(), q.x(), q.y(), q.z()), true);
}

/// The poses of a path with a shake whose offsets wander (each frame's
/// offset a damped copy of the last plus a random step) and whose combined
/// step per frame stays within 20 mm and 3 degrees.
std::vector<Pose> poses(const std::function<PathPoint(double)>& path, const Shake& shake) {
  // The same seed repeats the same offsets with a given standard library; the standard fixes
  // mt19937's numbers but not how normal_distribution uses them.
  std::mt19937 random(shake.seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<Pose> result;
  Vector3d w = Vector3d::Zero(), d = Vector3d::Zero();
  for (unsigned i = 0; i < kFrames; ++i) {
    // Dividing by kFrames - 1 makes the last frame reach phase 1 exactly.
    const Pose base = lookAt(path(double(i) / (kFrames - 1)));
    // One draw per statement: the order of draws within one call's arguments
    // differs between compilers.
    Vector3d dw, dd;
    // Six numbers are drawn for every frame before any step is tried, so a shortened step does not
    // shift the random numbers of later frames.
    for (int c = 2; c >= 0; --c) dw[c] = normal(random);
    for (int c = 2; c >= 0; --c) dd[c] = normal(random);
    dw *= shake.rotationSigma;
    dd *= shake.translationSigma;
    Pose pose = shaken(base, w, d);
    // Halves the random step until the move from the previous frame fits both limits, in at most
    // ten tries (1 down to 1/512). The limits apply to path and shake together, hence the
    // comparison of whole poses. The first frame has no predecessor and takes its full step.
    for (double scale = 1.0; scale > 1e-3; scale *= 0.5) {
      // The factor 0.8 pulls the offset back to the path. Without shortened steps it settles at a
      // spread of sigma / sqrt(1 - 0.64), about 1.67 sigma: 1 mm per frame wanders by some 1.7 mm
      // per axis.
      const Vector3d nw = w * 0.8 + dw * scale, nd = d * 0.8 + dd * scale;
      pose = shaken(base, nw, nd);
      if (result.empty() || ((pose.centre() - result.back().centre()).norm() <= kMaxStepMetres &&
                             angleBetween(pose.R, result.back().R) <= kMaxStepRadians)) {
        w = nw, d = nd;
        break;
      }
      // If no try fits, the old offset stays as it is, undamped, and the frame follows the smooth
      // path's own motion.
      pose = shaken(base, w, d);
    }
    result.push_back(pose);
  }
  return result;
}

// Eases from 0 at a to 1 at b with zero slope at both ends, and stays constant outside. Needs a !=
// b. For example, smoothStep(20, 50, 35) has t = 0.5 and gives 0.5.
double smoothStep(double a, double b, double x) {
  const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

/// Variant v draws the shake with the seed moved by 1000 v.
Sequence build(unsigned variant, const std::string& name, const std::function<PathPoint(double)>& path,
               const Shake& shake, double exposureFraction) {
  Sequence sequence;
  sequence.name = name;
  Shake drawn = shake;
  drawn.seed += 1000 * variant;
  const std::vector<Pose> path3 = poses(path, drawn);
  for (unsigned i = 0; i < kFrames; ++i) {
    Exposure exposure;
    exposure.cameraFromModel = toTransform(path3[i]);
    // Frame 0 has no earlier pose to come from, so it is drawn without motion blur.
    if (i > 0 && exposureFraction > 0) {
      // The exposure ends at the frame's pose and began `exposureFraction`
      // of the frame interval before it.
      const Pose& a = path3[i - 1];
      const Pose& b = path3[i];
      const Eigen::Quaterniond qa(a.R), qb(b.R);
      Pose start;
      // Counted from the previous pose: a fraction of 0.7 starts the exposure 0.3 of the way from
      // a to b.
      start.R = qa.slerp(1.0 - exposureFraction, qb).toRotationMatrix();
      start.t = a.t + (b.t - a.t) * (1.0 - exposureFraction);
      exposure.startPose = toTransform(start);
    }
    exposure.noise = 2.0;
    // The noise seed depends on the frame number alone, so variants differ in their shake but
    // share their noise seeds.
    exposure.noiseSeed = 1000 + i;
    sequence.exposures.push_back(exposure);
  }
  return sequence;
}

Sequence clutterOrbit(unsigned variant) {
  return build(variant, "clutterOrbit",
               [](double p) {
                 PathPoint point;
                 point.yaw = (-30 + 60 * p) * kDegree;
                 point.elevation = (25 + 10 * std::sin(std::numbers::pi * p)) * kDegree;
                 point.distance = 0.45 - 0.05 * std::sin(std::numbers::pi * p);
                 return point;
               },
               {0.001, 0.1 * kDegree, 11}, 0.5);
}

// Random steps average about 13 mm and 2 degrees here, so the step limits in poses() do cut in.
Sequence strongShake(unsigned variant) {
  Sequence sequence = build(variant, "strongShake",
                            [](double p) {
                              PathPoint point;
                              point.yaw = (-10 + 25 * p) * kDegree;
                              point.elevation = 30 * kDegree;
                              point.distance = 0.42;
                              return point;
                            },
                            {0.008, 1.3 * kDegree, 12}, 0.7);
  for (Exposure& exposure : sequence.exposures) exposure.noise = 3.0;
  return sequence;
}

Sequence lightingChange(unsigned variant) {
  Sequence sequence = build(variant, "lightingChange",
                            [](double p) {
                              PathPoint point;
                              point.yaw = (20 - 40 * p) * kDegree;
                              point.elevation = (32 - 6 * p) * kDegree;
                              point.distance = 0.44;
                              return point;
                            },
                            {0.001, 0.12 * kDegree, 13}, 0.5);
  for (unsigned i = 0; i < kFrames; ++i) {
    Exposure& exposure = sequence.exposures[i];
    // Darker from frame 20 to 50, an exposure jump at frame 70 that the
    // camera then corrects over 20 frames.
    exposure.gain = 1.0 - 0.45 * smoothStep(20, 50, i);
    // Replaces the dimmed gain: 1.35 at frame 70, 1.175 at frame 80 and 1.0 from frame 90.
    if (i >= 70) exposure.gain = 1.35 - 0.35 * smoothStep(70, 90, i);
    // The light circles by 3 degrees per frame up to frame 69; from frame 70 it stands still in
    // another direction, so light and gain jump together.
    const double a = 2.0 * std::numbers::pi * i / kFrames;
    exposure.light = i < 70 ? std::array<double, 3>{std::cos(a), std::sin(a), 0.8}
                            : std::array<double, 3>{-0.8, 0.6, 0.5};
    exposure.noise = 2.5;
  }
  return sequence;
}

Sequence handOcclusion(unsigned variant) {
  Sequence sequence = build(variant, "handOcclusion",
                            [](double p) {
                              PathPoint point;
                              point.yaw = (-15 + 30 * p) * kDegree;
                              point.elevation = 28 * kDegree;
                              point.distance = 0.43;
                              return point;
                            },
                            {0.001, 0.12 * kDegree, 14}, 0.5);
  // The hand as a pure function of the frame number, so that the loop below can ask for the
  // previous frame's hand too. The first pass has x = -0.25 at frame 30 and 0.5 at frame 50; the
  // second has y = 1.25 at frame 85 and 0.6 at frame 100.
  const auto handAt = [](unsigned i) -> std::optional<Hand> {
    if (i >= 30 && i < 70) {
      // Across from the left, over the object's middle.
      const double p = (i - 30) / 40.0;
      return Hand{-0.25 + 1.5 * p, 0.5, 0.32, 80 * kDegree};
    }
    if (i >= 85 && i < 115) {
      // Up from below until it covers about half of the object, and back.
      const double p = (i - 85) / 30.0;
      return Hand{0.45, 1.25 - 0.65 * std::sin(std::numbers::pi * p), 0.3, -10 * kDegree};
    }
    return std::nullopt;
  };
  for (unsigned i = 0; i < kFrames; ++i) {
    Exposure& exposure = sequence.exposures[i];
    exposure.hand = handAt(i);
    if (exposure.hand && i > 0) {
      const std::optional<Hand> before = handAt(i - 1);
      // The midpoint of the two hands matches the exposure fraction of 0.5 passed to build();
      // change both together. Size and angle are constant within a pass, and the gap between
      // passes keeps them from being mixed. A pass's first frame gets no start hand.
      if (before) exposure.handStart = Hand{(before->x + exposure.hand->x) / 2, (before->y + exposure.hand->y) / 2,
                                            exposure.hand->size, exposure.hand->angle};
    }
  }
  return sequence;
}

Sequence leaveReenter(unsigned variant) {
  return build(variant, "leaveReenter",
               [](double p) {
                 PathPoint point;
                 point.yaw = (0 + 20 * p) * kDegree;
                 point.elevation = 30 * kDegree;
                 point.distance = 0.45;
                 // The camera turns towards the wall on the right, away
                 // from the object, and back.
                 const double i = p * (kFrames - 1);
                 // The difference of two ramps: 0 up to frame 24, 1 from frame 58 to 64, and 0
                 // again from frame 98.
                 const double away = smoothStep(24, 58, i) - smoothStep(64, 98, i);
                 point.target = Vector3d(0.5 * away, 0.1 * away, 0.0);
                 return point;
               },
               {0.001, 0.1 * kDegree, 15}, 0.5);
}

}  // namespace

std::vector<GroundTruthPose> Sequence::groundTruth() const {
  std::vector<GroundTruthPose> result;
  for (size_t i = 0; i < exposures.size(); ++i) result.push_back({unsigned(i), exposures[i].cameraFromModel});
  return result;
}

// Each name here must have its branch in makeSequence(), which throws for others.
const std::vector<std::string>& sequenceNames() {
  static const std::vector<std::string> names = {"clutterOrbit", "strongShake", "lightingChange", "handOcclusion",
                                                 "leaveReenter"};
  return names;
}

Sequence makeSequence(const std::string& name, unsigned shakeVariant) {
  if (name == "clutterOrbit") return clutterOrbit(shakeVariant);
  if (name == "strongShake") return strongShake(shakeVariant);
  if (name == "lightingChange") return lightingChange(shakeVariant);
  if (name == "handOcclusion") return handOcclusion(shakeVariant);
  if (name == "leaveReenter") return leaveReenter(shakeVariant);
  throw std::invalid_argument("unknown hand-held sequence \"" + name + "\"");
}

// The two maxima are taken separately and may come from different frame pairs. With fewer than two
// exposures the default Step is returned.
Step largestStep(const Sequence& sequence) {
  Step step;
  for (size_t i = 1; i < sequence.exposures.size(); ++i) {
    const EuclideanTransform& a = sequence.exposures[i - 1].cameraFromModel;
    const EuclideanTransform& b = sequence.exposures[i].cameraFromModel;
    const auto ca = a.getInverseTranslation(), cb = b.getInverseTranslation();
    double squared = 0;
    for (size_t k = 0; k < 3; ++k) squared += (ca[k] - cb[k]) * (ca[k] - cb[k]);
    const auto Ra = a.getRotationMatrix(), Rb = b.getRotationMatrix();
    double trace = 0;
    // The sum of elementwise products is the trace of Ra times Rb transposed, which is 1 + 2
    // cos(angle): 3 degrees give about 2.9973.
    for (size_t r = 0; r < 3; ++r)
      for (size_t c = 0; c < 3; ++c) trace += Ra(r, c) * Rb(r, c);
    step.translation = std::max(step.translation, std::sqrt(squared));
    // Rounding can push the cosine just past 1 for equal rotations, where acos would give NaN;
    // hence the clamp.
    step.rotation = std::max(step.rotation, std::acos(std::clamp((trace - 1) / 2, -1.0, 1.0)));
  }
  return step;
}

void writeSequence(const std::filesystem::path& folder, const Camera& camera, const Sequence& sequence, unsigned first,
                   unsigned count) {
  std::filesystem::create_directories(folder);
  const std::string intrinsics = XMLSerialization::writeToString(IntrinsicDataPerspective(camera.intrinsics()));
  // Capping the count first keeps a huge value, meant as "to the end", from overflowing the sum.
  // It also limits one call to 120 frames. With first = 100 and count = 50, frames 100 to 119 are
  // written; a first beyond the end draws none.
  const size_t end = std::min<size_t>(sequence.exposures.size(), size_t(first) + std::min<size_t>(count, kFrames));
  std::vector<GroundTruthPose> truth;
  std::vector<unsigned> frames;
  std::vector<FrameFacts> facts;
  std::vector<double> gains;
  for (size_t i = first; i < end; ++i) {
    const Exposure& exposure = sequence.exposures[i];
    FrameFacts frameFacts;
    const cv::Mat image = draw(camera, sequence.scene, exposure, &frameFacts);
    const std::filesystem::path base = folder / sequenceFrameStem(unsigned(i));
    if (!cv::imwrite(base.string() + ".png", image)) throw std::runtime_error("cannot write " + base.string() + ".png");
    std::ofstream xml(base.string() + "_intrDisp.xml", std::ios::binary);
    xml << intrinsics;
    // A stream that failed to open or write stays failed, so this one check after the flush covers
    // every earlier step.
    if (!xml.flush()) throw std::runtime_error("cannot write " + base.string() + "_intrDisp.xml");
    truth.push_back({unsigned(i), exposure.cameraFromModel});
    frames.push_back(unsigned(i));
    facts.push_back(frameFacts);
    gains.push_back(exposure.gain);
  }
  writeGroundTruth(folder / "groundTruth.txt", truth);
  // Opening truncates the file: a second call for another range in the same folder leaves just
  // that range's facts here.
  std::ofstream out(folder / "frameFacts.txt", std::ios::binary);
  out << formatFrameFacts(frames, facts, gains);
  if (!out.flush()) throw std::runtime_error("cannot write " + (folder / "frameFacts.txt").string());
}

// The header starts with '#', which parseFrameFacts() skips. Values are rounded to four decimals,
// so reading them back is not exact: frame 35 might read "35 1.0000 0.2500 0.7750".
std::string formatFrameFacts(const std::vector<unsigned>& frames, const std::vector<FrameFacts>& facts,
                             const std::vector<double>& gains) {
  if (frames.size() != facts.size() || frames.size() != gains.size())
    throw std::invalid_argument("frames, facts and gains differ in count");
  std::string text = "# frame inView occluded gain\n";
  char line[96];
  for (size_t i = 0; i < frames.size(); ++i) {
    std::snprintf(line, sizeof line, "%u %.4f %.4f %.4f\n", frames[i], facts[i].inView, facts[i].occluded, gains[i]);
    text += line;
  }
  return text;
}

std::vector<FrameFactsLine> parseFrameFacts(const std::string& text) {
  std::vector<FrameFactsLine> result;
  std::istringstream in(text);
  std::string line;
  // Counts skipped lines too, so that the number in an error message matches a text editor's.
  for (size_t number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    // Read as a wide signed number so that -1 or a value above 32 bits is rejected; reading into
    // an unsigned would let -1 wrap round.
    long long frame = -1;
    FrameFactsLine parsed;
    std::string rest;
    // Reading a further word must fail, or the line has a fifth field. A line of spaces is not
    // empty and is rejected here as well.
    if (!(fields >> frame >> parsed.facts.inView >> parsed.facts.occluded >> parsed.gain) || (fields >> rest) ||
        frame < 0 || frame > 0xffffffffLL)
      throw std::runtime_error("line " + std::to_string(number) + ": expected <frame> <inView> <occluded> <gain>");
    // Strictly increasing, so a repeated frame is an error too.
    if (!result.empty() && unsigned(frame) <= result.back().frame)
      throw std::runtime_error("line " + std::to_string(number) + ": frame indices must increase");
    parsed.frame = unsigned(frame);
    result.push_back(parsed);
  }
  return result;
}

}  // namespace KRV::Testing::HandHeld
