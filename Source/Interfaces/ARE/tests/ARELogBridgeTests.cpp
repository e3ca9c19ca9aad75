/*
 * Sends one ARE message per level through the bridge and compares the text that reaches the SDK
 * log's listener.
 */
#include <gtest/gtest.h>

#include <string>

#include "ARE/KRVARELogBridge.h"
#include "Base/KRVLog.h"

TEST(ARELogBridge, LevelsMapToTheSdkLog) {
  std::string text;
  KRV::Log::the().setListener([&](const char* t, int n) { text.append(t, static_cast<size_t>(n)); });
  const int before = KRV::Log::the().getLogLevel();
  KRV::Log::the().setLogLevel(KRV::LOG_DEBUG);
  ARE::setLogFunction(&KRV::areLogFunction, nullptr);
  ARE::SourceLocation here{"x", 1};
  ARE::log(1, &here, "e\n");
  ARE::log(2, &here, "w\n");
  ARE::log(3, &here, "i\n");
  ARE::log(4, &here, "d\n");
  ARE::setLogFunction(nullptr, nullptr);
  KRV::Log::the().setLogLevel(before);
  KRV::Log::the().removeListener();
  // Level 3 comes out as DEBUG, and level 4 leaves no text even with the log at LOG_DEBUG.
  EXPECT_EQ(text, "ERROR: ARE: e\nWARNING: ARE: w\nDEBUG: ARE: i\n");
}
