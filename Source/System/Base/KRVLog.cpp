#include "Base/KRVLog.h"

#include <iostream>
#include <stdexcept>
#include <string_view>

namespace KRV {
namespace {

// A constant table, not a static std::map: exit() destroys static objects
// while other threads (a worker's, a task's, the host's) may still log.
constexpr std::string_view kLevelNames[] = {"", "ERROR", "WARNING", "DEBUG"};

std::string_view levelName(LogLevel level) {
  if (level < LOG_NONE || level > LOG_DEBUG) throw std::out_of_range("log level without a name");
  return kLevelNames[level];
}

thread_local bool tInsideListener = false;

void writeToStandardError(const std::string& text) {
  std::cerr << text;
  std::cerr.flush();
}

}  // namespace

Log& Log::the() {
  static Log* instance = new Log();  // lives until the process ends, never destroyed mid-exit
  return *instance;
}

void Log::logMessage(const std::string& message, LogLevel level, const std::string& /*file*/, int /*line*/) {
  if (!isEnabled(level)) return;
  const std::string_view name = levelName(level);
  std::string text;
  text.reserve(name.size() + 2 + message.size());
  text.append(name).append(": ").append(message);
  deliver(text);
}

void Log::write(const std::string& text) { deliver(text); }

void Log::deliver(const std::string& text) {
  if (tInsideListener) {
    // A listener logged: calling it again would re-enter it.
    writeToStandardError(text);
    return;
  }
  std::lock_guard<std::mutex> delivery(deliveryMutex_);
  if (listenerExited_.load(std::memory_order_relaxed)) {
    // The process exits from inside a listener call, which never returns.
    writeToStandardError(text);
    return;
  }
  std::shared_ptr<const Listener> listener;
  {
    std::lock_guard<std::mutex> swap(listenerMutex_);
    listener = listener_;
  }
  if (!listener || !*listener) {
    writeToStandardError(text);
    return;
  }
  struct Reentry {
    Reentry() { tInsideListener = true; }
    ~Reentry() { tInsideListener = false; }
  } guard;
  (*listener)(text.c_str(), static_cast<int>(text.size()));
}

void Log::beginProcessExit() {
  // Only the thread inside a listener call holds the delivery lock there.
  if (tInsideListener && !listenerExited_.exchange(true)) deliveryMutex_.unlock();
}

void Log::setListener(Listener listener) {
  auto installed = std::make_shared<const Listener>(std::move(listener));
  std::shared_ptr<const Listener> previous;
  {
    std::lock_guard<std::mutex> swap(listenerMutex_);
    previous.swap(listener_);
    listener_ = std::move(installed);
  }
  // `previous` is released here, outside the lock; a delivery still running it
  // holds its own reference, so it is destroyed only after that call returns.
}

void Log::removeListener() {
  std::shared_ptr<const Listener> previous;
  std::lock_guard<std::mutex> swap(listenerMutex_);
  previous.swap(listener_);
}

std::string Log::fatalAssertMessage(const char* file, unsigned int line, bool exitSystem) {
  return std::string("Korvelle:") + (file ? file : "") + ":" + std::to_string(line) + "FATAL ASSERT: " +
         (exitSystem ? "exit system" : "try to keep running") + "\n";
}

}  // namespace KRV
