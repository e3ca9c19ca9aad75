/*
 * Gathers logged errors in memory for a test to read or clear, with one mutex guarding the text
 * that logging and reading threads share.
 */
#pragma once

#include <mutex>
#include <string>

#include "kit/Base/Base_Logger.h"

namespace ferrox_kit_test {

// The kit's error lines logged while it listens, one per line.
class ErrorLog : public ferrox::Base_Logger::Listener {
public:
  void Log(int level, const ferrox::Base_UTF16String& text, const ferrox::Base_Logger::Location&) override {
    if (level < ferrox::Base_Logger::Error) return;
    std::lock_guard<std::mutex> lock(myMutex);
    myText += text.ToUTF8().String() + "\n";
  }
  std::string Text() {
    std::lock_guard<std::mutex> lock(myMutex);
    // The returned copy is made before the lock is released.
    return myText;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(myMutex);
    myText.clear();
  }

private:
  std::mutex myMutex;
  std::string myText;
};

}  // namespace ferrox_kit_test
