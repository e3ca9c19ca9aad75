/*
 * Keeps the latest kit error for each thread while passing every logged line to standard error.
 * One listener serves the whole process and finds the right capture through a thread-local
 * pointer. Captures nest like a stack, so they must be destroyed on the thread that made them, in
 * reverse order.
 */
#include "KitErrorCapture.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "kit/Base/Base_Logger.h"

namespace orv {

namespace {

// The capture open on this thread, if any.
thread_local KitErrorCapture* tCapture = nullptr;

const char* LevelName(int level) {
  switch (level) {
    case ferrox::Base_Logger::Trace: return "trace";
    case ferrox::Base_Logger::Debug: return "debug";
    case ferrox::Base_Logger::Info: return "info";
    case ferrox::Base_Logger::Warning: return "warning";
    case ferrox::Base_Logger::Error: return "error";
    case ferrox::Base_Logger::Fatal: return "fatal";
    default: return "log";
  }
}

} // namespace

// The kit delivers a line on the thread that logs it, one line at a time.
class KitErrorListener : public ferrox::Base_Logger::Listener {
public:
  void Log(int level, const ferrox::Base_UTF16String& text, const ferrox::Base_Logger::Location&) override {
    const std::string line = text.ToUTF8().String();
    const std::string written = std::string("ferrox ") + LevelName(level) + ": " + line + "\n";
    std::fwrite(written.data(), 1, written.size(), stderr);
    std::fflush(stderr);
    // Relies on the level values rising with severity, so Fatal is kept too. A later error
    // replaces an earlier one.
    if (tCapture != nullptr && level >= ferrox::Base_Logger::Error) tCapture->myLast = line;
  }
};

KitErrorCapture::KitErrorCapture() : myOuter(tCapture) {
  static std::once_flag installed;
  std::call_once(installed, [] {
    ferrox::Base_Logger::GlobalInstance().AddListener(std::make_shared<KitErrorListener>());
  });
  // Set only after the installation, so that a throw there leaves no pointer to a capture that was
  // never completed.
  tCapture = this;
}

KitErrorCapture::~KitErrorCapture() { tCapture = myOuter; }

} // namespace orv
