/*
 * Checks the text the log prints by default and what an installed log function receives, which
 * capture keeps in globals for the tests to compare.
 */
#include <gtest/gtest.h>

#include <string>

#include "ARE/AREDevice.h"
#include "ARE/ARELog.h"

namespace {

std::string lastMessage;
uint32_t lastLevel = 0;
void* lastUser = nullptr;

void capture(uint32_t level, const ARE::SourceLocation*, const char* message, void* user) {
  lastMessage = message;
  lastLevel = level;
  lastUser = user;
}

TEST(ARELog, DefaultPrintsLevelPrefixToStdout) {
  ARE::SourceLocation here{"test", 1};
  testing::internal::CaptureStdout();
  ARE::log(1, &here, "a %d\n", 1);
  ARE::log(4, &here, "b\n");
  // Level 5 is above what the default output prints, so this line must be missing from the
  // captured text.
  ARE::log(5, &here, "dropped\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Error] a 1\n[Debug] b\n");
}

TEST(ARELog, InstalledFunctionGetsShortAndLongMessages) {
  int user = 0;
  ARE::setLogFunction(&capture, &user);
  ARE::SourceLocation here{"test", 2};
  ARE::log(2, &here, "%s", "short");
  EXPECT_EQ(lastMessage, "short");
  EXPECT_EQ(lastLevel, 2u);
  EXPECT_EQ(lastUser, &user);
  std::string longText(300, 'x');
  ARE::log(3, &here, "%s!", longText.c_str());
  EXPECT_EQ(lastMessage, longText + "!");
  ARE::setLogFunction(nullptr, nullptr);
  // No function is installed now, so capture must not run and lastMessage keeps the long text.
  ARE::log(1, &here, "nothing");
  EXPECT_EQ(lastMessage, longText + "!");
  ARE::Device::reset();  // without a device this does nothing
}

}  // namespace
