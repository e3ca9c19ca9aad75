#pragma once

// The side-by-side of model trackers on one sequence: each tracker starts
// from the true pose of the first frame and then tracks every frame (the
// first one included); each gives one row of the table. A tracker joins the
// table by implementing FrameTracker.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Math/KRVEuclideanTransform.h"
#include "SequenceReader.h"

namespace KRV::Bench {

class FrameTracker {
 public:
  virtual ~FrameTracker() = default;
  /// The row's name in the table.
  virtual std::string name() const = 0;
  /// Prepares tracking from the camera-from-model pose on the first frame.
  virtual void start(const Sequence& sequence, const EuclideanTransform& cameraFromModel) = 0;
  /// The camera-from-model pose of the frame, or nothing when the tracker
  /// reports the object as not tracked in it. Only this call is timed.
  virtual std::optional<EuclideanTransform> track(const SequenceFrame& frame) = 0;
};

/// Translation error in millimetres and the angle of the relative rotation
/// in degrees.
struct PoseError {
  double translationMm = 0;
  double rotationDeg = 0;
};
PoseError poseError(const EuclideanTransform& estimate, const EuclideanTransform& truth);

struct TableRow {
  std::string name;
  size_t frames = 0;
  size_t tracked = 0;
  /// Over the tracked frames.
  double meanTranslationMm = 0, maxTranslationMm = 0, meanRotationDeg = 0, maxRotationDeg = 0;
  /// Over all frames.
  double meanMsPerFrame = 0;
};

/// Runs the tracker over the sequence (at least one frame).
TableRow runTracker(FrameTracker& tracker, const Sequence& sequence);

/// The table's header and its rows, one line each.
std::string formatTable(const std::vector<TableRow>& rows);

}  // namespace KRV::Bench
