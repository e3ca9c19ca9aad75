#pragma once

// Three frame slots handed from one producer (the capture thread) to one
// consumer (the pipeline thread). The producer fills its write slot and
// publishes it; the consumer takes the newest published slot. Only indices
// change hands under the lock, never slot contents; a frame published twice
// before a take is overwritten, so the consumer always gets the newest.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

#include "Base/KRVException.h"

namespace KRV {

template <typename T>
class TripleBuffer {
 public:
  class Timeout : public RuntimeException {
   public:
    explicit Timeout(const std::string& message) : RuntimeException(message) {}
  };

  /// The producer's slot; only the producer calls this.
  T& getWriteBuffer() { return slots_[write_]; }

  void publishWriteBuffer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::swap(write_, ready_);
      newData_ = true;
    }
    condition_.notify_one();
  }

  /// Whether a frame is ready within `ms`; takes nothing.
  bool waitForNewData(uint64_t ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return waitLocked(lock, ms);
  }

  /// The newest frame, now the consumer's until its next call; Timeout
  /// ("Timeout while waiting for next image") when none arrives within `ms`.
  T& getReadBuffer(uint64_t ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!waitLocked(lock, ms)) throw Timeout("Timeout while waiting for next image");
    std::swap(read_, ready_);
    newData_ = false;
    return slots_[read_];
  }

 private:
  bool waitLocked(std::unique_lock<std::mutex>& lock, uint64_t ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    return condition_.wait_until(lock, deadline, [this] { return newData_; });
  }

  std::mutex mutex_;
  std::condition_variable condition_;
  T slots_[3];
  uint64_t read_ = 0;
  uint64_t ready_ = 1;
  uint64_t write_ = 2;
  bool newData_ = false;
};

}  // namespace KRV
