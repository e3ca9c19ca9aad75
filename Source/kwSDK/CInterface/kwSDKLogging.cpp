// The host's window on the SDK log: listener list, line buffer, level and kwLog.
//
// One dispatcher is installed as the logger's listener while the host's list is
// not empty. The host's listeners are a listener table of the worker's kind: no
// lock is held while a host listener runs (so a listener may add or remove
// listeners, or another thread may, without deadlock), and once a remove
// returns the removed listener is not running and is not called again (from
// inside a listener: for the rest of that delivery). Lines are still
// serialised by the logger itself for unbuffered delivery.
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "Base/KRVLog.h"
#include "kwSDK.h"
#include "Handles/kwSDKMacros.h"
#include "Worker/kwListenerTables.h"

namespace {

using KRV::kwSDK::kCInterfaceSource;
using LogListeners = KRV::kwSDK::ListenerList<kwLogListener>;

// Process-wide state; never destroyed, so logging during process exit is safe.
struct LogState {
  LogListeners listeners;

  std::mutex bufferMutex;
  bool buffering = false;
  uint32_t bound = 32;
  std::deque<std::string> buffer;
};

LogState& state() {
  static LogState* instance = new LogState();
  return *instance;
}

// Installed as the logger's listener; runs on the logging thread.
void dispatchLogMessage(const char* text, int length) {
  std::string line(text, static_cast<std::size_t>(length < 0 ? 0 : length));
  LogState& s = state();
  {
    std::lock_guard<std::mutex> lock(s.bufferMutex);
    if (s.buffering) {
      if (s.bound == 0) return;
      while (!s.buffer.empty() && s.buffer.size() >= s.bound) s.buffer.pop_front();
      s.buffer.push_back(std::move(line));
      return;
    }
  }
  s.listeners.dispatch(line.c_str());
}

// The logger's listener is installed with the first host listener and
// removed with the last; called under the list's mutex.
void installWhile(std::size_t listenerCount) {
  if (listenerCount == 0)
    KRV::Log::the().removeListener();
  else if (listenerCount == 1)
    KRV::Log::the().setListener(dispatchLogMessage);
}

int32_t clampLevel(int32_t level) { return level < 0 ? 0 : (level > 3 ? 3 : level); }

}  // namespace

extern "C" {

bool kwAddLogListener(kwLogListener listener, void* clientData) {
  KW_CHECK_HANDLE(listener, "Listener callback function is falsy\n", false);
  return KRV::kwSDK::guarded(false, [&] {
    // Swapping the logger's listener never waits for a delivery in progress.
    return state().listeners.add({listener, clientData}, installWhile);
  });
}

bool kwRemoveLogListener(kwLogListener listener, void* clientData) {
  return KRV::kwSDK::guarded(false, [&] {
    const bool found = state().listeners.remove({listener, clientData}, installWhile);
    if (!found) KRV_LOG(KRV::LOG_WARNING, kCInterfaceSource, "LogListener not found for removal\n");
    return found;
  });
}

bool kwClearLogListeners(void) {
  return KRV::kwSDK::guarded(false, [&] {
    state().listeners.clear(installWhile);
    return true;
  });
}

void kwEnableLogBuffer(void) {
  KRV::kwSDK::guardedVoid([] {
    std::lock_guard<std::mutex> lock(state().bufferMutex);
    state().buffering = true;
  });
}

void kwDisableLogBuffer(void) {
  KRV::kwSDK::guardedVoid([] {
    std::lock_guard<std::mutex> lock(state().bufferMutex);
    state().buffering = false;
  });
}

void kwSetLogBufferSize(uint32_t maxEntries) {
  KRV::kwSDK::guardedVoid([&] {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.bufferMutex);
    s.bound = maxEntries;
    while (!s.buffer.empty() && s.buffer.size() >= s.bound) s.buffer.pop_front();
  });
}

bool kwFlushLogBuffer(void) {
  return KRV::kwSDK::guarded(false, [] {
    LogState& s = state();
    std::deque<std::string> lines;
    {
      std::lock_guard<std::mutex> lock(s.bufferMutex);
      lines.swap(s.buffer);
    }
    for (const std::string& line : lines) s.listeners.dispatch(line.c_str());
    return true;
  });
}

int32_t kwGetLogLevel(void) {
  return KRV::kwSDK::guarded(int32_t{-1}, [] { return static_cast<int32_t>(KRV::Log::the().getLogLevel()); });
}

bool kwSetLogLevel(int32_t level) {
  return KRV::kwSDK::guarded(false, [&] {
    KRV::Log::the().setLogLevel(clampLevel(level));
    return true;
  });
}

bool kwLog(const char* message, int32_t level) {
  KW_CHECK_HANDLE(message, "message is falsy\n", false);
  return KRV::kwSDK::guarded(false, [&] {
    const int32_t clamped = clampLevel(level);
    if (clamped == 0) return true;
    // The host's text is the message itself: percent signs are not expanded.
    KRV_LOG(static_cast<KRV::LogLevel>(clamped), kCInterfaceSource, "%s", message);
    return true;
  });
}

}  // extern "C"
