// The command texts of the Node add-on's Worker and its log-line queue.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "commands/kwNodeCommands.h"
#include "commands/kwNodeLogQueue.h"

namespace {

TEST(NodeCommands, EscapesEveryControlByteQuoteAndBackslash) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"a\"b", "a\\\"b"},
      {"a\\b", "a\\\\b"},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
      {std::string("\x01\x1f", 2), "\\u0001\\u001f"},
      {std::string("\0", 1), "\\u0000"},
      {"\xc3\xa4 \x7f", "\xc3\xa4 \x7f"},
  };
  for (const Case& c : cases) EXPECT_EQ(kwNode::escapeJsonString(c.in), c.out) << c.in;
}

TEST(NodeCommands, BuildsTheWorkersCommandTexts) {
  EXPECT_EQ(kwNode::plainCommand("runTracking"), "{\"name\":\"runTracking\"}");
  EXPECT_EQ(kwNode::createTrackerCommand("file:/a \"b\".json"),
            "{ \"name\":\"createTracker\",\"param\":{\"uri\":\"file:/a \\\"b\\\".json\"}}");
  EXPECT_EQ(kwNode::createTrackerFromStringCommand("{\"a\":1}", "x.json", "Tracker"),
            "{ \"name\":\"createTrackerFromString\",\"param\":{\"str\": \"{\\\"a\\\":1}\", \"fakeFilename\": "
            "\"x.json\"} }");
  EXPECT_EQ(kwNode::createTrackerFromStringCommand("t", "f", "Poster"),
            "{ \"name\":\"createPosterFromString\",\"param\":{\"str\": \"t\", \"fakeFilename\": \"f\"} }");
  EXPECT_EQ(kwNode::setTargetFpsCommand(), "{ \"name\":\"setTargetFPS\",\"param\":{\"targetFPS\": 60}}");
  EXPECT_EQ(kwNode::setAttributeCommand("a\nb", "c\\"),
            "{ \"name\":\"setAttribute\",\"param\":{ \"att\": \"a\\nb\",\"val\": \"c\\\\\"}}");
  EXPECT_EQ(kwNode::getAttributeCommand("x\""), "{ \"name\":\"getAttribute\",\"param\":{\"att\": \"x\\\"\"}}");
}

TEST(NodeCommands, FormatsInitPoseNumbersWithSixSignificantDigits) {
  const double t[3] = {0, 0, 0.5}, q[4] = {0, 0, 0, 1};
  EXPECT_EQ(kwNode::setInitPoseCommand(t, q),
            "{ \"name\":\"setInitPose\",\"param\": {\"t\": [0, 0, 0.5], \"q\": [0, 0, 0, 1]  } }");
  struct Case {
    double value;
    const char* text;
  } cases[] = {{123456789.0, "1.23457e+08"}, {0.00001234, "1.234e-05"}, {0.0001, "0.0001"},
               {999999.0, "999999"},        {1e6, "1e+06"},            {-2.5, "-2.5"}};
  for (const Case& c : cases) EXPECT_EQ(kwNode::formatNumber(c.value), c.text);
}

TEST(NodeLogQueue, KeepsOrderAndReplacesLinesPastTheBoundByOneCount) {
  kwNode::LogQueue queue(3);
  std::thread other([&] {
    for (int i = 0; i < 5; ++i) queue.push("line " + std::to_string(i));
  });
  other.join();
  const std::vector<std::string> first = queue.take();
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[0], "line 0");
  EXPECT_EQ(first[2], "line 2");
  EXPECT_EQ(first[3], "kwNodeSDK: 2 log lines dropped");
  EXPECT_EQ(queue.size(), 0u);
  queue.push("next");
  EXPECT_EQ(queue.take(), std::vector<std::string>{"next"});
  EXPECT_TRUE(queue.take().empty());
}

}  // namespace
