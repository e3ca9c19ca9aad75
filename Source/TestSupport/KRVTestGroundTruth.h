#pragma once

// Ground-truth pose files of recorded or generated sequences: one line per
// frame, "<frame> <qx> <qy> <qz> <qw> <tx> <ty> <tz>", the camera-from-model
// pose as a unit quaternion (x, y, z, w: the order of the configuration's
// "q" arrays) and a translation in millimetres. Empty lines and lines
// starting with '#' are comments. Frame indices increase strictly.

#include <filesystem>
#include <string>
#include <vector>

#include "Math/KRVEuclideanTransform.h"

namespace KRV::Testing {

/// The file name stem of a sequence's frame: "frame" and the index with at
/// least 5 digits, as the recorder names frames, so that the image-sequence
/// source, which plays files in name order, plays them in frame order.
std::string sequenceFrameStem(unsigned frame);

struct GroundTruthPose {
  unsigned frame = 0;
  /// Translation in metres, like every pose of the SDK.
  EuclideanTransform cameraFromModel;
};

/// The file's text; the quaternion is normalised and written with 9
/// decimals, the translation in millimetres with 6.
std::string formatGroundTruth(const std::vector<GroundTruthPose>& poses);

/// The poses of the text. Throws std::runtime_error "line <n>: <reason>" for
/// a line that is not 8 finite numbers, a negative or non-integer frame
/// index, a frame index not above the previous one, or a quaternion whose
/// norm is not within 1e-3 of 1 (it is normalised otherwise).
std::vector<GroundTruthPose> parseGroundTruth(const std::string& text);

/// Writes or reads the file; std::runtime_error names the file when it
/// cannot be written or read.
void writeGroundTruth(const std::filesystem::path& file, const std::vector<GroundTruthPose>& poses);
std::vector<GroundTruthPose> readGroundTruth(const std::filesystem::path& file);

}  // namespace KRV::Testing
