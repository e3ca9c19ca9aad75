/*
 * Appends the engine's log messages to a public list from construction to destruction, passing its
 * own address as the callback's user pointer.
 */
#pragma once

// Collects the engine's log messages while in scope.

#include <string>
#include <vector>

#include "ARE/ARELog.h"

namespace ARE::Testing {

class LogCapture {
 public:
  struct Line {
    uint32_t level;
    std::string text;
  };
  LogCapture() { setLogFunction(&receive, this); }
  ~LogCapture() { setLogFunction(nullptr, nullptr); }
  // The engine holds this object's address: a copy would receive nothing, and its destructor would
  // remove the original's callback.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Line> lines;

  bool contains(uint32_t level, const std::string& text) const {
    for (const Line& line : lines) {
      if (line.level == level && line.text == text) return true;
    }
    return false;
  }

 private:
  static void receive(uint32_t level, const SourceLocation*, const char* message, void* self) {
    static_cast<LogCapture*>(self)->lines.push_back({level, message});
  }
};

}  // namespace ARE::Testing
