/*
 * Checks how the line-model drawing settings are read from JSON, written back and exchanged as
 * text attributes. Table-driven cases read into customised(), change a second copy by hand and
 * compare the two with sameConfiguration, so a field changed by mistake shows up as well as one
 * left unchanged. Wrong values leave readShowLineModel and parseConfiguration as exceptions,
 * whereas setAttribute turns them into a single log line, which LogCapture collects for the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ARE/KRVSerializedModel.h"
#include "Base/KRVException.h"
#include "ModelTracker/KRVDebugDrawer.h"
#include "TestSupport/KRVTestJson.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;
using Testing::json;

namespace {

using Configuration = DebugDrawer::Configuration;

bool sameColor(const PixelRGB& a, const PixelRGB& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

bool sameStyle(const DebugDrawer::StateStyle& a, const DebugDrawer::StateStyle& b) {
  return sameColor(a.color, b.color) && a.lineWidth == b.lineWidth && a.enabled == b.enabled;
}

// The tests see only the fields compared here, so a field added to the configuration has to be
// added here too, or a read that corrupts it goes unnoticed.
bool sameConfiguration(const Configuration& a, const Configuration& b) {
  return sameStyle(a.tracked, b.tracked) && sameStyle(a.critical, b.critical) && sameStyle(a.lost, b.lost) &&
         a.colorMode == b.colorMode && a.modelFilter == b.modelFilter && a.name == b.name;
}

// A configuration unlike the defaults in every field, so that a test sees
// which fields a read leaves alone.
Configuration customised() {
  Configuration c;
  // The enabled flags are false in all three styles, so a case proves that a flag was read by
  // turning it true.
  c.tracked = {{1, 2, 3}, 4, false};
  c.critical = {{5, 6, 7}, 8, false};
  c.lost = {{9, 10, 11}, 12, false};
  c.colorMode = DebugDrawer::kPerCorrespondencyColorMode;
  c.name = "plate";
  // Set directly rather than through makeModelID(name), so the round-trip test has to recompute
  // the filter before it compares.
  c.modelFilter = 77;
  return c;
}

TEST(DebugDrawerConfiguration, DefaultsAndHelpers) {
  Configuration c;
  EXPECT_TRUE(sameStyle(c.tracked, {{0, 255, 0}, 2, false}));
  EXPECT_TRUE(sameStyle(c.critical, {{255, 255, 0}, 2, false}));
  EXPECT_TRUE(sameStyle(c.lost, {{255, 0, 0}, 2, false}));
  EXPECT_EQ(c.colorMode, 1u);
  EXPECT_FALSE(c.modelFilter.has_value());
  EXPECT_TRUE(c.name.empty());
  EXPECT_FALSE(DebugDrawer::needsDrawing(c));

  c.lost.enabled = true;
  // One enabled state is enough for needsDrawing, while isEnabledForAllStates needs all three.
  EXPECT_TRUE(DebugDrawer::needsDrawing(c));
  EXPECT_FALSE(c.isEnabledForAllStates());
  c.setEnabled(true);
  EXPECT_TRUE(DebugDrawer::isEnabledForAllStates(c));
  c.setEnabled(false);
  EXPECT_FALSE(DebugDrawer::needsDrawing(c));
  c.colorMode = DebugDrawer::kPerCorrespondencyColorMode;
  EXPECT_TRUE(DebugDrawer::needsDrawing(c));  // the per-point colours alone ask for drawing

  c.setLineWidth(7);
  c.setColor({1, 2, 3});
  for (const auto* style : {&c.tracked, &c.critical, &c.lost}) {
    EXPECT_EQ(style->lineWidth, 7u);
    EXPECT_TRUE(sameColor(style->color, {1, 2, 3}));
  }
}

TEST(DebugDrawerConfiguration, ReadsShowLineModelStrictly) {
  struct Case {
    const char* value;  // the value of "showLineModel"
    void (*expect)(Configuration&);  // turns customised() into the expected result
  };
  const std::vector<Case> cases = {
      {"null", [](Configuration&) {}},
      {"true", [](Configuration& c) { c.setEnabled(true); }},
      {"{}", [](Configuration&) {}},
      {R"({"enabled": {"lost": true}})", [](Configuration& c) { c.lost.enabled = true; }},
      {R"({"enabled": {"tracked": true, "critical": null}})", [](Configuration& c) { c.tracked.enabled = true; }},
      {R"({"lineWidth": 5})", [](Configuration& c) { c.setLineWidth(5); }},
      {R"({"lineWidth": 3.0})", [](Configuration& c) { c.setLineWidth(3); }},  // an integral number
      {R"({"lineWidth": {"critical": 1}})", [](Configuration& c) { c.critical.lineWidth = 1; }},
      {R"({"color": [10, 20, 30]})",
       [](Configuration& c) {
         c.setColor({10, 20, 30});
         // customised() starts in the per-correspondence mode, so this line shows that giving a
         // colour also switches the mode back to 1, even when the colour object is empty.
         c.colorMode = 1;
       }},
      {R"({"color": {}})", [](Configuration& c) { c.colorMode = 1; }},  // colours unchanged
      {R"({"color": {"lost": [0, 0, 255]}})",
       [](Configuration& c) {
         // Only the named state changes: tracked keeps {1, 2, 3} and critical {5, 6, 7}.
         c.lost.color = {0, 0, 255};
         c.colorMode = 1;
       }},
      {R"({"name": "box"})",
       [](Configuration& c) {
         c.name = "box";
         // The name alone decides the filter; the 77 from customised() must be replaced.
         c.modelFilter = makeModelID("box").getID();
       }},
      {R"({"name": ""})",
       [](Configuration& c) {
         c.name.clear();
         // An empty name removes the filter rather than filtering by the ID of an empty string.
         c.modelFilter.reset();
       }},
  };
  for (const Case& test : cases) {
    Configuration read = customised();
    // The array wrapper lets a bare scalar be parsed as part of a document: "null" becomes
    // "[null]", and element 0 is the value under test.
    DebugDrawer::readShowLineModel(json(std::string("[") + test.value + "]")[0], read);
    Configuration expected = customised();
    test.expect(expected);
    EXPECT_TRUE(sameConfiguration(read, expected)) << test.value;
  }

  // Starts from the defaults, since customised() already has this colour mode and a read that did
  // nothing would pass.
  Configuration perPoint;
  DebugDrawer::readShowLineModel(json(R"({"color": "perCorrespondency"})"), perPoint);
  Configuration expected;
  expected.colorMode = 0;
  EXPECT_TRUE(sameConfiguration(perPoint, expected));
}

TEST(DebugDrawerConfiguration, RefusesValuesOfAnotherType) {
  struct Case {
    const char* value;
    const char* key;
    const char* expectedType;
    const char* offending;  // the value the exception carries
  };
  // A value that matches no short form is reported against the outer key as a missing Object, as
  // with a lineWidth of 2.5 or of 3000000000, which exceeds the Int32 maximum of 2147483647. Once
  // inside an object, the error names the inner key and its own type: "2" under "tracked" gives
  // Int32.
  const std::vector<Case> cases = {
      {"5", "showLineModel", "Object", "5"},
      {R"("true")", "showLineModel", "Object", R"("true")"},  // no conversion from text
      {R"({"enabled": 1})", "enabled", "Object", "1"},
      {R"({"enabled": {"lost": 1}})", "lost", "Boolean", "1"},
      {R"({"lineWidth": 2.5})", "lineWidth", "Object", "2.5"},  // not an integer, so it must be an object
      {R"({"lineWidth": {"tracked": "2"}})", "tracked", "Int32", R"("2")"},
      {R"({"lineWidth": 3000000000})", "lineWidth", "Object", "3000000000"},
      {R"({"color": [255, 0]})", "color", "[r, g, b]", "[255, 0]"},
      {R"({"color": [256, 0, 0]})", "color", "[r, g, b]", "[256, 0, 0]"},
      {R"({"color": [-1, 0, 0]})", "color", "[r, g, b]", "[-1, 0, 0]"},
      {R"({"color": [1.5, 0, 0]})", "color", "[r, g, b]", "[1.5, 0, 0]"},
      {R"({"color": {"critical": "red"}})", "critical", "[r, g, b]", R"("red")"},
      {R"({"color": "red"})", "color", "Object", R"("red")"},
      {R"({"name": 3})", "name", "String", "3"},
  };
  for (const Case& test : cases) {
    Configuration c;
    try {
      DebugDrawer::readShowLineModel(json(std::string("[") + test.value + "]")[0], c);
      // Reached only if nothing was thrown. ADD_FAILURE does not end the test, so the remaining
      // cases still run.
      ADD_FAILURE() << test.value << " was accepted";
    } catch (const ParameterException& e) {
      EXPECT_EQ(e.name, test.key) << test.value;
      EXPECT_EQ(e.expectedType, test.expectedType) << test.value;
      // The message holds the key and the expected type only; the offending value travels in the
      // exception's value member.
      EXPECT_EQ(std::string(e.what()),
                std::string("Parameter \"") + test.key + "\" must have type: " + test.expectedType)
          << test.value;
      EXPECT_EQ(e.value, json(std::string("[") + test.offending + "]")[0]) << test.value;
    }
  }
}

TEST(DebugDrawerConfiguration, FieldsReadBeforeAnErrorKeepTheirValues) {
  // The read is not undone on an error. The order is enabled, lineWidth, color, and tracked comes
  // before lost within lineWidth, so tracked already holds 6 when "x" throws, while lost keeps its
  // default of 2 and the colours are not touched.
  Configuration c;
  EXPECT_THROW(DebugDrawer::readShowLineModel(json(R"({"enabled": true, "lineWidth": {"tracked": 6, "lost": "x"},
                                                       "color": [1, 1, 1]})"),
                                              c),
               ParameterWrongType<int>);
  EXPECT_TRUE(c.isEnabledForAllStates());
  EXPECT_EQ(c.tracked.lineWidth, 6u);
  EXPECT_EQ(c.lost.lineWidth, 2u);
  EXPECT_TRUE(sameColor(c.tracked.color, {0, 255, 0}));  // never reached
}

TEST(DebugDrawerConfiguration, OlderKeysOnlyWarn) {
  Testing::LogCapture log;
  const auto [configuration, issues] =
      DebugDrawer::parseConfiguration(json(R"({"showLineModelLost": true})"), customised());
  EXPECT_TRUE(sameConfiguration(configuration, customised()));
  ASSERT_EQ(issues.issues().size(), 1u);
  EXPECT_EQ(issues.issues()[0].getCode(), 20);
  // The info joins the ignored key and its replacement with a hyphen.
  EXPECT_EQ(issues.issues()[0].getInfo(), "showLineModelLost-showLineModel");
  EXPECT_EQ(issues.issues()[0].getMessage(), "");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("Ignoring deprecated parameter \"showLineModelLost\".\n"), std::string::npos)
      << log.lines[0];

  // Every older key warns, in the fixed order, beside a "showLineModel" that applies.
  log.take();
  const auto [both, bothIssues] = DebugDrawer::parseConfiguration(
      json(R"({"showLineModelWithName": "box", "showLineModelTrackedColor": [1, 2, 3], "showLineModel": true})"),
      Configuration());
  EXPECT_TRUE(both.isEnabledForAllStates());
  // The older name key is ignored as well: "box" sets no filter, although the same name inside
  // "showLineModel" would.
  EXPECT_FALSE(both.modelFilter.has_value());
  EXPECT_EQ(bothIssues.issues()[0].getInfo(), "showLineModelTrackedColor-showLineModel");
  const std::vector<std::string> lines = log.take();
  // Two lines, one for each older key; the warning from the first parse was removed by the earlier
  // take().
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("\"showLineModelTrackedColor\""), std::string::npos);
  EXPECT_NE(lines[1].find("\"showLineModelWithName\""), std::string::npos);

  // Without the member nothing changes; a wrong "showLineModel" reaches the loader.
  EXPECT_TRUE(sameConfiguration(DebugDrawer::parseConfiguration(json("{}"), customised()).first, customised()));
  EXPECT_THROW(DebugDrawer::parseConfiguration(json(R"({"showLineModel": []})"), Configuration()),
               ParameterWrongType<Json::Value>);
}

TEST(DebugDrawerConfiguration, WritesTheShowLineModelObject) {
  // With an empty name the object has no "name" member at all, and the comparison would fail on an
  // extra one.
  EXPECT_EQ(DebugDrawer::toJson(Configuration()), json(R"({"showLineModel": {
      "enabled": {"tracked": false, "critical": false, "lost": false},
      "lineWidth": {"tracked": 2, "critical": 2, "lost": 2},
      "color": {"tracked": [0, 255, 0], "critical": [255, 255, 0], "lost": [255, 0, 0]}}})"));

  Configuration perPoint = customised();
  // In this mode the text replaces the colour object, so the three style colours are not written.
  EXPECT_EQ(DebugDrawer::toJson(perPoint)["showLineModel"]["color"], Json::Value("perCorrespondency"));
  EXPECT_EQ(DebugDrawer::toJson(perPoint)["showLineModel"]["name"], Json::Value("plate"));

  // What is written reads back to the same record (the filter comes from the name).
  for (Configuration c : {Configuration(), customised()}) {
    c.tracked.enabled = true;
    // As unsigned this is 4294967293. The reader accepts only Int32 here, so the width has to pass
    // through JSON as -3 and come back to the same bits.
    c.lost.lineWidth = uint32_t(-3);
    c.modelFilter = makeModelID(c.name).getID();
    if (c.name.empty()) c.modelFilter.reset();
    // Starting from customised() supplies the colours that the per-correspondence form leaves out.
    // For the default record the read has to overwrite them.
    Configuration reread = customised();
    DebugDrawer::readShowLineModel(DebugDrawer::toJson(c)["showLineModel"], reread);
    if (c.name.empty()) {
      reread.name.clear();  // an absent name leaves the old one
      reread.modelFilter.reset();
    }
    EXPECT_TRUE(sameConfiguration(reread, c));
  }
}

TEST(DebugDrawerConfiguration, AttributeReadsAndWritesShowLineModel) {
  Configuration c;
  std::string text = "untouched";
  // One letter too many: the name must match exactly, and a failed lookup must leave the output
  // text alone.
  EXPECT_FALSE(DebugDrawer::getAttribute(c, "showLineModels", text));
  EXPECT_EQ(text, "untouched");
  ASSERT_TRUE(DebugDrawer::getAttribute(c, "showLineModel", text));
  EXPECT_EQ(text, DebugDrawer::toJson(c)["showLineModel"].toStyledString());

  EXPECT_FALSE(DebugDrawer::setAttribute(c, "lineModel", "true"));
  EXPECT_FALSE(c.tracked.enabled);
  EXPECT_TRUE(DebugDrawer::setAttribute(c, "showLineModel", R"({"enabled": {"critical": true}, "lineWidth": 4})"));
  // Flags that the object does not mention keep their value, so tracked is still off.
  EXPECT_TRUE(c.critical.enabled && !c.tracked.enabled);
  EXPECT_EQ(c.lost.lineWidth, 4u);
  EXPECT_TRUE(DebugDrawer::setAttribute(c, "showLineModel", "true"));
  EXPECT_TRUE(c.isEnabledForAllStates());
}

TEST(DebugDrawerConfiguration, AttributeSwallowsErrorsWithAWarning) {
  const std::string prefix = "ModelTracker_v1::setAttribute: Could not update \"showLineModel\" configuration: ";
  // In turn: a colour component out of range, JSON that breaks off, empty text, and valid JSON of
  // the wrong type.
  for (const char* value : {R"({"color": [256, 0, 0]})", "{\"enabled\": ", "", "7"}) {
    // Created anew for each value, so that the count of one line below covers a single call.
    Testing::LogCapture log;
    Configuration c = customised();
    // The result says that the attribute name was recognised, not that the value was applied;
    // callers learn of a refused value only from the log.
    EXPECT_TRUE(DebugDrawer::setAttribute(c, "showLineModel", value)) << value;
    EXPECT_TRUE(sameConfiguration(c, customised())) << value;
    ASSERT_EQ(log.lines.size(), 1u) << value;
    const std::size_t at = log.lines[0].find(prefix);
    ASSERT_NE(at, std::string::npos) << log.lines[0];
    EXPECT_GT(log.lines[0].size(), at + prefix.size()) << "the exception's text follows";
  }
  Testing::LogCapture log;
  Configuration c;
  DebugDrawer::setAttribute(c, "showLineModel", R"({"color": [256, 0, 0]})");
  ASSERT_EQ(log.lines.size(), 1u);
  const std::string& line = log.lines[0];
  EXPECT_NE(line.find(prefix + "Parameter \"color\" must have type: [r, g, b]"), std::string::npos) << line;
}

}  // namespace
