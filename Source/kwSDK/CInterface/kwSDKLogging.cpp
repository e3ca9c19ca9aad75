// The host's window on the SDK log: listener list, line buffer, level and kwLog.
//
// One dispatcher is installed as the logger's listener while the host's list is
// not empty. No lock of this file is held while a host listener runs: the
// dispatcher and the flush copy the listener list first (so a listener may add
// or remove listeners, or another thread may, without deadlock). Lines are still
// serialised by the logger itself for unbuffered delivery.
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Base/KRVLog.h"
#include "kwSDK.h"
#include "Handles/kwSDKMacros.h"

namespace {

using KRV::kwSDK::kCInterfaceSource;

struct LogListenerEntry {
  kwLogListener callback;
  void* clientData;
  bool operator==(const LogListenerEntry& other) const {
    return callback == other.callback && clientData == other.clientData;
  }
};

// Process-wide state; never destroyed, so logging during process exit is safe.
struct LogState {
  std::mutex listMutex;
  std::vector<LogListenerEntry> listeners;

  std::mutex bufferMutex;
  bool buffering = false;
  uint32_t bound = 32;
  std::deque<std::string> buffer;
};

LogState& state() {
  static LogState* instance = new LogState();
  return *instance;
}

std::vector<LogListenerEntry> copyListeners() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.listMutex);
  return s.listeners;
}

void deliver(const std::vector<LogListenerEntry>& listeners, const std::string& line) {
  for (const LogListenerEntry& entry : listeners) entry.callback(line.c_str(), entry.clientData);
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
  deliver(copyListeners(), line);
}

int32_t clampLevel(int32_t level) { return level < 0 ? 0 : (level > 3 ? 3 : level); }

}  // namespace

extern "C" {

bool kwAddLogListener(kwLogListener listener, void* clientData) {
  KW_CHECK_HANDLE(listener, "Listener callback function is falsy\n", false);
  return KRV::kwSDK::guarded(false, [&] {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.listMutex);
    s.listeners.push_back({listener, clientData});
    // Swapping the logger's listener never waits for a delivery in progress.
    if (s.listeners.size() == 1) KRV::Log::the().setListener(dispatchLogMessage);
    return true;
  });
}

bool kwRemoveLogListener(kwLogListener listener, void* clientData) {
  return KRV::kwSDK::guarded(false, [&] {
    LogState& s = state();
    bool found = false;
    {
      std::lock_guard<std::mutex> lock(s.listMutex);
      for (auto it = s.listeners.begin(); it != s.listeners.end(); ++it) {
        if (*it == LogListenerEntry{listener, clientData}) {
          s.listeners.erase(it);
          found = true;
          break;
        }
      }
      if (found && s.listeners.empty()) KRV::Log::the().removeListener();
    }
    if (!found) KRV_LOG(KRV::LOG_WARNING, kCInterfaceSource, "LogListener not found for removal\n");
    return found;
  });
}

bool kwClearLogListeners(void) {
  return KRV::kwSDK::guarded(false, [&] {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.listMutex);
    s.listeners.clear();
    KRV::Log::the().removeListener();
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
    if (lines.empty()) return true;
    const std::vector<LogListenerEntry> listeners = copyListeners();
    for (const std::string& line : lines) deliver(listeners, line);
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
