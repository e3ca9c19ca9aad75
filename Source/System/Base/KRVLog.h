#pragma once

// The process-wide logger. Every message of the SDK, its plug-ins and the C
// interface goes through Log::the().logMessage(). Lines are "<LEVEL>: <message>"
// and go to the one installed listener or, without one, to standard error.
//
// Guarantees: lines never interleave; a listener is never called by two threads
// at once and is never destroyed while it runs. Installing or removing a
// listener takes a lock of its own, so it may happen from any thread, even from
// inside a listener, without deadlock. A message logged from inside a listener
// goes straight to standard error instead of re-entering the listener.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Base/KRVExport.h"
#include "Base/KRVStringUtils.h"

namespace KRV {

enum LogLevel : int {
  LOG_NONE = 0,  // used only by the C interface's host messages; written as ": msg"
  LOG_ERROR = 1,
  LOG_WARNING = 2,
  LOG_DEBUG = 3,
};

class KW_EXPORT Log {
 public:
  /// Receives the finished line and its length in bytes (the text is
  /// zero-terminated and lives only for the duration of the call).
  using Listener = std::function<void(const char* text, int length)>;

  static Log& the();

  /// Writes "<name>: <message>" when `level` passes the filter. A level without
  /// a name (outside 0..3) that passes the filter throws std::out_of_range.
  void logMessage(const std::string& message, LogLevel level, const std::string& file, int line);

  int getLogLevel() const { return level_.load(std::memory_order_relaxed); }
  void setLogLevel(int level) { level_.store(level, std::memory_order_relaxed); }
  /// True when a message of `level` would be written.
  bool isEnabled(int level) const { return level <= level_.load(std::memory_order_relaxed); }

  void setListener(Listener listener);
  void removeListener();

  /// Hands `text` unchanged (no filter, no prefix) to the listener or stderr.
  void write(const std::string& text);

  /// Called on the exiting thread by the exit hooks that stop the SDK's
  /// threads. When exit() was called inside a listener call on this thread,
  /// that call never returns: the delivery it holds is given up and later
  /// lines go to stderr, so that the threads exit waits for do not hang on
  /// it (nor call the listener again while it is inside exit()).
  void beginProcessExit();

  /// "Korvelle:<file>:<line>FATAL ASSERT: exit system|try to keep running\n".
  static std::string fatalAssertMessage(const char* file, unsigned int line, bool exitSystem);

 private:
  Log() = default;
  void deliver(const std::string& text);

  std::mutex deliveryMutex_;  // serialises writing: one line at a time
  std::mutex listenerMutex_;  // guards swapping the listener pointer only
  std::shared_ptr<const Listener> listener_;
  std::atomic<int> level_{LOG_WARNING};
  std::atomic<bool> listenerExited_{false};
};

}  // namespace KRV

// Formats and logs only when the level passes the filter, so a filtered
// message costs one comparison. `source` is the caller's unit, such as
// "Source/System/Base/KRVBase".
#define KRV_LOG(level, source, ...)                                                               \
  do {                                                                                            \
    ::KRV::Log& krvLog_ = ::KRV::Log::the();                                                      \
    if (krvLog_.isEnabled(level))                                                                 \
      krvLog_.logMessage(::KRV::string_format(__VA_ARGS__), (level), (source), __LINE__);        \
  } while (0)
