/*
 * Formats printf-style messages and passes them to one process-wide function. The mutex stays
 * locked during that call, so messages arrive one at a time and function and user data always
 * match. An installed function must therefore not call log or setLogFunction itself: the mutex is
 * not recursive.
 */
#include "ARE/ARELog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace ARE {

namespace {

void printToStdout(uint32_t level, const SourceLocation*, const char* message, void*) {
  static const char* const formats[] = {"[Error] %s", "[Warning] %s", "[Info] %s", "[Debug] %s"};
  // Levels outside 1 to 4 have no prefix in the table and are dropped.
  if (level < 1 || level > 4) return;
  std::printf(formats[level - 1], message);
}

struct LogState {
  std::mutex mutex;
  LogFunction function = &printToStdout;
  void* userData = nullptr;
};

// Never destroyed: threads that render may log during exit.
LogState& state() {
  static auto* const s = new LogState;
  return *s;
}

}  // namespace

void setLogFunction(LogFunction function, void* userData) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.function = function;
  s.userData = userData;
}

void log(uint32_t level, const SourceLocation* location, const char* format, ...) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.function) return;
  char buffer[128];
  va_list args;
  va_start(args, format);
  // The result is the full length without the terminator: 127 characters still fit the buffer, 128
  // take the heap path.
  int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length < 0) return;
  if (static_cast<size_t>(length) < sizeof buffer) {
    s.function(level, location, buffer, s.userData);
    return;
  }
  std::vector<char> heap(static_cast<size_t>(length) + 1);
  // The first pass used up the argument list, so it is started again.
  va_start(args, format);
  std::vsnprintf(heap.data(), heap.size(), format, args);
  va_end(args);
  s.function(level, location, heap.data(), s.userData);
}

}  // namespace ARE
