#pragma once

// Reads a tracking sequence as the image-sequence source stores it:
// "<stem>.png" with its intrinsics "<stem>_intrDisp.xml" in one folder, the
// stem being the frame index with 5 digits ("frame00012"), and a
// ground-truth file naming the frames (see TestSupport/KRVTestGroundTruth.h).

#include <filesystem>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Math/KRVEuclideanTransform.h"

namespace KRV::Bench {

struct SequenceFrame {
  unsigned index = 0;
  /// The frame as read, BGR.
  cv::Mat image;
  /// The true camera-from-model pose, metres.
  EuclideanTransform truth;
  /// Whether the frame has a true pose to be judged by (real footage has
  /// none where the reference lost the object).
  bool judged = true;
};

struct Sequence {
  /// The intrinsics of the first frame, in the SDK's pixel convention (pixel
  /// (i, j)'s centre at (i + 0.5, j + 0.5)).
  IntrinsicData intrinsics;
  std::vector<SequenceFrame> frames;
  /// The pose the trackers start from; without it, the first frame's truth.
  std::optional<EuclideanTransform> start;
};

/// At most `maxFrames` frames, the first ones of the truth file. Throws
/// std::runtime_error naming the file for a missing or unreadable image or
/// intrinsics file, an image whose size is not the intrinsics' resolution,
/// a frame whose intrinsics differ from the first frame's, or an empty
/// truth file.
Sequence readSequence(const std::filesystem::path& folder, const std::filesystem::path& truthFile,
                      unsigned maxFrames);

}  // namespace KRV::Bench
