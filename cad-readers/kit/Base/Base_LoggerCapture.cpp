/*
 * Links a thread's captures through a thread-local pointer to the innermost one: the constructor
 * pushes, the destructor pops, and Current gives the logger the capture whose Keep takes the line.
 */
#include "kit/Base/Base_LoggerCapture.h"

namespace ferrox {

namespace {

thread_local Base_LoggerCapture* tCurrent = nullptr;

}  // namespace

Base_LoggerCapture::Base_LoggerCapture() : myOuter(tCurrent) { tCurrent = this; }

// Puts back the pointer the constructor found, so captures end on their own thread, last opened
// first.
Base_LoggerCapture::~Base_LoggerCapture() { tCurrent = myOuter; }

std::vector<Base_LoggerCapture::Line> Base_LoggerCapture::Take() noexcept {
  std::vector<Line> lines;
  lines.swap(myLines);
  return lines;
}

void Base_LoggerCapture::Replay(const std::vector<Line>& lines) {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  for (const Line& line : lines) logger.ForcedLog(line.level, line.text, line.location);
}

Base_LoggerCapture* Base_LoggerCapture::Current() noexcept { return tCurrent; }

void Base_LoggerCapture::Keep(int level, const Base_UTF16String& text, const Base_Logger::Location& location) {
  myLines.push_back({level, text, location});
}

}  // namespace ferrox
