#pragma once

// The calls into ViSP's model-based tracker. ViSP 3.5's headers do not
// compile as C++20 (vpArray2D names its constructors with template
// arguments), so this is the one translation unit that includes them; it is
// built as C++17 and its interface holds only standard and OpenCV types.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

namespace KRV::Bench::ViSP {

/// A camera-from-model pose: the upper 3 x 4 block of the homogeneous
/// matrix, row by row, translation in metres.
using Pose = std::array<double, 12>;

/// A grey image as ViSP tracks on it.
class GreyImage;
/// The image converted from BGR by ViSP's own conversion.
std::shared_ptr<const GreyImage> convertBGR(const cv::Mat& image);

/// Runs OpenCV's parallel loops and ViSP's OpenMP regions on the calling
/// thread only. (OMP_NUM_THREADS is read when the OpenMP runtime loads, so
/// the count is set through the runtime's call.)
void useOneThread();

/// Which of ViSP's features the tracker uses: moving edges alone, or moving
/// edges and KLT feature points.
enum class Features { Edge, EdgeKlt };

/// vpMbGenericTracker with EDGE_TRACKER (| KLT_TRACKER) and ViSP's default
/// settings. The intrinsics are ViSP's: pixel (i, j)'s centre at (i, j).
class Tracker {
 public:
  /// Throws std::runtime_error when ViSP cannot load the ".cao" model.
  Tracker(const std::string& caoFile, double fx, double fy, double u0, double v0,
          Features features = Features::EdgeKlt);
  ~Tracker();
  void initFromPose(const GreyImage& image, const Pose& cameraFromModel);
  /// Nothing when ViSP throws (too few features) or gives a non-finite pose.
  std::optional<Pose> track(const GreyImage& image);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace KRV::Bench::ViSP
