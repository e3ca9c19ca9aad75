/*
 * Turns a polyhedron into ViSP model text and refines a start pose against a single grey frame.
 * The two functions meet only through a file: trackFrame takes a path, so the caller has to store
 * caoModel's text first. Each trackFrame call builds its own image, settings and tracker, so
 * nothing carries over between calls. A ViSP exception and a non-finite result both come back as
 * an empty optional.
 */
#include "ViSPEdgeTracker.h"

#include <cmath>
#include <exception>
#include <iostream>
#include <sstream>

#include <visp3/core/vpCameraParameters.h>
#include <visp3/core/vpHomogeneousMatrix.h>
#include <visp3/core/vpImage.h>
#include <visp3/mbt/vpMbEdgeTracker.h>
#include <visp3/me/vpMe.h>

namespace KRV::AccuracyTest::ViSP {

namespace {

// Keeps standard output for itself while it lives (loadModel lists the
// model's contents there).
class QuietStandardOutput {
 public:
  QuietStandardOutput() : saved(std::cout.rdbuf(discarded.rdbuf())) {}
  ~QuietStandardOutput() { std::cout.rdbuf(saved); }

 private:
  // Must stay declared before saved, whose initialiser already uses this stream's buffer.
  std::ostringstream discarded;
  std::streambuf* saved;
};

}  // namespace

// Corners are not shared between faces: a cube's six faces of four corners give 24 points, the
// first face using indices 0 to 3 and the second 4 to 7.
std::string caoModel(const std::vector<std::vector<std::array<double, 3>>>& faces) {
  std::ostringstream points, polygons;
  // 17 significant digits let every double survive the trip through text unchanged.
  points.precision(17);
  std::size_t count = 0;
  for (const auto& face : faces) {
    polygons << face.size();
    // ViSP takes a face's corners clockwise seen from outside.
    for (auto corner = face.rbegin(); corner != face.rend(); ++corner) {
      points << (*corner)[0] << ' ' << (*corner)[1] << ' ' << (*corner)[2] << '\n';
      polygons << ' ' << count++;
    }
    polygons << '\n';
  }
  std::ostringstream cao;
  cao << "V1\n# 3D Points\n" << count << '\n' << points.str() << "# 3D Lines\n0\n# Faces from 3D lines\n0\n"
      << "# Faces from 3D points\n" << faces.size() << '\n' << polygons.str()
      << "# 3D cylinders\n0\n# 3D circles\n0\n";
  return cao.str();
}

std::optional<Pose> trackFrame(const std::string& caoFile, const unsigned char* grey, unsigned width, unsigned height,
                               double fx, double fy, double u0, double v0, const Pose& start,
                               const Settings& settings) {
  vpImage<unsigned char> image(height, width);
  for (unsigned i = 0; i < width * height; ++i) image.bitmap[i] = grey[i];
  vpHomogeneousMatrix cMo;
  for (unsigned r = 0; r < 3; ++r)
    for (unsigned c = 0; c < 4; ++c) cMo[r][c] = start[4 * r + c];
  try {
    vpMbEdgeTracker tracker;
    vpMe me;
    me.setMaskSize(5);
    me.setMaskNumber(180);
    me.setRange(settings.range);
    me.setThreshold(10000);
    me.setMu1(0.5);
    me.setMu2(0.5);
    me.setSampleStep(4);
    tracker.setMovingEdge(me);
    tracker.setCameraParameters(vpCameraParameters(fx, fy, u0, v0));
    {
      // The inner block ends the redirection right after loading, also when loadModel throws.
      const QuietStandardOutput quiet;
      tracker.loadModel(caoFile);
    }
    tracker.initFromPose(image, cMo);
    // The frame stays the same, so each further call continues from the pose the previous one
    // reached.
    for (int call = 0; call < settings.calls; ++call) tracker.track(image);
    tracker.getPose(cMo);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  Pose pose;
  for (unsigned r = 0; r < 3; ++r)
    for (unsigned c = 0; c < 4; ++c) {
      pose[4 * r + c] = cMo[r][c];
      if (!std::isfinite(pose[4 * r + c])) return std::nullopt;
    }
  return pose;
}

}  // namespace KRV::AccuracyTest::ViSP
