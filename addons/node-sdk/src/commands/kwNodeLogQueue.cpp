/*
 * Holds log lines between push on one thread and take on another, with the mutex guarding lines
 * and drop count together.
 */
#include "kwNodeLogQueue.h"

namespace kwNode {

void LogQueue::push(std::string line) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A full queue keeps its oldest lines: with capacity 2, the third and fourth push only raise the
  // count to 2.
  if (lines_.size() >= capacity_) {
    ++dropped_;
    return;
  }
  lines_.push_back(std::move(line));
}

std::vector<std::string> LogQueue::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out(std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.end()));
  lines_.clear();
  if (dropped_ > 0) out.push_back("kwNodeSDK: " + std::to_string(dropped_) + " log lines dropped");
  dropped_ = 0;
  return out;
}

std::size_t LogQueue::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_.size();
}

}  // namespace kwNode
