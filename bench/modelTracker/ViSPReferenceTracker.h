#pragma once

// ViSP's model-based tracker as the reference a user would otherwise pick,
// over the SDK's types: vpMbGenericTracker with moving edges and KLT
// features (EDGE_TRACKER | KLT_TRACKER) and ViSP's default settings, on a
// ".cao" model. ViSP puts pixel (i, j)'s centre at (i, j), so it gets the
// calibration with cx - 0.5 and cy - 0.5.

#include <memory>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Math/KRVEuclideanTransform.h"
#include "ViSPMbt.h"

namespace KRV::Bench {

class ViSPReferenceTracker {
 public:
  /// Throws std::runtime_error when ViSP cannot load the model.
  ViSPReferenceTracker(const std::string& caoFile, const IntrinsicData& intrinsics,
                       ViSP::Features features = ViSP::Features::EdgeKlt);

  /// Starts from the camera-from-model pose on the BGR frame.
  void start(const cv::Mat& image, const EuclideanTransform& cameraFromModel);
  /// The pose on the next BGR frame, or nothing when ViSP fails on it.
  std::optional<EuclideanTransform> track(const cv::Mat& image);
  /// track() on an image converted before, for timing the tracker alone.
  std::optional<EuclideanTransform> track(const ViSP::GreyImage& image);

 private:
  ViSP::Tracker tracker_;
};

}  // namespace KRV::Bench
