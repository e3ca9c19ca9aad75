/*
 * Checks how a JSON command text becomes a name, a param and an optional nodeName, and which
 * exception reports text that is no command. A second group builds a region of interest from JSON
 * or from four numbers, turns it into pixels and checks the bounds. Tests that expect a throw in a
 * try block call FAIL() right after the call, so a missing exception is reported as well.
 */
#include <gtest/gtest.h>

#include "Base/KRVException.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVRegionOfInterest.h"

using KRV::JsonCommandDescription;

TEST(JsonCommandDescription, PlainAndNodeCommands) {
  const auto plain = JsonCommandDescription::parse("{\"name\":\"setAttribute\",\"param\":{\"a\":1}}");
  EXPECT_FALSE(plain.nodeName.has_value());
  EXPECT_EQ(plain.name, "setAttribute");
  EXPECT_EQ(plain.param["a"].asInt(), 1);
  EXPECT_TRUE(JsonCommandDescription::parse("{\"name\":\"a\"}").param.isNull());
  // With a string nodeName, the name and param are read from the nested content object.
  const auto node = JsonCommandDescription::parse("{\"nodeName\":\"n\",\"content\":{\"name\":\"x\",\"param\":3}}");
  EXPECT_EQ(*node.nodeName, "n");
  EXPECT_EQ(node.name, "x");
  EXPECT_EQ(node.param.asInt(), 3);
  // A nodeName of another type counts as absent, so name is then read from the top level.
  const auto numberNode = JsonCommandDescription::parse("{\"nodeName\":5,\"name\":\"x\"}");
  EXPECT_FALSE(numberNode.nodeName.has_value());
  KRV::Log::the().setListener([](const char*, int) {});
  EXPECT_EQ(JsonCommandDescription::parse("{\"name\":7}").name, "7");
  KRV::Log::the().removeListener();
}

TEST(JsonCommandDescription, Failures) {
  try {
    JsonCommandDescription::parse(nullptr);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "No string has been given as argument");
  }
  try {
    JsonCommandDescription::parse("{");
    FAIL();
  } catch (const std::runtime_error& e) {
    // rfind with position 0 tests for a prefix; the reader's own error text after the newline is
    // left open.
    EXPECT_EQ(std::string(e.what()).rfind("The given string is not valid json: {\n", 0), 0u);
  }
  // Nested beyond the JSON reader's depth limit, where the reader throws.
  const std::string deep = "{\"name\":\"x\",\"param\":" + std::string(5000, '[');
  try {
    JsonCommandDescription::parse(deep.c_str());
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("The given string is not valid json: " + deep + "\n", 0), 0u);
  }
  try {
    JsonCommandDescription::parse("{\"param\":1}");
    FAIL();
  } catch (const KRV::CommandInvalidParameter& e) {
    EXPECT_EQ(e.code, 703);
    EXPECT_EQ(e.info, "name :: String");
    EXPECT_EQ(e.message, "Parameter \"name\" must have type: String");
  }
  try {
    JsonCommandDescription::parse("{\"nodeName\":\"n\"}");
    FAIL();
  } catch (const KRV::CommandInvalidParameter& e) {
    EXPECT_EQ(e.info, "content :: Object");
  }
  Json::Value noName(Json::objectValue);
  noName["nodeName"] = "n";
  noName["content"] = Json::Value(Json::objectValue);
  EXPECT_THROW(JsonCommandDescription::fromJson(noName), KRV::ParameterWrongType<std::string>);
}

TEST(RegionOfInterest, ValidationAndPixels) {
  EXPECT_EQ(KRV::RegionOfInterest(Json::Value(Json::objectValue)).toPixelRect(KRV::Resolution(640, 480)),
            cv::Rect(0, 0, 640, 480));
  Json::Value tooWide(Json::objectValue);
  tooWide["left"] = 0.5;
  tooWide["width"] = 0.6;
  try {
    KRV::RegionOfInterest roi(tooWide);
    FAIL();
  } catch (const KRV::ParameterOutOfRange<double>& e) {
    // The limit for width depends on left: 1 - 0.5 leaves 0.5, so 0.6 is refused.
    EXPECT_EQ(e.message, "Parameter \"width\" must be in range: [0.000000, 0.500000");
  }
  try {
    // left must stay below 1.0; the bound itself is refused.
    KRV::RegionOfInterest(1.0, 0.0, 0.5, 0.5);
    FAIL();
  } catch (const KRV::ParameterOutOfRange<double>& e) {
    EXPECT_EQ(e.name, "left");
  }
  KRV::Log::the().setListener([](const char*, int) {});
  Json::Value outOfRange(Json::objectValue);
  outOfRange["left"] = 1.5;
  // From JSON, a left of 1.5 falls back to 0.0 and does not throw.
  EXPECT_EQ(KRV::RegionOfInterest(outOfRange).getLeft(), 0.0);
  KRV::Log::the().removeListener();
  const cv::Rect rect = KRV::RegionOfInterest(0.25, 0.0, 0.5, 1.0).toPixelRect(KRV::Resolution(641, 480));
  // 0.25 * 641 = 160.25 gives 160, and 0.5 * 641 = 320.5 gives 320.
  EXPECT_EQ(rect.x, 160);
  EXPECT_EQ(rect.width, 320);
}
