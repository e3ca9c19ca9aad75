/*
 * Turns a folder of recorded images, pose files and camera settings into a Sequence.
 * readRealFootage parses both pose files and loads the settings text before it touches an image,
 * so a malformed pose line ends the run early. It then walks the images upward from index 0; the
 * size of the first one is needed to normalise the camera through realFootageCamera, and later
 * images are held to that size. Bad input surfaces as std::runtime_error with the file in its
 * text.
 */
#include "RealFootageReader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Math/KRVRotationFunctions.h"

namespace KRV::Bench {

namespace {

std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The poses of a pose file by frame index; blank lines are skipped.
std::map<unsigned, EuclideanTransform> readPoses(const std::filesystem::path& file) {
  std::istringstream in(readText(file));
  std::map<unsigned, EuclideanTransform> poses;
  std::string line;
  for (unsigned number = 1; std::getline(in, line); ++number) {
    std::istringstream fields(line);
    std::string first;
    // A blank line has no first word and is passed over, yet `number` still advances, so messages
    // keep naming the real line.
    if (!(fields >> first)) continue;
    const auto fail = [&](const char* what) {
      throw std::runtime_error(file.string() + ":" + std::to_string(number) + ": " + what);
    };
    char* end = nullptr;
    const unsigned long index = std::strtoul(first.c_str(), &end, 10);
    // strtoul stops at the first character it cannot use, so "12a" leaves `*end` set. It also
    // accepts a minus sign and wraps the value, hence the separate test, and on overflow it
    // returns the largest unsigned long, which the upper limit refuses.
    if (*end || first[0] == '-' || index > 1000000) fail("the frame index is not a whole number up to 1000000");
    double v[12];
    for (double& x : v)
      if (!(fields >> x) || !std::isfinite(x)) fail("a pose needs 12 finite numbers after the frame index");
    std::string rest;
    if (fields >> rest) fail("more than 12 numbers after the frame index");
    OXM::Math::MatrixF<double, 3, 3> R;
    // The 12 numbers run row by row with 4 to a row: R(1, 2) is v[6], and the translation sits at
    // v[3], v[7] and v[11].
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) R(r, c) = v[r * 4 + c];
    // A rotation: orthonormal rows, determinant 1, to the precision the
    // files are written with.
    double worst = 0;
    // Takes the largest deviation of R R^T from the identity. A row scaled by 1.001 has a dot
    // product of about 1.002 with itself, 0.002 off, and is refused by the 1e-3 bound.
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) {
        double dot = 0;
        for (int c = 0; c < 3; ++c) dot += R(a, c) * R(b, c);
        worst = std::max(worst, std::abs(dot - (a == b ? 1.0 : 0.0)));
      }
    // Orthonormal rows also fit a mirrored frame, whose determinant is -1. The sign is enough
    // here, as the dot products already fix the magnitude near 1.
    const double det = R(0, 0) * (R(1, 1) * R(2, 2) - R(1, 2) * R(2, 1)) -
                       R(0, 1) * (R(1, 0) * R(2, 2) - R(1, 2) * R(2, 0)) +
                       R(0, 2) * (R(1, 0) * R(2, 1) - R(1, 1) * R(2, 0));
    if (worst > 1e-3 || det < 0) fail("the 3 x 3 part is not a rotation");
    // Tested before the insertion because emplace would silently keep the earlier pose.
    if (poses.count(unsigned(index))) fail("the frame index repeats");
    poses.emplace(unsigned(index),
                  EuclideanTransform(OXM::Math::VectorF<double, 3>(v[3], v[7], v[11]), rotationMatrixToQuaternion(R),
                                     true));
  }
  return poses;
}

// Plain text search, not XML parsing: the first exact opening tag counts, so a tag written with
// attributes is not found. `name` serves the messages only.
double settingsValue(const std::string& settings, const std::string& tag, const std::string& name) {
  const std::string open = "<" + tag + ">", close = "</" + tag + ">";
  const std::size_t begin = settings.find(open);
  // A missing opening tag passes npos on to `end`, so the one test below covers both tags.
  const std::size_t end = begin == std::string::npos ? begin : settings.find(close, begin);
  if (end == std::string::npos) throw std::runtime_error(name + ": no " + open + " value");
  const std::string text = settings.substr(begin + open.size(), end - begin - open.size());
  char* stop = nullptr;
  const double value = std::strtod(text.c_str(), &stop);
  while (stop && (*stop == ' ' || *stop == '\t' || *stop == '\n' || *stop == '\r')) ++stop;
  // Trailing white space has been skipped, so "600.0" before a line break passes while "600 px"
  // does not. Text of white space alone converts to 0 and fails the positive test.
  if (text.empty() || !stop || *stop || !std::isfinite(value) || !(value > 0))
    throw std::runtime_error(name + ": " + open + " is not a positive number");
  return value;
}

}  // namespace

// With a width of 640, a u0 of 319.5 becomes (319.5 + 0.5) / 640 = 0.5, the middle of the image.
// The focal lengths are only divided, since moving the pixel origin does not change them.
IntrinsicData realFootageCamera(const std::string& settings, unsigned width, unsigned height,
                                const std::string& name) {
  const double fx = settingsValue(settings, "px", name), fy = settingsValue(settings, "py", name);
  const double cx = settingsValue(settings, "u0", name), cy = settingsValue(settings, "v0", name);
  // Normalised by the image size; the SDK's pixel (i, j) covers
  // [i, i + 1] x [j, j + 1], half a pixel beyond the settings' centres.
  return IntrinsicData(Resolution(width, height), fx / width, fy / height, (cx + 0.5) / width,
                       (cy + 0.5) / height, 0.0);
}

Sequence readRealFootage(const std::filesystem::path& folder, unsigned maxFrames) {
  const std::map<unsigned, EuclideanTransform> start = readPoses(folder / "init.txt");
  if (start.empty()) throw std::runtime_error((folder / "init.txt").string() + ": no pose");
  const std::map<unsigned, EuclideanTransform> peer = readPoses(folder / "visp-edge-klt-poses.txt");
  const std::filesystem::path settingsFile = folder / "visp-tracker-settings.xml";
  const std::string settings = readText(settingsFile);
  Sequence sequence;
  // The map is ordered by index, so this is the pose with the lowest index, wherever its line
  // stands in the file.
  sequence.start = start.begin()->second;
  for (unsigned i = 0; i < maxFrames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "image%04u.png", i);
    const std::filesystem::path file = folder / "images" / name;
    // The first gap in the numbering ends the sequence; images after it are not read.
    if (!std::filesystem::exists(file)) break;
    const cv::Mat grey = cv::imread(file.string(), cv::IMREAD_GRAYSCALE);
    if (grey.empty()) throw std::runtime_error("cannot read " + file.string());
    if (sequence.frames.empty())
      sequence.intrinsics = realFootageCamera(settings, unsigned(grey.cols), unsigned(grey.rows),
                                              settingsFile.string());
    const Resolution& size = sequence.intrinsics.getResolution();
    if (uint64_t(grey.cols) != size.getWidth() || uint64_t(grey.rows) != size.getHeight())
      throw std::runtime_error(file.string() + ": the image size differs from the first frame's");
    SequenceFrame frame;
    frame.index = i;
    cv::cvtColor(grey, frame.image, cv::COLOR_GRAY2BGR);
    const auto known = peer.find(i);
    frame.judged = known != peer.end();
    // An unjudged frame still gets a value here, the start pose, but it is no measurement: check
    // `judged` before comparing with it.
    frame.truth = frame.judged ? known->second : sequence.start.value();
    sequence.frames.push_back(std::move(frame));
  }
  // Also reached when `maxFrames` is 0, as the loop then adds nothing.
  if (sequence.frames.empty()) throw std::runtime_error((folder / "images").string() + ": no image0000.png");
  return sequence;
}

}  // namespace KRV::Bench
