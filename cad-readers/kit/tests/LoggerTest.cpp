// The kit's logger, its message buffer, and OpenCASCADE's messages routed
// into it.
#include <gtest/gtest.h>

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kit/Base/Base_Helper.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_LoggerMessageBuffer.h"

namespace ferrox_logger_test {

using namespace ferrox;

// Checks loggers by what can be seen from outside: the levels they accept, the lines a listener
// receives and the text captured from standard output and standard error. Recorder copies each
// call to Log into a Line, so that a test can inspect it once the logging call has returned.
// Loggers local to a test need no cleanup. The OpenCASCADE test works on the global instance, so
// it must put the threshold back and remove its listener.
struct Line {
  int level;
  std::string text;
  std::string file;
  std::string function;
  int line;
};

class Recorder : public Base_Logger::Listener {
public:
  // The line is stored before the nested call is made, so the outer message is already recorded
  // whatever the logger does with the inner one.
  void Log(int level, const Base_UTF16String& text, const Base_Logger::Location& location) override {
    lines.push_back({level, text.ToUTF8().String(), location.File, location.Function, location.Line});
    if (logInside != nullptr) {
      // Goes to standard error instead of coming back here.
      logInside->ForcedLog(Base_Logger::Error, "logged inside the listener", {});
    }
  }
  std::vector<Line> lines;
  // Not owned; null means that Log only records. The logger must outlive the logging calls made
  // while this is set.
  Base_Logger* logInside = nullptr;
};

TEST(FerroxLogger, CanAcceptByLevel) {
  Base_Logger logger;
  EXPECT_EQ(logger.Threshold(), 3);
  // A level equal to the threshold is accepted: with threshold 3, level 2 is refused and 3 passes.
  // One logger takes the rows in turn, so the threshold is both lowered and raised.
  const struct {
    int threshold;
    int level;
    bool accepted;
  } cases[] = {
      {3, 0, false}, {3, 2, false}, {3, 3, true}, {3, 4, true}, {3, 5, true},
      {0, 0, true},  {5, 4, false}, {5, 5, true}, {1, 1, true}, {1, 0, false},
  };
  for (const auto& c : cases) {
    logger.SetThreshold(c.threshold);
    EXPECT_EQ(logger.CanAccept(c.level), c.accepted) << c.threshold << " " << c.level;
  }
}

TEST(FerroxLogger, ListenerReceivesLevelTextAndLocation) {
  Base_Logger logger;
  auto recorder = std::make_shared<Recorder>();
  logger.AddListener(recorder);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  logger.ForcedLog(4, Base_UTF16String(u"Failed to read \u00E9"), {"Reader.cpp", "bool Reader::ReadFile()", 66});
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");  // a listener is installed
  ASSERT_EQ(recorder->lines.size(), 1u);
  EXPECT_EQ(recorder->lines[0].level, 4);
  // The single UTF-16 unit 00E9 becomes the two UTF-8 bytes C3 A9.
  EXPECT_EQ(recorder->lines[0].text, "Failed to read \xC3\xA9");
  EXPECT_EQ(recorder->lines[0].file, "Reader.cpp");
  EXPECT_EQ(recorder->lines[0].function, "bool Reader::ReadFile()");
  EXPECT_EQ(recorder->lines[0].line, 66);
  logger.RemoveListener(recorder);
  testing::internal::CaptureStderr();
  logger.ForcedLog(3, "after removal", {});
  // With no listener left the line falls back to standard error, with a prefix that names its
  // level.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ferrox warning: after removal\n");
  EXPECT_EQ(recorder->lines.size(), 1u);
}

TEST(FerroxLogger, NothingOnStandardOutput) {
  Base_Logger logger;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Levels 0 to 2 lie below the default threshold of 3 and are still printed, so ForcedLog does
  // not consult the threshold.
  for (int level = 0; level <= 5; ++level) {
    logger.ForcedLog(level, "line " + std::to_string(level), {__FILE__, __func__, __LINE__});
  }
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err,
            "ferrox trace: line 0\nferrox debug: line 1\nferrox info: line 2\n"
            "ferrox warning: line 3\nferrox error: line 4\nferrox fatal: line 5\n");
}

TEST(FerroxLogger, LineLoggedInsideAListenerGoesToStandardError) {
  Base_Logger logger;
  auto recorder = std::make_shared<Recorder>();
  recorder->logInside = &logger;
  logger.AddListener(recorder);
  testing::internal::CaptureStderr();
  logger.ForcedLog(3, "outer", {});
  // Without this diversion the recorder would log into itself without end, since its Log makes a
  // new call each time.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ferrox error: logged inside the listener\n");
  ASSERT_EQ(recorder->lines.size(), 1u);
  EXPECT_EQ(recorder->lines[0].text, "outer");
}

TEST(FerroxLogger, MessageBufferAndConverter) {
  Base_LoggerMessageBuffer buffer;
  buffer << "Failed to parse file " << Base_UTF16String(u"\u00E9.step") << " due to: " << std::string("end")
         << ' ' << 42 << ' ' << std::size_t(7) << ' ' << -3LL << ' ' << 0.1 << ' ' << 1e300 << ' '
         << std::numeric_limits<double>::quiet_NaN() << ' ' << true;
  EXPECT_EQ(buffer.Text().ToUTF8().String(),
            "Failed to parse file \xC3\xA9.step due to: end 42 7 -3 0.1 1e+300 nan true");
  buffer.Clear();
  EXPECT_TRUE(buffer.Text().IsEmpty());
}

TEST(FerroxLogger, OpenCASCADEMessagesGoToTheLoggerAtDebugLevel) {
  Base_Helper::InitStatic();
  Base_Helper::InitStatic();  // once only
  const Handle(Message_Messenger)& messenger = Message::DefaultMessenger();
  int kitPrinters = 0;
  for (Message_SequenceOfPrinters::Iterator it(messenger->Printers()); it.More(); it.Next()) {
    // A stream printer left in place would send messages around the logger.
    EXPECT_FALSE(it.Value()->IsKind(STANDARD_TYPE(Message_PrinterOStream)));
    ++kitPrinters;
  }
  EXPECT_EQ(kitPrinters, 1);

  Base_Logger& logger = Base_Logger::GlobalInstance();
  const int threshold = logger.Threshold();
  auto recorder = std::make_shared<Recorder>();
  logger.AddListener(recorder);
  testing::internal::CaptureStdout();
  // Even a failure message arrives at the debug level, so a threshold above it drops this one. The
  // check relies on the global threshold being above Debug on entry.
  Message::SendFail("not shown below the debug level");
  logger.SetThreshold(Base_Logger::Debug);
  Message::SendFail("shown at the debug level");
  logger.SetThreshold(threshold);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Removed before the ASSERT below, which leaves the test at once when it fails and would skip
  // later cleanup.
  logger.RemoveListener(recorder);
  ASSERT_EQ(recorder->lines.size(), 1u);
  EXPECT_EQ(recorder->lines[0].level, Base_Logger::Debug);
  EXPECT_EQ(recorder->lines[0].text, "shown at the debug level");
}

}  // namespace ferrox_logger_test
