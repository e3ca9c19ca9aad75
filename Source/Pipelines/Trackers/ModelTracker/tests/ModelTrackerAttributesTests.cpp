// The model tracker's attributes on a configuration alone: the texts the
// reader answers, the setter's value readers and range refusals, the
// deprecated names, the nested settings and the round trip of every
// readable name.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <json/value.h>

#include "Base/KRVException.h"
#include "DataBases/KRVJsonUtils.h"
#include "ModelTracker/KRVModelTrackerAttributes.h"
#include "TestSupport/KRVTestJson.h"
#include "TestSupport/KRVTestLogCapture.h"

namespace KRV {
namespace {

using Config = ModelTrackerConfig;
using ModelTrackerHelper::getAttribute;
using ModelTrackerHelper::setAttribute;
using Testing::json;

// Reads with a null pipeline and the flag off, so that the answer can come from the configuration
// alone. The setter calls below pass the same two values.
std::string get(const Config& config, const std::string& name) { return getAttribute(config, nullptr, false, name); }

/// The kind and text of what a call throws: the setter's callers tell these
/// kinds apart (a refusal, a wrong type, an unknown name, the rest).
template <typename F>
std::string failureOf(F&& call) {
  // Handlers are tried from top to bottom, so a type derived from another listed one has to stand
  // before it. An exception of a type not listed leaves the function and fails the test. For the
  // library errors a fixed word replaces the message, which keeps the expected texts independent
  // of the library's wording.
  try {
    call();
  } catch (const AttributeOutOfRangeException& e) {
    return std::string("range: ") + e.what();
  } catch (const AttributeNotSupportedException& e) {
    return std::string("unsupported: ") + e.what();
  } catch (const ParameterException& e) {
    return std::string("parameter: ") + e.what();
  } catch (const Json::Exception&) {
    return "json syntax";
  } catch (const std::invalid_argument&) {
    return "invalid argument";
  } catch (const std::out_of_range&) {
    return "out of range";
  } catch (const JsonUtils::JsonParsingNotArray&) {
    return "not an array";
  } catch (const JsonUtils::JsonParsingWrongType&) {
    return "wrong type";
  }
  return "nothing thrown";
}

TEST(ModelTrackerAttributeReading, DefaultConfigurationTexts) {
  const Config config;
  struct Case {
    const char* name;
    const char* text;
  };
  // Floating-point values are written with six decimals and never in exponent form, so 1e9 becomes
  // "1000000000.000000". Plain switches answer "0" or "1", while the two optional settings listed
  // with "false" use that word when they are not set.
  for (const Case& c : std::vector<Case>{
           {"keyFrameRotation", "20.000000"},
           {"laplaceThreshold", "5.000000"},
           {"lineSearchLengthTrackingRelative", "0.031250"},
           {"maxPositionUpdate", "1000000000.000000"},
           {"minNumOfCorrespondences", "50"},
           {"maxNumOfCorrespondences", "-1"},
           {"debugLevel", "0"},
           {"learnTemplates", "0"},
           {"lineModelGeneration", "1"},
           {"motionBasedMultiview", "false"},
           {"textureMappingConfig", "false"},
           {"qualityGrid", ""},
       }) {
    EXPECT_EQ(get(config, c.name), c.text) << c.name;
  }
  std::string drawing;
  // The drawing settings write their own text, so the expected value is taken from them and not
  // spelled out. The assertion first makes sure that they know the name at all.
  ASSERT_TRUE(DebugDrawer::getAttribute(config.debugDrawing, "showLineModel", drawing));
  EXPECT_EQ(get(config, "showLineModel"), drawing);
}

TEST(ModelTrackerAttributeReading, DeprecatedNamesAnswerTheirReplacementWithAWarning) {
  Config config;
  // The two values differ from each other, so a deprecated name that answered with the wrong
  // replacement would be noticed.
  config.minInitQuality = 0.25;
  config.minTrackingQuality = 0.75;
  struct Case {
    const char* name;
    const char* replacement;
  };
  for (const Case& c : {Case{"minInlierRatioInit", "minInitQuality"},
                        Case{"minInlierRatioTracking", "minTrackingQuality"}}) {
    // Capturing must begin before the read, because the warning is logged during the call. The
    // search looks for the sentence anywhere in the captured text, so prefixes and other lines do
    // not matter.
    Testing::CapturedLog log;
    EXPECT_EQ(get(config, c.name), get(config, c.replacement));
    EXPECT_NE(log.lines.find(std::string("Attribute '") + c.name + "' is deprecated. Please use the attribute '" +
                             c.replacement + "' instead."),
              std::string::npos)
        << log.lines;
  }
}

TEST(ModelTrackerAttributeReading, NestedSettingsAsStyledJson) {
  Config config;
  config.motionBasedMultiview = Config::MotionBasedMultiviewParameters();
  // Settings that are present but all at their defaults answer with the plain word "true". Once
  // one member differs, the answer is an object naming just that member: viewCount 3 against the
  // default 2 gives {"viewCount": 3}.
  EXPECT_EQ(get(config, "motionBasedMultiview"), "true");
  config.motionBasedMultiview->viewCount = 3;
  EXPECT_EQ(get(config, "motionBasedMultiview"), json(R"({"viewCount": 3})").toStyledString());

  config.qualityGrid = parseQualityGridParameters(
      json(R"({"origin": [1, 2, 3], "voxelSize": [0.5, 0.5, 0.5], "voxelCount": [2, 3, 4]})"));
  EXPECT_EQ(get(config, "qualityGrid"), qualityGridParametersToJson(*config.qualityGrid).toStyledString());

  config.textureMappingConfig = TextureMapping::Config();
  EXPECT_EQ(get(config, "textureMappingConfig"), config.textureMappingConfig->toJson().toStyledString());
  // The styled writer ends its text with a line break, and the reader hands it on untrimmed.
  // Callers that compare or join these texts have to expect it.
  EXPECT_EQ(get(config, "textureMappingConfig").back(), '\n');
}

TEST(ModelTrackerAttributeReading, NamesNobodyAnswersAreNotSupported) {
  const Config config;
  // "modelURI" is the pipeline's, and the pipeline is not asked here.
  for (const char* name : {"modelURI", "boundingBox", "MinInitQuality", "keyframeRotation", "maxReinitQuality", ""}) {
    EXPECT_EQ(failureOf([&] { get(config, name); }),
              std::string("unsupported: Attribute \"") + name + "\" is not supported in this pipeline");
  }
  // Written out instead of using failureOf because the exception's own name field is checked here,
  // not its message. This name too can be set but not read.
  try {
    getAttribute(config, nullptr, false, "frameCounterThreshold");
    FAIL();
  } catch (const AttributeNotSupportedException& e) {
    EXPECT_EQ(e.name, "frameCounterThreshold");
  }
}

TEST(ModelTrackerAttributeSetting, ValuesAreStoredAsTheirKindReadsThem) {
  struct Case {
    const char* name;
    const char* value;
    // Each stored value is returned as a double so that one table can hold numbers, counts and
    // switches. A double represents every 32-bit integer exactly, so the comparison needs no
    // tolerance.
    std::function<double(const Config&)> stored;
    double expected;
  };
  // The values 1 for minInitQuality and 360 for keyFrameRotation lie on the upper limits named by
  // the refusal texts in the next test, so the limits are inclusive. A switch may be written as
  // true, as 0 or 1, or as quoted text. The fallback -99 for the optional frame count is a number
  // that no case expects, so a value that was never stored fails the comparison.
  const std::vector<Case> cases = {
      // std::stod reads the edge thresholds: blanks before and text after the number are ignored.
      {"laplaceThreshold", "5 px", [](const Config& c) { return c.laplaceThreshold; }, 5.0},
      {"normalThreshold", "  12.5", [](const Config& c) { return c.normalThreshold; }, 12.5},
      {"textureColorSensitivity", "1", [](const Config& c) { return c.textureColorSensitivity; }, 1.0},
      {"minInitQuality", "1", [](const Config& c) { return c.minInitQuality; }, 1.0},
      {"maxReinitQuality", "-1", [](const Config& c) { return c.maxReinitQuality; }, -1.0},
      {"keyFrameRotation", "360", [](const Config& c) { return c.keyFrameRotation; }, 360.0},
      {"maxPositionUpdate", "-3e12", [](const Config& c) { return c.maxPositionUpdate; }, -3e12},
      {"maxErrorFeaturePrediction", "0.5", [](const Config& c) { return c.maxErrorFeaturePrediction; }, 0.5},
      {"maxInvalidFrames", "-7", [](const Config& c) { return c.maxInvalidFrames; }, -7},
      {"lineModelRenderSize", "4096", [](const Config& c) { return c.lineModelRenderSize; }, 4096},
      {"frameCounterThreshold", "1", [](const Config& c) { return c.frameCounterThreshold; }, 1},
      {"maxKLTPredictionFeatures", "0", [](const Config& c) { return c.maxKLTPredictionFeatures; }, 0},
      {"learnTemplates", "true", [](const Config& c) { return c.learnTemplates; }, 1},
      {"lineModelGeneration", "0", [](const Config& c) { return c.lineModelGeneration; }, 0},
      {"textureMappingEnabled", "\"true\"", [](const Config& c) { return c.textureMappingEnabled; }, 1},
      {"allowedNumberOfFramesSLAMPrediction", "12",
       [](const Config& c) { return c.slam.allowedNumberOfFramesSLAMPrediction.value_or(-99); }, 12},
      {"allowedNumberOfFramesSLAMPredictionObjectVisible", "-4",
       [](const Config& c) { return c.slam.allowedNumberOfFramesSLAMPredictionObjectVisible; }, -4},
  };
  for (const Case& c : cases) {
    // A new configuration for each case keeps an earlier write from passing for a later one.
    Config config;
    // The returned list is for remarks on an accepted write, such as a deprecated name. An
    // ordinary name must leave it empty.
    const InitIssueList issues = setAttribute(config, nullptr, false, c.name, c.value);
    EXPECT_TRUE(issues.empty()) << c.name;
    EXPECT_EQ(c.stored(config), c.expected) << c.name << " = " << c.value;
  }
}

TEST(ModelTrackerAttributeSetting, RefusalsLeaveTheConfigurationUnchanged) {
  struct Case {
    const char* name;
    const char* value;
    std::string failure;
  };
  // The kind of failure depends on the reader. The edge threshold goes through std::stod, which
  // throws its own exceptions when no number leads the text or the number is too large. The other
  // numbers are read as JSON, where a quoted "0.5" is a wrong type and 3000000000, above the
  // 32-bit maximum of 2147483647, is refused as not being an Int32 and not as out of range. A
  // deprecated name is held to the range of its replacement.
  const std::vector<Case> cases = {
      {"laplaceThreshold", "0.0005", "range: 0.000500 is out of range [0.001000,100000.000000]"},
      {"laplaceThreshold", "px 5", "invalid argument"},
      {"laplaceThreshold", "1e999", "out of range"},
      {"minInitQuality", "1.5", "range: 1.500000 is out of range [0.000000,1.000000]"},
      {"minInitQuality", "true", "parameter: Parameter \"val\" must have type: Double"},
      {"minInitQuality", "\"0.5\"", "parameter: Parameter \"val\" must have type: Double"},
      {"minInitQuality", "{", "json syntax"},
      {"keyFrameRotation", "0.5", "range: 0.500000 is out of range [1.000000,360.000000]"},
      {"debugLevel", "3", "range: 3 is out of range [0,2]"},
      {"debugLevel", "2.5", "parameter: Parameter \"val\" must have type: Int32"},
      {"maxInvalidFrames", "3000000000", "parameter: Parameter \"val\" must have type: Int32"},
      {"allowedNumberOfFramesSLAMPrediction", "null", "parameter: Parameter \"val\" must have type: Int32"},
      {"learnTemplates", "[true]", "wrong type"},
      {"motionBasedMultiview", "5", "parameter: Parameter \"motionBasedMultiview\" must have type: Object"},
      {"motionBasedMultiview", "{\"viewCount\": -1}", "parameter: Parameter \"viewCount\" must have type: UInt32"},
      {"textureMappingConfig", "true", "parameter: Parameter \"textureMappingConfig\" must have type: Object"},
      {"trackingCameras", "[]", "parameter: trackingCameras must name at least one camera"},
      {"trackingCameras", "{\"a\": 1}", "not an array"},
      {"trackingCameras", "[0, \"one\"]", "wrong type"},
      {"minInlierRatioInit", "2", "range: 2.000000 is out of range [0.000000,1.000000]"},
      // Names are case-sensitive, and the model is the pipeline's only with the apply flag.
      {"MinInitQuality", "0.5", "unsupported: Attribute \"MinInitQuality\" is not supported in this pipeline"},
      {"modelURI", "file:box.obj", "unsupported: Attribute \"modelURI\" is not supported in this pipeline"},
      {"boundingBox", "{}", "unsupported: Attribute \"boundingBox\" is not supported in this pipeline"},
  };
  for (const Case& c : cases) {
    Config config;
    const Json::Value before = config.toJson();
    // The cameras are compared as a field of their own in addition to the JSON. The list [0,
    // "one"] starts with a valid index, so it also covers a failure that comes only after part of
    // the list has been read.
    const std::vector<int32_t> camerasBefore = config.trackingCameras;
    EXPECT_EQ(failureOf([&] { setAttribute(config, nullptr, false, c.name, c.value); }), c.failure)
        << c.name << " = " << c.value;
    // Reading and checking must be finished before anything is assigned. A setter that stored
    // first and checked afterwards would throw the right error and still fail here.
    EXPECT_EQ(config.toJson(), before) << c.name << " = " << c.value;
    EXPECT_EQ(config.trackingCameras, camerasBefore) << c.name;
  }
}

TEST(ModelTrackerAttributeSetting, DeprecatedNamesStoreTheReplacementWithOneIssue) {
  struct Case {
    const char* name;
    const char* replacement;
  };
  for (const Case& c : {Case{"minInlierRatioInit", "minInitQuality"},
                        Case{"minInlierRatioTracking", "minTrackingQuality"}}) {
    Config config;
    Testing::CapturedLog log;
    const InitIssueList issues = setAttribute(config, nullptr, false, c.name, "0.4");
    // Reads through the new name on purpose. Reading through the deprecated one would log the same
    // warning into the captured text, and the check below would then pass even if the setter had
    // logged nothing.
    EXPECT_EQ(get(config, c.replacement), "0.400000");
    ASSERT_EQ(issues.issues().size(), 1u) << c.name;
    EXPECT_EQ(issues.issues()[0].getCode(), 20);
    // The info joins the old and the new name with a hyphen, for example
    // "minInlierRatioInit-minInitQuality", so a caller can tell from the issue alone what to
    // replace.
    EXPECT_EQ(issues.issues()[0].getInfo(), std::string(c.name) + "-" + c.replacement);
    EXPECT_EQ(issues.issues()[0].getMessage(), "");
    EXPECT_NE(log.lines.find(std::string("Attribute '") + c.name + "' is deprecated. Please use the attribute '" +
                             c.replacement + "' instead."),
              std::string::npos);
  }
}

TEST(ModelTrackerAttributeSetting, MotionBasedMultiviewSwitchesAndMergesOverTheCurrentSettings) {
  Config config;
  // The word true creates the settings with every member at its default, and false removes them
  // altogether.
  setAttribute(config, nullptr, false, "motionBasedMultiview", "true");
  ASSERT_TRUE(config.motionBasedMultiview);
  EXPECT_EQ(config.motionBasedMultiview->toJson(), json(R"({"viewCount": 2, "maxHistorySize": 2,
      "minFrameDistance": 0.0, "maxFailedFrames": 0, "clearFailureFrames": false})"));

  setAttribute(config, nullptr, false, "motionBasedMultiview", "false");
  EXPECT_FALSE(config.motionBasedMultiview);

  // The settings were just removed, so this object is laid over the defaults: viewCount becomes 3
  // and maxHistorySize is the default 2.
  setAttribute(config, nullptr, false, "motionBasedMultiview", R"({"viewCount": 3})");
  ASSERT_TRUE(config.motionBasedMultiview);
  EXPECT_EQ(config.motionBasedMultiview->viewCount, 3u);
  EXPECT_EQ(config.motionBasedMultiview->maxHistorySize, 2u);
  // Now settings exist, and the object is laid over them. The viewCount stays 3; starting again
  // from the defaults would bring it back to 2.
  setAttribute(config, nullptr, false, "motionBasedMultiview", R"({"maxFailedFrames": 4})");
  EXPECT_EQ(config.motionBasedMultiview->viewCount, 3u);
  EXPECT_EQ(config.motionBasedMultiview->maxFailedFrames, 4u);

  // A refused object keeps what was there.
  EXPECT_NE(failureOf([&] { setAttribute(config, nullptr, false, "motionBasedMultiview", R"({"viewCount": "x"})"); }),
            "nothing thrown");
  // The old value survives because the failing object is not merged into the live settings member
  // by member.
  EXPECT_EQ(config.motionBasedMultiview->viewCount, 3u);
}

TEST(ModelTrackerAttributeSetting, TrackingCamerasQualityGridAndTextureMapping) {
  Config config;
  setAttribute(config, nullptr, false, "trackingCameras", "[1, 0]");
  // The order of the cameras is kept as written and not sorted.
  EXPECT_EQ(config.trackingCameras, (std::vector<int32_t>{1, 0}));
  // A text holding the list is converted, with the conversion warning.
  setAttribute(config, nullptr, false, "trackingCameras", R"("[2]")");
  // The value is a JSON string whose content is itself a list. It replaces the earlier two
  // cameras; lists are not merged as the multiview settings are.
  EXPECT_EQ(config.trackingCameras, (std::vector<int32_t>{2}));

  setAttribute(config, nullptr, false, "qualityGrid",
               R"({"origin": [0, 0, 0], "voxelSize": [1, 2, 3], "voxelCount": [4, 5, 6]})");
  // The optional must hold a value before it is dereferenced below, so this check ends the test
  // instead of merely recording a failure.
  ASSERT_TRUE(config.qualityGrid);
  EXPECT_EQ(config.qualityGrid->voxelCount, (std::array<int32_t, 3>{4, 5, 6}));

  TextureMapping::Config mapping;
  // Uses the same styled text that the reader produces, line break included, so the setter has to
  // accept the reader's output unchanged.
  setAttribute(config, nullptr, false, "textureMappingConfig", mapping.toJson().toStyledString());
  ASSERT_TRUE(config.textureMappingConfig);
  EXPECT_EQ(config.textureMappingConfig->toJson(), mapping.toJson());
}

// This name departs from the others: a text that is not JSON raises no exception and adds no
// issue. A caller learns of the failure only from the log, and the drawing settings stay as they
// were.
TEST(ModelTrackerAttributeSetting, ShowLineModelLogsBadValuesAndStillCountsAsHandled) {
  Config config;
  const Json::Value before = DebugDrawer::toJson(config.debugDrawing);
  {
    // The inner block limits the capture to the bad write. Only the fixed start of the message is
    // searched for, since the parser's own explanation follows it.
    Testing::CapturedLog log;
    EXPECT_TRUE(setAttribute(config, nullptr, false, "showLineModel", "not json").empty());
    EXPECT_NE(log.lines.find("ModelTracker_v1::setAttribute: Could not update \"showLineModel\" configuration: "),
              std::string::npos)
        << log.lines;
  }
  EXPECT_EQ(DebugDrawer::toJson(config.debugDrawing), before);

  setAttribute(config, nullptr, false, "showLineModel", "true");
  // A plain true stands for the whole drawing configuration and switches it on for every tracking
  // state.
  EXPECT_TRUE(config.debugDrawing.isEnabledForAllStates());
}

TEST(ModelTrackerAttributeSetting, EveryReadableNameRoundTrips) {
  // Every readable value away from its default, so that a lost write shows.
  Config source;
  // This string has to be a named variable that outlives the table below, because the table keeps
  // only the pointer from c_str(). A temporary would leave that pointer dangling.
  const std::string mappingText =
      TextureMapping::Config(TextureMapping::EXPLICIT_CONTRAST_MEAN).toJson().toStyledString();
  // A name that becomes readable belongs in this table with a value other than its default, for
  // example 17 where minNumOfCorrespondences starts at 50, or false where lineModelGeneration
  // starts on. With the default as the value, a setter that did nothing would go unnoticed.
  const std::vector<std::pair<const char*, const char*>> writes = {
      {"laplaceThreshold", "7.25"},
      {"normalThreshold", "3.5"},
      {"textureColorSensitivity", "0.125"},
      {"lineGradientThreshold", "12"},
      {"keyFrameDistance", "50"},
      {"keyFrameRotation", "45"},
      {"minNumOfCorrespondences", "17"},
      {"minInitQuality", "0.3"},
      {"minTrackingQuality", "0.2"},
      {"minQualityPerCam", "0.1"},
      {"maxFramesFeaturePrediction", "12"},
      {"maxErrorFeaturePrediction", "2.5"},
      {"showLineModel", R"({"lineWidth": {"tracked": 3}, "name": "line"})"},
      {"learnTemplates", "true"},
      {"lineModelGeneration", "false"},
      {"disablePoseEstimation", "true"},
      {"lineModelBufferSize", "4"},
      {"maxNumOfCorrespondences", "300"},
      {"maxOrientationUpdate", "15"},
      {"maxPositionUpdate", "250"},
      {"minStdDeviation", "2"},
      {"poseSingularValueRatioMin", "0.01"},
      {"poseInverseConditionNumberMin", "0.02"},
      {"poseFilteringSmoothness", "3"},
      {"debugLevel", "2"},
      {"lineSearchLengthInitRelative", "0.1"},
      {"lineSearchLengthTrackingRelative", "0.2"},
      {"motionBasedMultiview", R"({"viewCount": 4, "clearFailureFrames": true})"},
      {"textureMappingConfig", mappingText.c_str()},
      {"qualityGrid", R"({"origin": [1, 1, 1], "voxelSize": [2, 2, 2], "voxelCount": [1, 2, 3]})"},
  };
  for (const auto& [name, value] : writes) setAttribute(source, nullptr, false, name, value);

  std::vector<std::string> readable;
  for (const auto& [name, value] : writes) readable.emplace_back(name);
  // The deprecated names are read but not written above. Their values arrive through the writes to
  // minInitQuality and minTrackingQuality.
  readable.emplace_back("minInlierRatioInit");
  readable.emplace_back("minInlierRatioTracking");

  const Config defaults;
  for (const std::string& name : readable) {
    // The round trip compares text with text, not with what was written: "0.3" is read as
    // "0.300000", and that longer form must be accepted by the setter and come back unchanged.
    const std::string text = get(source, name);
    // The old names are left out because the writes behind them are already checked under the
    // replacement names.
    if (name != "minInlierRatioInit" && name != "minInlierRatioTracking") {
      EXPECT_NE(text, get(defaults, name)) << name << ": the write was lost";
    }
    // Starting from a default configuration means that the text can only have come from this
    // single write.
    Config target;
    setAttribute(target, nullptr, false, name, text);
    EXPECT_EQ(get(target, name), text) << name;
  }
}

}  // namespace
}  // namespace KRV
