#pragma once

// The side-by-side of model trackers on one sequence: each tracker starts
// from the sequence's start pose (else the true pose of the first frame) and
// then tracks every frame (the first one included); each gives one row of
// the table. A tracker joins the table by implementing FrameTracker.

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
  /// Whether the last pose given was reported "tracked" (rather than
  /// predicted, "critical"); a tracker without such states reports every
  /// pose it gives as tracked.
  virtual bool reportedTracked() const { return true; }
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
  /// Frames with a pose.
  size_t tracked = 0;
  /// Frames with a true pose, and those of them with a pose: the errors and
  /// the shares within bounds are over these.
  size_t judged = 0, judgedTracked = 0;
  /// Over the judged frames with a pose.
  double meanTranslationMm = 0, maxTranslationMm = 0, meanRotationDeg = 0, maxRotationDeg = 0;
  double medianTranslationMm = 0, medianRotationDeg = 0;
  /// Frames whose pose is within 20 mm and 2 degrees, within 50 mm and 5
  /// degrees of the truth.
  size_t within2 = 0, within5 = 0;
  /// Frames reported "tracked", and those of them more than 20 mm or 2
  /// degrees off.
  size_t reportedTracked = 0, wrongTracked = 0;
  /// Frames without a pose.
  size_t lost = 0;
  /// Frames reported "tracked" after a frame that was not (the first frame
  /// not counted), and those of them more than 50 mm or 5 degrees off.
  size_t reinits = 0, wrongReinits = 0;
  /// Time per frame over all frames, milliseconds.
  double meanMsPerFrame = 0, medianMs = 0, p95Ms = 0, maxMs = 0;
};

/// Runs the tracker over the sequence (at least one frame). With a positive
/// `framesPerSecond` the frames are handed in at that rate, as a camera
/// delivers them (a frame whose call ends late is followed at once);
/// otherwise one after the other.
TableRow runTracker(FrameTracker& tracker, const Sequence& sequence, double framesPerSecond = 0.0);

/// The table's header and its rows, one line each; the last column is each
/// row's p95 time over the p95 time of the row `reference` (0 when there is
/// no such row).
std::string formatTable(const std::vector<TableRow>& rows, size_t reference = 0);

}  // namespace KRV::Bench
