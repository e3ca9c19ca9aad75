/*
 * Pins down how a settings record for multi-view tracking is read from JSON and written back.
 * Parsing starts from a complete set of defaults and replaces the fields whose keys carry a value,
 * so every case supplies text, defaults and expected result together. Whole-number members are
 * strict, while the floating-point member and the flag also accept convertible strings at the cost
 * of a log line. Writing is checked through exact text, through the difference from the defaults
 * and through a round trip back into the parser.
 */
#include <gtest/gtest.h>
#include <json/writer.h>

#include <string>
#include <tuple>
#include <vector>

#include "Base/KRVException.h"
#include "DataBases/KRVJsonUtils.h"
#include "EdgeAndDepthTracking/KRVMotionBasedMultiviewParameters.h"
#include "TestSupport/KRVTestJson.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;
using KRV::Testing::json;

namespace {

using Parameters = EdgeAndDepthTracking::MotionBasedMultiviewParameters;

Parameters parse(const Json::Value& json, const Parameters& defaults) { return Parameters::parse(json, defaults); }
Json::Value toJson(const Parameters& parameters) { return parameters.toJson(); }

// The fields in order, for comparing and printing.
std::tuple<uint64_t, uint64_t, double, uint64_t, bool> fields(const Parameters& p) {
  // The order matches the braced initialisers used for the records below, so a failed comparison
  // prints its values in the order the case lists them. Doubles are compared exactly.
  return {p.viewCount, p.maxHistorySize, p.minFrameDistance, p.maxFailedFrames, p.clearFailureFrames};
}

std::string compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  // An empty indentation puts the whole value on one line. JsonCpp keeps object members sorted by
  // key, which is why the expected texts are alphabetical and not in field order.
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

TEST(MotionBasedMultiviewParameters, ParseReadsGivenKeysOverTheDefaults) {
  struct Case {
    const char* text;
    Parameters defaults;
    Parameters expected;
  };
  const Parameters on{};
  const std::vector<Case> cases = {
      {"{}", on, on},
      {R"({"viewCount": 3})", on, {3, 2, 0.0, 0, false}},
      // A later object keeps what an earlier one set.
      {R"({"maxFailedFrames": 4})", {3, 2, 0.0, 0, false}, {3, 2, 0.0, 4, false}},
      {R"({"viewCount": null, "minFrameDistance": null, "clearFailureFrames": null})", {5, 6, 7.5, 8, true},
       {5, 6, 7.5, 8, true}},
      {R"({"viewCount": 4, "maxHistorySize": 10, "minFrameDistance": 50, "maxFailedFrames": 3,
           "clearFailureFrames": true})",
       on, {4, 10, 50.0, 3, true}},
      {R"({"maxHistorySize": 4294967295, "viewCount": 1.0})", on, {1, 4294967295u, 0.0, 0, false}},
      // A default wider than 32 bits survives when its key is absent.
      {R"({"viewCount": 1})", {2, 1ull << 40, 0.0, 0, false}, {1, 1ull << 40, 0.0, 0, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(fields(parse(json(c.text), c.defaults)), fields(c.expected)) << c.text;

  // The number and the flag take the lenient conversions, with their warning.
  Testing::LogCapture log;
  // The capture has to exist before this call, because the log lines are produced while parsing.
  EXPECT_EQ(fields(parse(json(R"({"minFrameDistance": "2.5", "clearFailureFrames": "true"})"), on)),
            fields(Parameters{2, 2, 2.5, 0, true}));
  // One line for each of the two converted members.
  EXPECT_EQ(log.lines.size(), 2u);
}

TEST(MotionBasedMultiviewParameters, ParseRefusesMembersOfTheWrongKind) {
  for (const char* key : {"viewCount", "maxHistorySize", "maxFailedFrames"}) {
    // For the whole-number members a string or a boolean is refused, not converted. 4294967296 is
    // 2^32, one past the largest accepted value; 2.5 fails for its fraction, whereas 1.0 passes in
    // the test above.
    for (const char* value : {"-1", "2.5", "\"3\"", "true", "4294967296", "{}"}) {
      const std::string text = std::string("{\"") + key + "\": " + value + "}";
      try {
        parse(json(text), Parameters{});
        ADD_FAILURE() << text;
      } catch (const ParameterWrongType<unsigned int>& error) {
        // The text names the offending key and speaks of UInt32, although the fields themselves
        // are 64 bits wide.
        EXPECT_EQ(std::string(error.what()), std::string("Parameter \"") + key + "\" must have type: UInt32");
      }
    }
  }
  EXPECT_THROW(parse(json(R"({"minFrameDistance": [1]})"), Parameters{}), ParameterWrongType<double>);
  EXPECT_THROW(parse(json(R"({"clearFailureFrames": {}})"), Parameters{}), ParameterWrongType<bool>);
}

TEST(MotionBasedMultiviewParameters, ToJsonWritesTheFiveKeysAndReadsBack) {
  EXPECT_EQ(compact(toJson(Parameters{})),
            R"({"clearFailureFrames":false,"maxFailedFrames":0,"maxHistorySize":2,"minFrameDistance":0.0,"viewCount":2})");
  const Json::Value written = toJson(Parameters{});
  // The count is stored as a signed JSON integer and the distance as a real even when it is zero,
  // which is why the text above shows 0.0.
  EXPECT_TRUE(written["viewCount"].type() == Json::intValue);
  EXPECT_TRUE(written["minFrameDistance"].type() == Json::realValue);

  // The configuration writes only what differs from the defaults.
  Parameters three;
  three.viewCount = 3;
  EXPECT_EQ(compact(JsonUtils::differences(toJson(three), toJson(Parameters{}))), R"({"viewCount":3})");
  EXPECT_TRUE(JsonUtils::differences(toJson(Parameters{}), toJson(Parameters{})).empty());

  // 3000000000 and 2147483648 lie above the signed 32-bit maximum, so a narrowing step would show
  // here. The defaults passed in differ from the written values, apart from the flag in the first
  // record, so a key that was not written would surface as a wrong field.
  for (const Parameters& p : {Parameters{4, 10, 50.5, 3, true}, Parameters{3000000000u, 4294967295u, -1.0, 2147483648u, false}})
    EXPECT_EQ(fields(parse(toJson(p), Parameters{1, 1, 1.0, 1, true})), fields(p));
}

}  // namespace
