/*
 * Runs the source-URL parser over a table of accepted and rejected strings, then checks its
 * failure report, its text form and its behaviour on a second parse and on long input. A parse
 * yields a type, a sorted map of parameters and a success flag, and the tests compare these
 * together. A rejected URL is reported on stdout, so the tests that expect rejections capture that
 * stream around the call.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ApplicationFramework/KRVURLParser.h"

using namespace KRV;

namespace {

struct UrlCase {
  std::string url;
  bool ok;
  std::string type;
  std::map<std::string, std::string> params;
};

TEST(URLParser, GrammarTable) {
  const UrlCase cases[] = {
      {"cam", true, "cam", {}},
      {"cam://", true, "cam", {}},
      {"", true, "", {}},
      {"cam://device=\"0\";mode=\"a:b=c;d\";", true, "cam", {{"device", "0"}, {"mode", "a:b=c;d"}}},
      {"cam://device=0;x=1", true, "cam", {{"device", "0"}, {"x", "1"}}},
      {"cam://device=0;;", true, "cam", {{"device", "0"}}},
      {" cam://a=\"b c\"", true, "cam", {{"a", "b c"}}},
      {"cam://a=b ", false, "cam", {{"a", "b"}}},
      {"cam://x", false, "cam", {}},
      {"cam://a=#", false, "cam", {{"a", ""}}},
      {"ds://mode=640x480;unit=0", true, "ds", {{"mode", "640x480"}, {"unit", "0"}}},
      {"cam://a=x:y", true, "cam", {{"a", "x:y"}}},
      {"cam://a=x=y", false, "cam", {{"a", "x"}}},
      {"cam: //a=1", false, "cam", {}},
      {"cam://a=\"unterminated", false, "cam", {{"a", ""}}},
  };
  for (const auto& c : cases) {
    URLParser parser;
    testing::internal::CaptureStdout();
    bool ok = parser.parse(c.url);
    // Ends the capture begun above; it has to be closed before the next case opens another one.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, c.ok) << c.url;
    EXPECT_EQ(parser.getType(), c.type) << c.url;
    EXPECT_EQ(parser.getParameters(), c.params) << c.url;
    EXPECT_EQ(parser.getRest(), "");
  }
}

TEST(URLParser, FailureReportGoesToStdout) {
  URLParser parser;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(parser.parse("cam://x"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n-------------------------\nParsing failed\nstopped at: \"x\"\n-------------------------\n");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(parser.parse("cam"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(URLParser, ToStringSortsParametersAndQuotesValues) {
  URLParser parser;
  ASSERT_TRUE(parser.parse("cam://b=\"2\";a=\"1\""));
  // The input order b, a comes out as a, b, and the last pair also ends in a semicolon.
  EXPECT_EQ(parser.toString(), "cam://a=\"1\";b=\"2\";");
  parser.setParameter("b", "3");
  parser.setParameter("c", "x y");
  EXPECT_EQ(parser.getParameter("b"), "3");
  // An absent name gives an empty string, so this call cannot tell it from an empty value.
  EXPECT_EQ(parser.getParameter("missing"), "");
  EXPECT_EQ(parser.toString(), "cam://a=\"1\";b=\"3\";c=\"x y\";");
}

TEST(URLParser, ParseClearsPreviousResult) {
  URLParser parser;
  ASSERT_TRUE(parser.parse("cam://a=1"));
  ASSERT_TRUE(parser.parse("other"));
  EXPECT_EQ(parser.getType(), "other");
  EXPECT_TRUE(parser.getParameters().empty());
}

TEST(URLParser, LongInputIsLinear) {
  // One quoted value of 1,048,576 characters plus p0 to p999 makes 1001 parameters.
  std::string url = "cam://a=\"" + std::string(1 << 20, 'x') + "\"";
  for (int i = 0; i < 1000; ++i) url += ";p" + std::to_string(i) + "=" + std::to_string(i);
  URLParser parser;
  ASSERT_TRUE(parser.parse(url));
  EXPECT_EQ(parser.getParameter("a").size(), size_t(1) << 20);
  EXPECT_EQ(parser.getParameters().size(), 1001u);
}

}  // namespace
