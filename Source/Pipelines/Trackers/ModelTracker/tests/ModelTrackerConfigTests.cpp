/*
 * Checks the tracker's configuration record and the image recorder's settings through their own
 * setters, members and JSON functions, without the full parser. Three ways of handling a bad value
 * are told apart: ranged setters throw and keep the old value, the device orientation logs a
 * warning and keeps it, and the correspondence cache switch throws depending on other settings.
 * Further tests cover values that are derived when read, such as the sample density and the
 * constraint ids. The recorder part goes from reading and splitting the record prefix to real
 * files, written into a scratch folder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "TestSupport/KRVTestJson.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestScratchFolder.h"

using namespace KRV;
using Testing::thrownText;

namespace {

TEST(ModelTrackerConfigRecord, DefaultsOfTheMembersThatTrackingReads) {
  // Read from the members directly, so a changed default shows up here even if the JSON writer
  // hides it.
  const ModelTrackerConfig c;
  EXPECT_EQ(c.laplaceThreshold, 5.0);
  EXPECT_EQ(c.normalThreshold, 1000.0);
  EXPECT_EQ(c.textureColorSensitivity, 0.0);
  EXPECT_EQ(c.metric, 1.0f);
  EXPECT_EQ(c.deviceOrientation, 0);
  ASSERT_EQ(c.modelSymmetries.size(), 1u);
  EXPECT_EQ(c.modelSymmetries[0], EuclideanTransform::identity());
  EXPECT_EQ(c.trackingCameras, std::vector<int32_t>{0});
  EXPECT_EQ(c.minInitQuality, 0.55);
  EXPECT_EQ(c.minTrackingQuality, 0.55);
  EXPECT_EQ(c.maxReinitQuality, -1.0);
  EXPECT_EQ(c.minNumOfCorrespondences, 50);
  EXPECT_EQ(c.lineSearchLengthTrackingRelative, 0.03125);
  EXPECT_EQ(c.maxPositionUpdate, 1e9);
  EXPECT_TRUE(std::holds_alternative<NoConstraint>(c.constraint));
  // The recorder holds folder and file prefix separately, and this method joins them again.
  EXPECT_EQ(c.imageRecorder.recordURIPrefix(), "local-storage-dir:/Korvelle/records/record/image_");
  EXPECT_FALSE(c.imageRecorder.recordOnStartup);
  EXPECT_FALSE(c.motionBasedMultiview.has_value());
  // Left empty so that the density can follow the render size until someone sets it.
  EXPECT_FALSE(c.sampleDensity.has_value());
  EXPECT_EQ(c.getConstraintTypeId(), 5);
  EXPECT_EQ(c.getRotationConstraintId(), 0);
}

// One setter call with the matching read access. The function objects let a single loop cover
// setters of different names and argument types; get returns double, so integer members are
// compared after conversion.
struct RangeCase {
  const char* name;
  std::function<void(ModelTrackerConfig&)> set;
  std::function<double(const ModelTrackerConfig&)> get;
  std::string text;  // empty: accepted
};

TEST(ModelTrackerConfigRecord, RangedSettersRefuseValuesOutsideTheirInclusiveBounds) {
  // The bounds are inclusive: 0.001 and 4096 are accepted, 4097 is refused. Integer setters print
  // whole numbers, the others six decimals. NaN compares false with everything, so a range test
  // written as "below or above" would let it through.
  const std::vector<RangeCase> cases = {
      {"laplace 0", [](auto& c) { c.setLaplaceThreshold(0.0); }, [](auto& c) { return c.laplaceThreshold; },
       "0.000000 is out of range [0.001000,100000.000000]"},
      {"laplace lower bound", [](auto& c) { c.setLaplaceThreshold(0.001); },
       [](auto& c) { return c.laplaceThreshold; }, ""},
      {"quality above 1", [](auto& c) { c.setMinInitQuality(1.5); }, [](auto& c) { return c.minInitQuality; },
       "1.500000 is out of range [0.000000,1.000000]"},
      {"reinit quality upper bound", [](auto& c) { c.setMaxReinitQuality(1.0); },
       [](auto& c) { return c.maxReinitQuality; }, ""},
      {"gradient threshold", [](auto& c) { c.setLineGradientThreshold(766.0); },
       [](auto& c) { return c.lineGradientThreshold; }, "766.000000 is out of range [0.000000,765.000000]"},
      {"key-frame rotation", [](auto& c) { c.setKeyFrameRotation(0.5); },
       [](auto& c) { return c.keyFrameRotation; }, "0.500000 is out of range [1.000000,360.000000]"},
      {"correspondences int", [](auto& c) { c.setMinNumOfCorrespondences(4); },
       [](auto& c) { return c.minNumOfCorrespondences; }, "4 is out of range [5,100000]"},
      {"render size upper bound", [](auto& c) { c.setLineModelRenderSize(4096); },
       [](auto& c) { return c.lineModelRenderSize; }, ""},
      {"render size", [](auto& c) { c.setLineModelRenderSize(4097); },
       [](auto& c) { return c.lineModelRenderSize; }, "4097 is out of range [0,4096]"},
      {"frame counter", [](auto& c) { c.setFrameCounterThreshold(0); },
       [](auto& c) { return c.frameCounterThreshold; }, "0 is out of range [1,1000]"},
      {"debug level", [](auto& c) { c.setDebugLevel(3); }, [](auto& c) { return c.debugLevel; },
       "3 is out of range [0,2]"},
      {"smoothness", [](auto& c) { c.setPoseFilteringSmoothness(-0.1); },
       [](auto& c) { return c.poseFilteringSmoothness; }, "-0.100000 is out of range [0.000000,1000.000000]"},
      {"NaN is in no range", [](auto& c) { c.setTextureColorSensitivity(std::nan("")); },
       [](auto& c) { return c.textureColorSensitivity; }, "nan is out of range [0.000000,1.000000]"},
      {"unranged stores anything", [](auto& c) { c.setMaxOrientationUpdate(-7.0); },
       [](auto& c) { return c.maxOrientationUpdate; }, ""},
  };
  for (const RangeCase& test : cases) {
    SCOPED_TRACE(test.name);
    ModelTrackerConfig config;
    const double before = test.get(config);
    if (test.text.empty()) {
      EXPECT_NO_THROW(test.set(config));
      // This proves something only if the accepted value differs from the member's default, which
      // a new row has to respect.
      EXPECT_NE(test.get(config), before);
      continue;
    }
    EXPECT_THROW(test.set(config), AttributeOutOfRangeException);
    // The setter runs a second time to obtain the text, which works because a refused call leaves
    // the record as it was.
    EXPECT_EQ(thrownText([&] { test.set(config); }), test.text);
    // If a refused NaN had been stored after all, this would fail too, as NaN is not equal to
    // anything.
    EXPECT_EQ(test.get(config), before);
  }
}

TEST(ModelTrackerConfigRecord, DeviceOrientationOutsideQuarterTurnsIsRefusedAndThePreviousValueStays) {
  ModelTrackerConfig config;
  // A value other than the default is set first, so that "the previous value stays" differs from
  // "reset to 0".
  config.setDeviceOrientation(3);
  EXPECT_EQ(config.deviceOrientation, 3);
  // The value counts quarter turns from 0 to 3 and not degrees, which is why 90 is refused. The
  // setter logs where the ranged setters throw, so a caller has to look at the member to see
  // whether the value was taken.
  for (int32_t refused : {-1, 4, 90, std::numeric_limits<int32_t>::min()}) {
    Testing::CapturedLog log;
    config.setDeviceOrientation(refused);
    EXPECT_EQ(config.deviceOrientation, 3) << refused;
    EXPECT_NE(log.lines.find("WARNING: ModelTrackerConfig::setDeviceOrientation"), std::string::npos) << log.lines;
  }
  config.setDeviceOrientation(0);
  EXPECT_EQ(config.deviceOrientation, 0);
}

TEST(ModelTrackerConfigRecord, DisablingTheCorrespondenceCacheNeedsInlineLineModels) {
  ModelTrackerConfig config;
  // In a fresh record synchronous is off, so this condition fails first.
  EXPECT_EQ(thrownText([&] { config.setDisableCorrespondencyCaching(true); }),
            "correspondencyCaching can not be disbaled while synchronous is disabled.");
  // With synchronous on, the second condition comes into play: line models must be generated as
  // well.
  config.setSynchronous(true);
  config.setLineModelGeneration(false);
  EXPECT_EQ(thrownText([&] { config.setDisableCorrespondencyCaching(true); }),
            "correspondencyCaching can not be disbaled while lineModelGeneration is disabled.");
  // Both refused calls left the switch untouched.
  EXPECT_FALSE(config.disableCorrespondencyCaching);
  config.setLineModelGeneration(true);
  config.setDisableCorrespondencyCaching(true);
  EXPECT_TRUE(config.disableCorrespondencyCaching);
  // Switching the cache back on is always allowed.
  config.setSynchronous(false);
  EXPECT_NO_THROW(config.setDisableCorrespondencyCaching(false));
}

TEST(ModelTrackerConfigRecord, SampleDensityIsDerivedFromTheRenderSizeUnlessSet) {
  // The expected values fit the render size divided by 128, rounded down and at least 5: 1280
  // gives 10, 767 gives 5, 768 gives 6, and 0 is raised to 5. An explicit density is returned as
  // set, even a 3 below that minimum.
  const struct {
    int32_t renderSize;
    std::optional<int32_t> explicitDensity;
    int32_t expected;
  } cases[] = {{1024, {}, 8}, {640, {}, 5}, {1280, {}, 10}, {0, {}, 5}, {767, {}, 5}, {768, {}, 6}, {640, 3, 3}};
  for (const auto& test : cases) {
    ModelTrackerConfig config;
    config.setLineModelRenderSize(test.renderSize);
    // Called for rows with a density only, since any call would end the derivation from the render
    // size.
    if (test.explicitDensity) config.setSampleDensity(*test.explicitDensity);
    EXPECT_EQ(config.getSampleDensity(), test.expected) << test.renderSize;
  }
}

TEST(ModelTrackerConfigRecord, ConstraintIdsAndStaticScene) {
  ModelTrackerConfig config;
  config.constraint = OneDRotationConstraint{};
  EXPECT_EQ(config.getConstraintTypeId(), 6);
  // The rotation id equals the type id for the one-axis constraint and is 0 for the other two
  // alternatives.
  EXPECT_EQ(config.getRotationConstraintId(), 6);
  config.constraint = NoConstraintLegacy{};
  EXPECT_EQ(config.getConstraintTypeId(), 4);
  EXPECT_EQ(config.getRotationConstraintId(), 0);

  config.setStaticScene(true);
  // The flag alone does nothing; it takes effect once extendibleTracking is on as well, in
  // whichever order the two are set.
  EXPECT_FALSE(config.isStaticSceneActive());
  config.slam.extendibleTracking = true;
  EXPECT_TRUE(config.isStaticSceneActive());
}

TEST(ModelTrackerConfigRecord, BothInitPosesSetLogTheAnchorWarning) {
  ModelTrackerConfig config;
  Testing::CapturedLog log;
  config.setInitPose(EuclideanTransform::identity());
  // One pose alone is no conflict. The warning comes from the setter that finds the other pose
  // already present.
  EXPECT_TRUE(log.lines.empty());
  config.setRelativeInitPose(EuclideanTransform::identity());
  EXPECT_NE(log.lines.find("WARNING: ModelTrackerConfig: Both `initPose` and `relativeInitPose` are set."),
            std::string::npos);
  // Passing nullopt clears this pose and leaves the relative one in place.
  config.setInitPose(std::nullopt);
  EXPECT_FALSE(config.initPose.has_value());
  EXPECT_TRUE(config.relativeInitPose.has_value());
}

TEST(ImageRecorderSettings, ReadsOverDefaultsAndWritesBack) {
  const ImageRecorderSettings defaults;
  // Some values are normalised on reading: "PNG" becomes lower case, the string "true" counts as a
  // boolean, and the prefix is split into folder and file prefix.
  const ImageRecorderSettings read = ImageRecorderSettings::fromJson(
      Testing::json(R"({"recordOnStartup": true, "recordImageType": "PNG", "recordURIPrefix": "cache-dir:/rec/img",
                        "writeDepthData": "true", "extendibleTracking": true})"),
      defaults);
  EXPECT_TRUE(read.recordOnStartup);
  EXPECT_TRUE(read.writeDepthData);
  EXPECT_TRUE(read.extendibleTracking);
  EXPECT_EQ(read.recordImageType, "png");
  EXPECT_EQ(read.recordFolder, "cache-dir:/rec");
  EXPECT_EQ(read.filePrefix, "img");
  // extendibleTracking is read here but not written, so it is lost if these settings are rebuilt
  // from this JSON alone.
  EXPECT_EQ(ImageRecorderSettings::toJson(read),
            Testing::json(R"({"recordOnStartup": true, "recordAdditional": false, "recordToNewDir": true,
                              "writeDepthData": true, "recordImageType": "png",
                              "recordURIPrefix": "cache-dir:/rec/img"})"));

  // The second argument supplies the values for absent keys. Passing the earlier result, and not
  // the defaults, shows that they come from there.
  const ImageRecorderSettings untouched = ImageRecorderSettings::fromJson(Json::Value(Json::objectValue), read);
  EXPECT_EQ(untouched.recordURIPrefix(), "cache-dir:/rec/img");
  EXPECT_EQ(untouched.recordImageType, "png");
  EXPECT_THROW(ImageRecorderSettings::fromJson(Testing::json(R"({"recordToNewDir": [1]})"), defaults),
               ParameterWrongType<bool>);
}

TEST(ImageRecorderSettings, RecordPrefixSplitsAtTheLastSeparator) {
  // The cut is at the last slash or backslash, and the separator belongs to neither part. A
  // trailing separator gives an empty prefix, and a bare name gives an empty folder.
  const struct {
    const char* uri;
    const char* folder;
    const char* prefix;
  } cases[] = {{"local-storage-dir:/a/b/image_", "local-storage-dir:/a/b", "image_"},
               {"C:\\rec\\img", "C:\\rec", "img"},
               {"scheme:img", "scheme:", "scheme:img"},
               {"plain", "", "plain"},
               {"folder/", "folder", ""}};
  for (const auto& test : cases) {
    const auto [folder, prefix] = splitRecordURIPrefix(test.uri);
    EXPECT_EQ(folder, test.folder) << test.uri;
    EXPECT_EQ(prefix, test.prefix) << test.uri;
  }
}

// Gives the recorder tests a scratch folder, dir, and a way to write a real frame with given
// settings.
class ImageRecorderWriterTest : public Testing::ScratchFolderTest {
 protected:
  ImageRecorderWriterTest() : ScratchFolderTest("kw_recorder_settings_") {}

  // Records one 4 x 2 frame and waits until it is on disk.
  void recordOneFrame(const ImageRecorderSettings& settings) {
    // A new writer for each call, so the target folder is chosen anew and the frame numbers start
    // at 0 again.
    const std::unique_ptr<FrameSequenceWriter> writer = ImageRecorderSettings::createFrameSequenceWriter(settings);
    ColorDepthImagePair frame;
    frame.image.allocate(4, 2);
    writer->writeFrames({frame});
    // The files may be written after writeFrames() has returned, so checking for them without this
    // wait could fail at random.
    writer->waitUntilWritten();
  }
};

TEST_F(ImageRecorderWriterTest, NewRecordingsGoToTheFirstFreeNumberedFolder) {
  ImageRecorderSettings settings;
  settings.recordFolder = "file:" + (dir / "rec").string();
  settings.filePrefix = "img_";
  settings.recordImageType = "png";
  // With rec_0 already there, the next free number is 1 and the recording goes to rec_1.
  std::filesystem::create_directories(dir / "rec_0");
  recordOneFrame(settings);
  EXPECT_TRUE(std::filesystem::exists(dir / "rec_1" / "img_00000.png"));

  // Without a new folder per recording the frame goes straight into the named folder, with no
  // number added.
  settings.recordToNewDir = false;
  recordOneFrame(settings);
  EXPECT_TRUE(std::filesystem::exists(dir / "rec" / "img_00000.png"));
}

}  // namespace
