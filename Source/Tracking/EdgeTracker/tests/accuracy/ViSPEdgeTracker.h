#pragma once

// ViSP's model-based edge tracker (vpMbEdgeTracker) as the accuracy test's
// further peer. ViSP 3.5's headers do not compile as C++20, so the one file
// that includes them is built as C++17; this interface holds only standard
// types.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace KRV::AccuracyTest::ViSP {

/// A camera-from-model pose: the upper 3 x 4 block of the homogeneous
/// matrix, row by row, translation in metres.
using Pose = std::array<double, 12>;

/// A ".cao" model text of a convex polyhedron: each face's corners as given
/// (counter-clockwise seen from outside), written in ViSP's face order.
std::string caoModel(const std::vector<std::vector<std::array<double, 3>>>& faces);

struct Settings {
  /// Moving-edge search range along the normal, in pixels, each side.
  unsigned range = 20;
  /// Calls of track() on the frame.
  int calls = 10;
};

/// Tracks the model in `caoFile` on one grey frame (row-major, width x
/// height bytes) from `start`, with the pinhole fx, fy, u0, v0 (ViSP's
/// pixel centres at integers). Nothing when ViSP gives up or the pose is not
/// finite.
std::optional<Pose> trackFrame(const std::string& caoFile, const unsigned char* grey, unsigned width, unsigned height,
                               double fx, double fy, double u0, double v0, const Pose& start,
                               const Settings& settings = {});

}  // namespace KRV::AccuracyTest::ViSP
