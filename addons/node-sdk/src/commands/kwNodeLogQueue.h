// Log lines that the SDK logs on a thread other than JavaScript's, kept
// under a mutex until the JavaScript thread's next pump delivers them in
// order. The queue is bounded: past the bound one line telling how many
// lines were dropped stands for the rest until the queue is taken.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace kwNode {

class LogQueue {
 public:
  static constexpr std::size_t kDefaultCapacity = 10000;

  explicit LogQueue(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  void push(std::string line);
  // Every waiting line, oldest first, with the drop line last when lines
  // were dropped; the queue is empty afterwards.
  std::vector<std::string> take();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;
  std::size_t dropped_ = 0;
  std::size_t capacity_;
};

}  // namespace kwNode
