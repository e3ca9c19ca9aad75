/*
 * Keeps poses newest first in a ring of delay + 1 slots, so that once it is full its back is the
 * pose from delay frames ago.
 */
#include "ModelTracker/KRVPoseDelayLine.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace KRV {
namespace {

// n + 1 slots; the largest n would wrap to a buffer of none.
std::size_t slotsFor(uint64_t delay) {
  if (delay >= std::numeric_limits<std::size_t>::max()) throw std::length_error("circular_buffer");
  return static_cast<std::size_t>(delay) + 1;
}

}  // namespace

PoseDelayLine::PoseDelayLine(uint64_t delay) : delay_(delay), poses_(slotsFor(delay)) {}

void PoseDelayLine::push(const SimilarityTransform& pose) {
  ++counter_;
  // With delay 2, pushes 1 and 2 are only counted and push 3 is the first stored; an empty line is
  // full after push 5.
  if (counter_ > delay_) poses_.push_front(pose);
}

void PoseDelayLine::fill(const SimilarityTransform& pose) {
  std::fill(poses_.begin(), poses_.end(), pose);
  counter_ = 0;
}

void PoseDelayLine::settle() {
  if (poses_.full())
    std::fill(poses_.begin(), poses_.end(), SimilarityTransform(poses_.back()));
  else
    poses_.clear();
  counter_ = 0;
}

void PoseDelayLine::clear() {
  poses_.clear();
  counter_ = 0;
}

std::optional<SimilarityTransform> PoseDelayLine::oldest() const {
  if (!poses_.full()) return std::nullopt;
  return poses_.back();
}

}  // namespace KRV
