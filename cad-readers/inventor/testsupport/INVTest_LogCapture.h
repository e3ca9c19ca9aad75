/*
 * Hooks a listener into the global logger for the object's lifetime and removes it in the
 * destructor. Log appends each message under a mutex, and Lines takes the same mutex, so messages
 * may arrive from one thread while a test reads on another.
 */
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/Base/Base_Logger.h"

namespace ferrox::internal {

// Collects the lines the kit's global logger delivers while it lives, each
// as "<level> <text>".
class INVTest_LogCapture {
public:
  INVTest_LogCapture() : myListener(std::make_shared<Listener>()) {
    Base_Logger::GlobalInstance().AddListener(myListener);
  }
  ~INVTest_LogCapture() { Base_Logger::GlobalInstance().RemoveListener(myListener); }
  INVTest_LogCapture(const INVTest_LogCapture&) = delete;
  INVTest_LogCapture& operator=(const INVTest_LogCapture&) = delete;

  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(myListener->mutex);
    // The copy is made before the lock is released, so later messages do not change the vector the
    // caller holds.
    return myListener->lines;
  }

private:
  struct Listener : Base_Logger::Listener {
    void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
      std::lock_guard<std::mutex> lock(mutex);
      lines.push_back(std::to_string(level) + " " + text.ToUTF8().String());
    }
    mutable std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Listener> myListener;
};

}  // namespace ferrox::internal
