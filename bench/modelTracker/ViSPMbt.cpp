/*
 * Keeps ViSP's generic model-based tracker behind an interface of standard and OpenCV types.
 * Tracker owns it through State, images travel as GreyImage and poses as 12 doubles. The
 * constructor sets the camera and loads the model; initFromPose must then supply a pose before
 * track is called frame by frame.
 */
#include "ViSPMbt.h"

#include <omp.h>

#include <cmath>
#include <stdexcept>

#include <opencv2/core/utility.hpp>
#include <visp3/core/vpCameraParameters.h>
#include <visp3/core/vpHomogeneousMatrix.h>
#include <visp3/core/vpImage.h>
#include <visp3/core/vpImageConvert.h>
#include <visp3/mbt/vpMbGenericTracker.h>

namespace KRV::Bench::ViSP {

class GreyImage {
 public:
  vpImage<unsigned char> image;
};

namespace {

// A new vpHomogeneousMatrix is the identity, so its bottom row is already 0 0 0 1 and only the
// upper 3 rows are filled.
vpHomogeneousMatrix toViSP(const Pose& pose) {
  vpHomogeneousMatrix m;
  for (unsigned r = 0; r < 3; ++r)
    for (unsigned c = 0; c < 4; ++c) m[r][c] = pose[4 * r + c];
  return m;
}

}  // namespace

std::shared_ptr<const GreyImage> convertBGR(const cv::Mat& image) {
  auto grey = std::make_shared<GreyImage>();
  vpImageConvert::convert(image, grey->image);
  return grey;
}

void useOneThread() {
  cv::setNumThreads(1);
  // Applies to the parallel regions that the calling thread starts afterwards, so call this before
  // tracking and on the same thread.
  omp_set_num_threads(1);
}

struct Tracker::State {
  // One camera; the feature types are bit flags and combine with "|".
  explicit State(Features features)
      : tracker(1, features == Features::Edge ? int(vpMbGenericTracker::EDGE_TRACKER)
                                              : vpMbGenericTracker::EDGE_TRACKER | vpMbGenericTracker::KLT_TRACKER) {}
  vpMbGenericTracker tracker;
};

Tracker::Tracker(const std::string& caoFile, double fx, double fy, double u0, double v0, Features features)
    : state_(std::make_unique<State>(features)) {
  state_->tracker.setCameraParameters(vpCameraParameters(fx, fy, u0, v0));
  try {
    state_->tracker.loadModel(caoFile);
  } catch (const std::exception& e) {
    throw std::runtime_error("ViSP cannot load " + caoFile + ": " + e.what());
  }
}

// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
Tracker::~Tracker() = default;

void Tracker::initFromPose(const GreyImage& image, const Pose& cameraFromModel) {
  state_->tracker.initFromPose(image.image, toViSP(cameraFromModel));
}

std::optional<Pose> Tracker::track(const GreyImage& image) {
  try {
    state_->tracker.track(image.image);
  } catch (const std::exception&) {
    // The frame counts as lost; the next one is tracked from ViSP's last pose.
    return std::nullopt;
  }
  vpHomogeneousMatrix m;
  state_->tracker.getPose(m);
  Pose pose;
  for (unsigned r = 0; r < 3; ++r)
    for (unsigned c = 0; c < 4; ++c) {
      pose[4 * r + c] = m[r][c];
      // NaN or infinity in any element makes the frame count as lost, like an exception.
      if (!std::isfinite(pose[4 * r + c])) return std::nullopt;
    }
  return pose;
}

}  // namespace KRV::Bench::ViSP
