// The command texts of the Node add-on's Worker, its log-line queue, the
// RGBA expansion of its images and its answer to a refused command.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "commands/kwNodeCommands.h"
#include "commands/kwNodeLogQueue.h"
#include "commands/kwNodePixels.h"
#include "commands/kwNodeRefusedCommand.h"

namespace {

TEST(NodeCommands, EscapesEveryControlByteQuoteAndBackslash) {
  // The zero byte needs the length argument: built from the literal alone, the string would end at
  // that byte and be empty.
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

// Texts are compared byte for byte, uneven spacing included, so a changed blank in a builder fails
// here even where the JSON means the same.
TEST(NodeCommands, BuildsTheWorkersCommandTexts) {
  EXPECT_EQ(kwNode::plainCommand("runTracking"), "{\"name\":\"runTracking\"}");
  EXPECT_EQ(kwNode::createTrackerCommand("file:/a \"b\".json"),
            "{ \"name\":\"createTracker\",\"param\":{\"uri\":\"file:/a \\\"b\\\".json\"}}");
  // The configuration travels as a string inside the command, so its own quotes are escaped:
  // {"a":1} arrives as {\"a\":1}.
  EXPECT_EQ(kwNode::createTrackerFromStringCommand("{\"a\":1}", "x.json", "Tracker"),
            "{ \"name\":\"createTrackerFromString\",\"param\":{\"str\": \"{\\\"a\\\":1}\", \"fakeFilename\": "
            "\"x.json\"} }");
  // The third argument only chooses the command's name and does not appear among the parameters.
  EXPECT_EQ(kwNode::createTrackerFromStringCommand("t", "f", "Poster"),
            "{ \"name\":\"createPosterFromString\",\"param\":{\"str\": \"t\", \"fakeFilename\": \"f\"} }");
  EXPECT_EQ(kwNode::setTargetFpsCommand(), "{ \"name\":\"setTargetFPS\",\"param\":{\"targetFPS\": 60}}");
  // Key and value are both escaped. The value's single backslash must be doubled, or it would
  // escape the closing quote.
  EXPECT_EQ(kwNode::setAttributeCommand("a\nb", "c\\"),
            "{ \"name\":\"setAttribute\",\"param\":{ \"att\": \"a\\nb\",\"val\": \"c\\\\\"}}");
  EXPECT_EQ(kwNode::getAttributeCommand("x\""), "{ \"name\":\"getAttribute\",\"param\":{\"att\": \"x\\\"\"}}");
}

// The error is a JSON object in the SDK's error form whose message says why
// the text was refused.
TEST(NodeCommands, RefusedCommandErrorNamesTheParseFailure) {
  // An empty commandName means that no name could be read. With a nodeName the name comes from
  // inside content, so the last case expects b, not a.
  struct Case {
    std::string text, commandName, messageStart;
  } cases[] = {
      {"{not json", "", "The command text is not valid JSON: * Line 1, Column 2"},
      {"", "", "The command text is not valid JSON: "},
      {"[1, 2]", "", "The command text names no command"},
      {"{\"param\": {}}", "", "The command text names no command"},
      {"{\"name\": 5}", "", "The command text names no command"},
      {"{\"nodeName\": \"a\", \"content\": 1}", "", "The command text names no command"},
      {"{\"name\": \"runTracking\"}", "runTracking", "The SDK refused the command"},
      {"{\"nodeName\": \"a\", \"content\": {\"name\": \"b\"}}", "b", "The SDK refused the command"},
  };
  for (const Case& c : cases) {
    const std::string error = kwNode::refusedCommandError(c.text);
    SCOPED_TRACE(c.text + " -> " + error);
    ASSERT_EQ(error.front(), '{');
    // Searching for single members keeps the test independent of their order in the object.
    EXPECT_NE(error.find("\"errorCode\":703"), std::string::npos);
    EXPECT_NE(error.find("\"info\":\"command text\""), std::string::npos);
    // The closing quote belongs to the search, so an empty name must be exactly empty. The message
    // below is matched only by its start, leaving room for details after it.
    EXPECT_NE(error.find("\"commandName\":\"" + c.commandName + "\""), std::string::npos);
    EXPECT_NE(error.find("\"message\":\"" + c.messageStart), std::string::npos);
  }
}

// The exponent form starts below 0.0001 and at a million: 999999 stays whole, 1e6 becomes 1e+06.
// Digits past the sixth are rounded away, as 123456789 shows.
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

TEST(NodePixels, ExpandsRgbAndGreyToRgbaWithOpaqueAlpha) {
  struct Case {
    const char* name;
    uint32_t bytesPerPixel;
    std::vector<uint8_t> source;
    std::vector<uint8_t> rgba;  // empty: refused, nothing written
  } cases[] = {
      {"RGB 2 x 1", 3, {10, 20, 30, 40, 50, 60}, {10, 20, 30, 255, 40, 50, 60, 255}},
      {"grey 2 x 1", 1, {7, 200}, {7, 7, 7, 255, 200, 200, 200, 255}},
      {"grey, no pixels", 1, {}, {}},
      {"16-bit grey", 2, {1, 2, 3, 4}, {}},
  };
  for (const Case& c : cases) {
    const uint64_t pixels = c.source.size() / c.bytesPerPixel;
    // One pixel more than needed, to show nothing is written past the pixels.
    std::vector<uint8_t> target(pixels * 4 + 4, 0xAB);
    const bool expanded = kwNode::expandToRgba(c.source.data(), c.bytesPerPixel, pixels, target.data());
    // Zero pixels still count as success; only two bytes per pixel is refused.
    EXPECT_EQ(expanded, c.bytesPerPixel != 2) << c.name;
    std::vector<uint8_t> expected = c.rgba;
    // Padding with the fill byte lets one comparison check both the written pixels and the
    // untouched rest: RGB fills 8 of 12 bytes, the refused case none.
    expected.resize(target.size(), 0xAB);
    EXPECT_EQ(target, expected) << c.name;
  }
}

TEST(NodeLogQueue, KeepsOrderAndReplacesLinesPastTheBoundByOneCount) {
  kwNode::LogQueue queue(3);
  std::thread other([&] {
    for (int i = 0; i < 5; ++i) queue.push("line " + std::to_string(i));
  });
  // Joining first makes sure that all five pushes are done, so the count of dropped lines is
  // exactly 2.
  other.join();
  const std::vector<std::string> first = queue.take();
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[0], "line 0");
  EXPECT_EQ(first[2], "line 2");
  EXPECT_EQ(first[3], "kwNodeSDK: 2 log lines dropped");
  EXPECT_EQ(queue.size(), 0u);
  // Taking also resets the dropped count: the next batch holds its line alone.
  queue.push("next");
  EXPECT_EQ(queue.take(), std::vector<std::string>{"next"});
  EXPECT_TRUE(queue.take().empty());
}

}  // namespace
