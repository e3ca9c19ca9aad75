#pragma once

#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox {

// Keeps the lines the kit's logger is given on this thread while the
// capture lives, instead of delivering them, so that work done on several
// threads can be logged afterwards in the order a serial run logs it.
// Captures nest: the innermost one of the thread keeps the lines. The
// location's strings are kept by pointer, as the logger keeps them (they
// are the callers' literals).
class FERROX_EXPORT Base_LoggerCapture {
public:
  struct Line {
    int level = 0;
    Base_UTF16String text;
    Base_Logger::Location location;
  };

  Base_LoggerCapture();
  Base_LoggerCapture(const Base_LoggerCapture&) = delete;
  Base_LoggerCapture& operator=(const Base_LoggerCapture&) = delete;
  ~Base_LoggerCapture();

  const std::vector<Line>& Lines() const noexcept { return myLines; }
  // Takes the lines kept so far, leaving none.
  std::vector<Line> Take() noexcept;

  // Logs the lines through the global logger, in their order. The lines'
  // levels were accepted when they were captured.
  static void Replay(const std::vector<Line>& lines);

  // The capture active on this thread, or none: the logger asks it.
  static Base_LoggerCapture* Current() noexcept;
  void Keep(int level, const Base_UTF16String& text, const Base_Logger::Location& location);

private:
  Base_LoggerCapture* myOuter;
  std::vector<Line> myLines;
};

}  // namespace ferrox
