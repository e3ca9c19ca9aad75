/*
 * Sends each line to one destination: the current capture if there is one, else the listeners,
 * else standard error. One mutex guards the listener list and another lets one thread at a time
 * deliver. A thread-local flag marks a thread that is inside a listener. ForcedLog itself does not
 * look at the threshold.
 */
#include "kit/Base/Base_Logger.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "kit/Base/Base_LoggerCapture.h"

namespace ferrox {

namespace {

// Set while this thread delivers a line to listeners.
thread_local bool tDelivering = false;

const char* LevelName(int level) {
  switch (level) {
    case Base_Logger::Trace: return "trace";
    case Base_Logger::Debug: return "debug";
    case Base_Logger::Info: return "info";
    case Base_Logger::Warning: return "warning";
    case Base_Logger::Error: return "error";
    case Base_Logger::Fatal: return "fatal";
    default: return "log";
  }
}

// One write of the whole line, so that lines of several processes sharing
// the descriptor stay whole too.
void WriteToStandardError(int level, const Base_UTF16String& text) {
  std::string line = "ferrox ";
  line += LevelName(level);
  line += ": ";
  line += text.ToUTF8().String();
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

Base_Logger::Listener::~Listener() = default;

Base_Logger::Base_Logger() : myThreshold(Warning) {}

Base_Logger::~Base_Logger() = default;

Base_Logger& Base_Logger::GlobalInstance() {
  // Never destroyed: static destructors of other libraries may still log.
  static Base_Logger* const instance = new Base_Logger();
  return *instance;
}

void Base_Logger::ForcedLog(int level, const Base_UTF16String& text, const Location& location) {
  if (Base_LoggerCapture* capture = Base_LoggerCapture::Current()) {
    capture->Keep(level, text, location);
    return;
  }
  // A listener that logs comes back here while its thread holds myDeliveryMutex; locking that
  // again would be undefined, so the line bypasses the listeners.
  if (tDelivering) {
    WriteToStandardError(level, text);
    return;
  }
  std::vector<std::shared_ptr<Listener>> listeners;
  {
    std::lock_guard<std::mutex> lock(myListenersMutex);
    // Copied so that a listener can add or remove listeners without deadlock. One removed
    // meanwhile may still get this line; the shared_ptr keeps it alive.
    listeners = myListeners;
  }
  std::lock_guard<std::mutex> delivery(myDeliveryMutex);
  if (listeners.empty()) {
    WriteToStandardError(level, text);
    return;
  }
  tDelivering = true;
  try {
    for (const auto& listener : listeners) {
      listener->Log(level, text, location);
    }
  } catch (...) {
    // Without this reset, a listener that throws would cut its thread off from the listeners for
    // good.
    tDelivering = false;
    throw;
  }
  tDelivering = false;
}

void Base_Logger::AddListener(std::shared_ptr<Listener> listener) {
  if (!listener) {
    return;
  }
  std::lock_guard<std::mutex> lock(myListenersMutex);
  myListeners.push_back(std::move(listener));
}

void Base_Logger::RemoveListener(const std::shared_ptr<Listener>& listener) {
  std::lock_guard<std::mutex> lock(myListenersMutex);
  // A listener added twice gets each line twice; this drops both entries.
  myListeners.erase(std::remove(myListeners.begin(), myListeners.end(), listener), myListeners.end());
}

}  // namespace ferrox
