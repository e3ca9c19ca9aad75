/*
 * Tests the core log streams and the metric recorders. The log tests share a fixture that captures
 * each stream in a string buffer, so they can compare exact output including prefixes. The
 * recorder test looks at nodes through the JSON file that MetricsList writes, and so covers that
 * path too.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/CoreLog.h"
#include "base/CoreServices.h"
#include "base/Metrics.h"
#include "testsupport/ScratchDirectory.h"

namespace {

// Points the three core streams at string buffers for one test and restores
// standard streams and level 3 afterwards.
class CoreLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    tsn::setInfoStream(info);
    tsn::setWarningStream(warning);
    tsn::setErrorStream(error);
    tsn::setLogLevel(3);
  }
  // The buffers are members and die with the fixture, so the global streams must stop pointing at
  // them here.
  void TearDown() override {
    tsn::setInfoStream(std::cout);
    tsn::setWarningStream(std::cout);
    tsn::setErrorStream(std::cerr);
    tsn::setLogLevel(3);
  }
  std::ostringstream info, warning, error;
};

TEST_F(CoreLogTest, EnabledLevelsReturnTheCoreStreamsWithTheirPrefixes) {
  tsn::logInfo(3) << "note";
  tsn::logWarning(3) << "careful";
  tsn::logError(1) << "broken";
  EXPECT_EQ(info.str(), "note");
  EXPECT_EQ(warning.str(), "WARNING: careful");
  EXPECT_EQ(error.str(), "ERROR: broken");
}

TEST_F(CoreLogTest, DisabledLevelsWriteNothingNotEvenThePrefix) {
  struct Case {
    int logLevel;
    int messageLevel;
    bool shown;
  };
  // The cases fit one rule: a message shows when its level is not 0 and is at most the log level.
  // So -3 shows at log level -1 but not at -4, and 0 stays hidden even at 3.
  const Case cases[] = {{3, 4, false}, {3, 0, false}, {-5, 0, false}, {3, 3, true},
                        {0, -1, true}, {-1, -1, true}, {-1, -3, true}, {-4, -3, false}};
  for (const Case& c : cases) {
    warning.str("");
    tsn::setLogLevel(c.logLevel);
    std::ostream& out = tsn::logWarning(c.messageLevel);
    out << "x" << 12 << std::endl;
    // A disabled stream must swallow output without going into a failed state.
    EXPECT_TRUE(out.good());
    EXPECT_EQ(warning.str(), c.shown ? "WARNING: x12\n" : "") << c.logLevel << " " << c.messageLevel;
  }
}

TEST_F(CoreLogTest, PrefixIsWrittenAtEveryCall) {
  // Nothing is streamed after this call, yet its prefix must appear, so the prefix comes from the
  // call itself.
  tsn::logError(3);
  tsn::logError(3) << "second";
  EXPECT_EQ(error.str(), "ERROR: ERROR: second");
}

std::string metricsJson(const tsn::Metrics& node) {
  tsn::MetricsList list;
  tsn::MetricsList::create(list);
  tsn::MetricsList::append(list, node);
  const tsnx::test::ScratchDirectory scratch("core_log");
  const std::string path = scratch.file("tsn_core_log_test.json");
  // The output stream is local to writeJson and closes on return, so the file is complete before
  // it is read back.
  tsn::MetricsList::writeJson(list, path, "id");
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(path.c_str());
  return text.str();
}

TEST(CoreRecorderTest, MetricRecordersStoreAndDebugRecordersDoNot) {
  // A null node must be accepted; these calls pass by not crashing.
  tsn::recordMetricReal(nullptr, "a", 1.0);
  tsn::recordMetricCount(nullptr, "b", 2);
  tsn::recordMetricString(nullptr, "c", "x");
  tsn::Metrics node;
  tsn::Metrics::create(node);
  tsn::Metrics::setName(node, "n");
  // Snapshot of the named but otherwise blank node; the debug recorders must leave its JSON
  // identical.
  const std::string before = metricsJson(node);
  tsn::recordDebugStat(&node, "countCollapses", 5);
  tsn::recordDebugTime(&node, "t_halfgates", 0.5);
  EXPECT_EQ(metricsJson(node), before);
  tsn::recordMetricReal(&node, "packingEfficiency", 0.25);
  // The same key again: 0.5 must replace 0.25, so the JSON holds 0.500000 and no trace of
  // 0.250000.
  tsn::recordMetricReal(&node, "packingEfficiency", 0.5);
  tsn::recordMetricCount(&node, "count", 7);
  tsn::recordMetricString(&node, "mode", "fast");
  const std::string json = metricsJson(node);
  EXPECT_NE(json.find("\"packingEfficiency\" : 0.500000"), std::string::npos) << json;
  EXPECT_EQ(json.find("0.250000"), std::string::npos);
  EXPECT_NE(json.find("\"count\" : 7"), std::string::npos) << json;
  EXPECT_NE(json.find("\"mode\" : \"fast\""), std::string::npos) << json;
}

} // namespace
