/*
 * Tests progress reporting from the drawn console bar to the machine-readable lines. A wrapper
 * receives values, passes them to an optional listener, maps the result into the current phase and
 * prints a line when the whole percentage rises. Time comes from a fake clock, so the keep-alive
 * can be tested without waiting. The line capture relies on a resolver hook that is process-wide
 * and has to be undone.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "SettingsTestSupport.h"
#include "settings/Logging.h"
#include "settings/Progress.h"

namespace {

using tsnx::testing::CapturedLog;

// Sends the progress channel to a string stream for one test.
std::ostringstream* progressCapture = nullptr;
// The hook is a plain function without state of its own, so it finds the stream through the global
// pointer.
std::ostream& capturedProgress(const std::string& target) {
  return target == "capture" ? static_cast<std::ostream&>(*progressCapture) : tsnx::nullStream();
}

struct ProgressCapture {
  ProgressCapture() {
    // The pointer comes first, because the resolver dereferences it as soon as the name "capture"
    // is looked up.
    progressCapture = &lines;
    tsnx::setLogTargetResolver(&capturedProgress);
    tsnx::setProgressLogTarget("capture");
  }
  ~ProgressCapture() {
    // Moves the channel off the string stream before that stream is destroyed.
    tsnx::setProgressLogTarget("none");
    tsnx::setLogTargetResolver(nullptr);
    progressCapture = nullptr;
  }
  std::ostringstream lines;
};

std::chrono::steady_clock::time_point fakeNow;
std::chrono::steady_clock::time_point fakeClock() { return fakeNow; }

// Rebuilds the expected bar of 40 cells, 2.5 % each: 75 gives 30 crosses and 10 underscores. The
// percentage is padded to three characters.
std::string bar(int percent) {
  std::ostringstream text;
  const int crosses = static_cast<int>(percent / 2.5);
  text << "\r" << (percent < 10 ? "  " : percent < 100 ? " " : "") << percent << "% [" << std::string(crosses, 'x')
       << std::string(40 - crosses, '_') << "]";
  return text.str();
}

TEST(ProgressTest, ConsoleBarLayout) {
  CapturedLog log;
  tsnx::ConsoleProgressBar progress;
  progress.setRange(0, 200);
  progress.update(1);   // below 1 %: nothing drawn
  progress.update(50);  // 25 %
  progress.update(51);  // still 25 %: nothing
  progress.update(500); // above the maximum: 100 %
  progress.update(-5);  // below the minimum after drawing: 0 %
  EXPECT_EQ(log.info.str(), "\r 25% [" + std::string(10, 'x') + std::string(30, '_') + "]" + bar(100) + bar(0));
  log.info.str("");
  progress.setPhase(1, 2);
  // Phases count from 0, so phase 1 of 2 covers 50 to 100, and 50 lands at 50 + 50 / 2 = 75. The
  // earlier range of 200 no longer applies; it would give 62.5.
  EXPECT_EQ(progress.update(50), 75);
  progress.finish();
  EXPECT_EQ(log.info.str(), bar(75) + "\r100% [" + std::string(40, 'x') + "]\n");

  log.info.str("");
  // The bar is drawn on the info channel, which needs level 3.
  tsn::setLogLevel(2);
  progress.setRange(0, 10);
  progress.update(5);
  EXPECT_EQ(log.info.str(), "");
  tsn::setLogLevel(3);
}

TEST(ProgressTest, WrapperUpdateLines) {
  CapturedLog log;
  ProgressCapture capture;
  tsnx::ConsoleProgressBar progress;
  tsnx::ProgressListenerWrapper wrapper(&progress, &fakeClock);
  progress.setRange(0, 10);
  EXPECT_EQ(wrapper.update(5), 0); // no phase yet: no line
  // One step that ends at 100 %, so with the range of 10 each value adds ten points.
  wrapper.beginPhase(1, 100);
  for (int value = 1; value <= 10; ++value) {
    wrapper.update(value);
  }
  std::string expected;
  for (int value = 10; value <= 100; value += 10) {
    expected += "update \"" + std::to_string(value) + "\"\n";
  }
  EXPECT_EQ(capture.lines.str(), expected);
}

TEST(ProgressTest, WrapperPhasesStepsAndKeepAlive) {
  ProgressCapture capture;
  // The fake time is shared by the tests in this file, so it starts from a known point.
  fakeNow = std::chrono::steady_clock::time_point{};
  tsnx::ProgressListenerWrapper wrapper(nullptr, &fakeClock);
  wrapper.beginPhase(1, 33);
  wrapper.update(100);
  // Two steps share the span from 33 to 66, 16.5 points each. Results are cut to whole numbers,
  // and a percentage that was already printed is not printed again.
  wrapper.beginPhase(2, 66);
  EXPECT_EQ(wrapper.update(0), 33);
  EXPECT_EQ(wrapper.update(100), 49); // first step ends at 49.5
  EXPECT_EQ(wrapper.update(0), 49);   // the drop starts the second step
  EXPECT_EQ(wrapper.update(100), 66);
  EXPECT_EQ(capture.lines.str(), "update \"33\"\nupdate \"49\"\nupdate \"66\"\n");

  capture.lines.str("");
  fakeNow += std::chrono::milliseconds(10000);
  wrapper.update(50); // exactly 10 s: nothing yet
  // At 10001 ms the limit is exceeded, and one keep-alive line appears.
  fakeNow += std::chrono::milliseconds(1);
  wrapper.update(50);
  wrapper.update(50); // the keep-alive reset the timer
  wrapper.reportValue(100);
  // A value below the last one reported prints nothing.
  wrapper.reportValue(50);
  EXPECT_EQ(capture.lines.str(), "keepalive\nupdate \"100\"\n");
}

TEST(ProgressTest, ProgressLines) {
  ProgressCapture capture;
  tsnx::progressExecute("export");
  tsnx::progressUpdate(10);
  tsnx::progressKeepAlive();
  tsnx::progressClocked(0.25);
  tsnx::progressClocked(1.0 / 3.0);
  EXPECT_EQ(capture.lines.str(),
            "execute \"export\"\nupdate \"10\"\nkeepalive\nclocked \"0.25\"\nclocked \"0.333333\"\n");
}

TEST(ProgressTest, CoreCallbackForwardsPercentagesToTheListener) {
  struct Recorder : tsnx::ProgressListener {
    void setRange(double, double) override {}
    void setPhase(int, int) override {}
    void finish() override {}
    double update(double value) override {
      values.push_back(value);
      return value;
    }
    std::vector<double> values;
  } recorder;
  tsnx::ProgressBarUpdateFunc forward(&recorder);
  // Calls go through the base class, as the core library would make them; the label is not passed
  // on.
  tsn::CommonProgressUpdate& core = forward;
  core.update(nullptr, 0.0);
  core.update("label", 42.5);
  core.update(nullptr, 100.0);
  EXPECT_EQ(recorder.values, (std::vector<double>{0.0, 42.5, 100.0}));
  // Without a listener the callback is a no-op.
  tsnx::ProgressBarUpdateFunc none(nullptr);
  none.update(nullptr, 50.0);
}

} // namespace
