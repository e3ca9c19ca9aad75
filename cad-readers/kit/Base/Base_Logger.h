#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox {

// The kit's log. Levels: 0 trace, 1 debug, 2 info, 3 warning, 4 error (the
// readers' failures), 5 fatal. A line is logged when its level is at least
// the threshold (3 by default): callers ask CanAccept before they build the
// text, then call ForcedLog, which logs whatever it is given.
// Lines go to the listeners, or to standard error while none is installed
// (or to the thread's Base_LoggerCapture while one is active there);
// never to standard output, which belongs to the programs. Lines never
// interleave, and a listener is never called by two threads at once; a line
// logged from inside a listener (on its thread) goes to standard error
// instead of re-entering. Listeners are held by shared pointer, so adding or
// removing one from any thread never waits for a delivery to end.
class FERROX_EXPORT Base_Logger {
public:
  enum Level { Trace = 0, Debug = 1, Info = 2, Warning = 3, Error = 4, Fatal = 5 };

  // Where a line was logged from; the logger keeps what the caller passes.
  struct Location {
    const char* File = "";
    const char* Function = "";
    int Line = 0;
  };

  class FERROX_EXPORT Listener {
  public:
    virtual ~Listener();
    virtual void Log(int level, const Base_UTF16String& text, const Location& location) = 0;
  };

  Base_Logger();
  Base_Logger(const Base_Logger&) = delete;
  Base_Logger& operator=(const Base_Logger&) = delete;
  ~Base_Logger();

  // The logger of the process, which the kit and the readers use.
  static Base_Logger& GlobalInstance();

  bool CanAccept(int level) const noexcept { return level >= myThreshold.load(std::memory_order_relaxed); }
  int Threshold() const noexcept { return myThreshold.load(std::memory_order_relaxed); }
  void SetThreshold(int level) noexcept { myThreshold.store(level, std::memory_order_relaxed); }

  void ForcedLog(int level, const Base_UTF16String& text, const Location& location);

  void AddListener(std::shared_ptr<Listener> listener);
  void RemoveListener(const std::shared_ptr<Listener>& listener);

private:
  std::atomic<int> myThreshold;
  std::mutex myListenersMutex;  // guards myListeners
  std::vector<std::shared_ptr<Listener>> myListeners;
  std::mutex myDeliveryMutex;  // held while a line is written or delivered
};

}  // namespace ferrox
