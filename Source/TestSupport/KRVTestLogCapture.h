#pragma once

// Test support: collects every SDK log line while it lives, in place of the
// standard-error output, and restores standard error when it goes.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Base/KRVLog.h"

namespace KRV::Testing {

class LogCapture {
 public:
  LogCapture() {
    Log::the().setListener([this](const char* text, int length) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines.emplace_back(text, static_cast<std::size_t>(length));
    });
  }
  ~LogCapture() { Log::the().removeListener(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  /// Hands over the lines captured so far and starts a new list; safe while
  /// other threads still log.
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(lines, {});
  }

  /// The captured lines, in logging order (read once the logging is done).
  std::vector<std::string> lines;

 private:
  std::mutex mutex_;
};

/// Collects every SDK log line into one text while it lives.
struct CapturedLog {
  CapturedLog() {
    Log::the().setListener([this](const char* text, int) { lines += text; });
  }
  ~CapturedLog() { Log::the().removeListener(); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  std::string lines;
};

}  // namespace KRV::Testing
