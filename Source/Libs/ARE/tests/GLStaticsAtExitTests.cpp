#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "ARE/AREDevice.h"
#include "ARE/ARELog.h"
#include "ARE/opengl/GLShaderSources.h"

namespace {

std::atomic<int> turns{0};

void ignoreLine(uint32_t, const ARE::SourceLocation*, const char*, void*) {}

// A tracker's background task that renders: it takes and drops the shared
// device, reads shader sources and logs, over and over.
[[noreturn]] void renderForever() {
  const std::string name = ARE::kEmbeddedShaderFiles[0].name;
  for (;;) {
    ARE::Device::reset();
    if (ARE::embeddedShaderSource(name).empty()) std::abort();
    ARE::log(4, nullptr, "turn %d", turns.load());
    turns.fetch_add(1);
  }
}

}  // namespace

// exit() destroys static objects while other threads still run. The
// renderer's process-wide state (the device slot and its mutex, the shader
// sources, the log state) outlives it: a thread that keeps using it while
// the main thread exits ends with the process instead of faulting.
TEST(GLStaticsAtExit, OutliveAThreadThatRendersDuringExit) {
  ASSERT_GT(ARE::kEmbeddedShaderFileCount, 0u);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int run = 0; run < 5; ++run) {
    EXPECT_EXIT(
        {
          ARE::registerEmbeddedShaderSources();
          ARE::setLogFunction(&ignoreLine, nullptr);
          std::thread(renderForever).detach();
          while (turns.load() < 100) std::this_thread::yield();
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << "run " << run;
  }
}
