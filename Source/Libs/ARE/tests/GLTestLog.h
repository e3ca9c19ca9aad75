/*
 * Registers a capturing object as the engine's log function for its own lifetime and lets a test
 * read back or count what arrived.
 */
#pragma once

// Captures the render engine's log messages while a test runs.

#include <mutex>
#include <string>
#include <vector>

#include "ARE/ARELog.h"

namespace ARE::GLTest {

struct LoggedMessage {
  uint32_t level;
  std::string file;
  uint32_t line;
  std::string text;
};

class CapturedLog {
 public:
  CapturedLog() { setLogFunction(&CapturedLog::receive, this); }
  ~CapturedLog() { setLogFunction(nullptr, nullptr); }

  // Returns a copy taken under the lock, so callers such as count can walk it while new messages
  // are still being appended.
  std::vector<LoggedMessage> messages() const {
    std::lock_guard<std::mutex> lock(mutex);
    return received;
  }
  size_t count(const std::string& text) const {
    size_t n = 0;
    for (const LoggedMessage& m : messages()) n += m.text == text;
    return n;
  }

 private:
  static void receive(uint32_t level, const SourceLocation* location, const char* message, void* self) {
    auto* log = static_cast<CapturedLog*>(self);
    std::lock_guard<std::mutex> lock(log->mutex);
    log->received.push_back({level, location ? location->file : "", location ? location->line : 0u, message});
  }

  mutable std::mutex mutex;
  std::vector<LoggedMessage> received;
};

}  // namespace ARE::GLTest
