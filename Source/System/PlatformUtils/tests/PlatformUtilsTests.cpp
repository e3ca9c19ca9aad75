/*
 * Checks that a thread name is cut to at most 15 bytes without splitting a UTF-8 character, both
 * as platformThreadName returns it and as the system reports it for a running thread.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>

#include "PlatformUtils/KRVPlatformUtils.h"

using namespace KRV;

namespace {

std::string currentThreadName() {
  char buffer[64] = {};
  pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
  return buffer;
}

TEST(PlatformUtils, ThreadNamesAreCutToFifteenBytes) {
  struct Case {
    std::string name;
    std::string shown;
  } cases[] = {
      {"Korvelle ThreadPool", "Korvelle Thread"},
      {"Korvelle Worker Thread", "Korvelle Worker"},
      {"Korvelle Task", "Korvelle Task"},
      {"", ""},
      // "ä" is two bytes; byte 15 would fall inside it.
      {"abcdefghijklmn\xC3\xA4xyz", "abcdefghijklmn"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlatformUtils::platformThreadName(c.name), c.shown) << c.name;
    std::string seen;
    // A thread of its own takes the name, so the test runner's stays; join makes seen readable.
    std::thread t([&] {
      PlatformUtils::setCurrentThreadName(c.name);
      seen = currentThreadName();
    });
    t.join();
    EXPECT_EQ(seen, c.shown) << c.name;
  }
}

}  // namespace
