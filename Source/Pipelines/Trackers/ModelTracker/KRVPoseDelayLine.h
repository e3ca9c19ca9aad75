#pragma once

// The object poses of the last frames, handing out the pose of n frames ago
// (the prediction step compares it with the current one). After
// construction, `fill` or `settle` the first n pushed poses are skipped, so
// that the line restarts from poses of the new situation.
// No lock: the owning pipeline serialises its users.

#include <cstdint>
#include <optional>

#include <boost/circular_buffer.hpp>

#include "Base/KRVExport.h"
#include "Math/KRVSimilarityTransform.h"

namespace KRV {

class KW_EXPORT PoseDelayLine {
 public:
  /// A line of delay n: it holds up to n + 1 poses. Throws std::length_error
  /// "circular_buffer" when n + 1 exceeds what a buffer can hold.
  explicit PoseDelayLine(uint64_t delay);

  /// Counts the pose and, once more than n poses were counted, stores it as
  /// the newest (dropping the oldest when full).
  void push(const SimilarityTransform& pose);
  /// Every stored pose becomes `pose`, as many as before; the count restarts.
  void fill(const SimilarityTransform& pose);
  /// When full, every stored pose becomes the oldest one; otherwise the line
  /// is emptied. The count restarts.
  void settle();
  /// Empties the line; the count restarts.
  void clear();

  /// The oldest stored pose, present only when the line is full (n + 1 poses).
  std::optional<SimilarityTransform> oldest() const;

 private:
  uint64_t delay_;
  uint64_t counter_ = 0;
  boost::circular_buffer<SimilarityTransform> poses_;  // newest first
};

}  // namespace KRV
