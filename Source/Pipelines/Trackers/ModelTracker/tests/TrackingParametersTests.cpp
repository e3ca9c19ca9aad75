/*
 * Checks how a ModelTrackerConfig is turned into the settings of edge tracking and of the init
 * pose search. Both conversions are called as plain functions on a configuration built in the
 * test, so no tracker, camera or image is needed. A table covers values changed from their
 * defaults, including derived ones such as the cache size and the sample density. Further tests
 * pin the default results and the optimiser preset, which no table row checks. The last two cover
 * the search settings, which contain a copy of the edge-tracking settings made from the same
 * configuration.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ModelTracker/KRVDebugDrawer.h"
#include "ModelTracker/KRVTrackingParameters.h"

using namespace KRV;
using EdgeAndDepthTracking::TrackingConfiguration;

namespace {

// A valid pose without rotation, recognisable by its x translation, so that lists of poses can be
// compared as lists of numbers.
EuclideanTransform parametersPoseAt(double x) {
  return EuclideanTransform({x, 0.0, 0.0}, OXM::Math::QuaternionT<double>(1.0, 0.0, 0.0, 0.0), true);
}

// Each row changes one configuration value away from its default and checks
// the field of the edge-tracking settings it must reach.
TEST(TrackingParameters, ConfigurationValuesReachTheirFields) {
  // `set` changes a default configuration and `check` looks at the settings made from it. A row
  // proves something only if its check fails for the default configuration, so a new row should
  // use a value that differs from the default.
  struct Case {
    const char* name;
    std::function<void(ModelTrackerConfig&)> set;
    std::function<bool(const TrackingConfiguration&)> check;
  };
  const std::vector<Case> cases = {
      {"lineGradientThreshold", [](auto& c) { c.lineGradientThreshold = 77.0; },
       [](const auto& t) { return t.lineGradientThreshold == 77.0; }},
      {"maxNumOfCorrespondences", [](auto& c) { c.maxNumOfCorrespondences = 300; },
       [](const auto& t) { return t.maxNumOfCorrespondences == 300; }},
      {"lineSearchLengthInitRelative", [](auto& c) { c.lineSearchLengthInitRelative = 0.2; },
       [](const auto& t) { return t.lineSearchLengthInitRelative == 0.2; }},
      {"lineSearchLengthTrackingRelative", [](auto& c) { c.lineSearchLengthTrackingRelative = 0.1; },
       [](const auto& t) { return t.lineSearchLengthTrackingRelative == 0.1; }},
      {"1DRotation constraint", [](auto& c) { c.constraint = OneDRotationConstraint{}; },
       [](const auto& t) { return t.constraintType == 6; }},
      {"legacy constraint", [](auto& c) { c.constraint = NoConstraintLegacy{}; },
       [](const auto& t) { return t.constraintType == 4; }},
      {"extendibleTracking", [](auto& c) { c.slam.extendibleTracking = true; },
       [](const auto& t) { return t.extendibleTracking; }},
      {"poseSingularValueRatioMin", [](auto& c) { c.poseSingularValueRatioMin = 0.01; },
       [](const auto& t) { return t.poseSingularValueRatioMin == 0.01; }},
      {"poseInverseConditionNumberMin", [](auto& c) { c.poseInverseConditionNumberMin = 0.02; },
       [](const auto& t) { return t.poseInverseConditionNumberMin == 0.02; }},
      {"minNumOfCorrespondences", [](auto& c) { c.minNumOfCorrespondences = 12; },
       [](const auto& t) { return t.minNumOfCorrespondences == 12; }},
      {"minStdDeviation", [](auto& c) { c.minStdDeviation = 3.0; },
       [](const auto& t) { return t.minStdDeviation == 3.0; }},
      {"minInitQuality", [](auto& c) { c.minInitQuality = 0.7; },
       [](const auto& t) { return t.minInitQuality == 0.7; }},
      {"minTrackingQuality", [](auto& c) { c.minTrackingQuality = 0.4; },
       [](const auto& t) { return t.minTrackingQuality == 0.4; }},
      {"minQualityPerCam", [](auto& c) { c.minQualityPerCam = 0.3; },
       [](const auto& t) { return t.minQualityPerCam == 0.3; }},
      {"metric", [](auto& c) { c.metric = 1000.0f; },
       [](const auto& t) { return t.metric == 1000.0f && t.creation.creator.metric == 1000.0f; }},
      // The two limits are not swapped on the way.
      {"maxPositionUpdate and maxOrientationUpdate",
       [](auto& c) {
         c.maxPositionUpdate = 10.0;
         c.maxOrientationUpdate = 20.0;
       },
       [](const auto& t) { return t.maxPositionUpdate == 10.0 && t.maxOrientationUpdate == 20.0; }},
      {"disablePoseEstimation", [](auto& c) { c.disablePoseEstimation = true; },
       [](const auto& t) { return t.disablePoseEstimation; }},
      {"debugLevel 1", [](auto& c) { c.debugLevel = 1; },
       [](const auto& t) { return t.debug && !t.creation.creator.debugOutput; }},
      {"debugLevel 2", [](auto& c) { c.debugLevel = 2; },
       [](const auto& t) { return t.debug && t.creation.creator.debugOutput; }},
      {"minNumberOfValidViews", [](auto& c) { c.minNumberOfValidViews = 3; },
       [](const auto& t) { return t.minNumberOfValidViews == 3u; }},
      {"useDepthTracking",
       [](auto& c) { c.useDepthTracking = true; },
       [](const auto& t) {
         // The one flag has to reach three places: the tracking itself, the creator of the line
         // models and their cache.
         return t.useDepthTracking && t.creation.creator.useDepthTracking && t.creation.cache.useDepthTracking;
       }},
      {"line model drawn per correspondence",
       [](auto& c) { c.debugDrawing.colorMode = DebugDrawer::kPerCorrespondencyColorMode; },
       [](const auto& t) { return t.perCorrespondenceStatistics; }},
      {"motionBasedMultiview",
       [](auto& c) {
         // The cache holds lineModelBufferSize entries for each view: 3 views * 4 = 12.
         c.motionBasedMultiview = EdgeAndDepthTracking::MotionBasedMultiviewParameters{};
         c.motionBasedMultiview->viewCount = 3;
         c.lineModelBufferSize = 4;
       },
       [](const auto& t) {
         return t.motionBasedMultiview && t.motionBasedMultiview->viewCount == 3u && t.creation.cache.maxEntries == 12;
       }},
      {"two tracking cameras",
       [](auto& c) {
         // Tracking cameras multiply the cache size in the same way: 2 cameras * 7 = 14.
         c.trackingCameras = {0, 1};
         c.lineModelBufferSize = 7;
       },
       [](const auto& t) { return t.creation.cache.maxEntries == 14; }},
      {"cache size saturates",
       [](auto& c) {
         // 2^40 views * 3 is far beyond a 32-bit integer. The size has to stop at the largest
         // int32_t, where a plain narrowing would give a wrong and possibly zero size.
         c.motionBasedMultiview = EdgeAndDepthTracking::MotionBasedMultiviewParameters{};
         c.motionBasedMultiview->viewCount = uint64_t(1) << 40;
         c.lineModelBufferSize = 3;
       },
       [](const auto& t) { return t.creation.cache.maxEntries == std::numeric_limits<int32_t>::max(); }},
      {"cache tolerances",
       [](auto& c) {
         // The distance is divided by the metric to get model units, 50 / 10 = 5, whereas the
         // rotation is taken over as it is.
         c.keyFrameRotation = 30.0;
         c.keyFrameDistance = 50.0;
         c.metric = 10.0f;
       },
       [](const auto& t) {
         // The focal length tolerance is not set by this row; it has to stay at 0.1 whatever the
         // metric is.
         return t.creation.cache.rotationTolerance == 30.0 && t.creation.cache.positionTolerance == 5.0 &&
                t.creation.cache.focalLengthTolerance == 0.1;
       }},
      {"creator settings",
       [](auto& c) {
         // The render size is assigned to the field directly here, and the sample density follows
         // from it: 640 gives 5, just as 768 gives 6 and the default of 1024 gives 8, one step per
         // 128 pixels.
         c.laplaceThreshold = 7.0;
         c.normalThreshold = 300.0;
         c.textureColorSensitivity = 0.5;
         c.lineModelRenderSize = 640;
         c.enableEdgeFilter = false;
         c.useExternalEdgeShader = true;
         c.verifyLaplaceResult = true;
       },
       [](const auto& t) {
         const auto& k = t.creation.creator;
         return k.laplaceThreshold == 7.0 && k.normalThreshold == 300.0 && k.textureColorSensitivity == 0.5 &&
                k.lineModelRenderSize == 640 && k.sampleDensity == 5 && !k.enableEdgeFilter &&
                k.useExternalEdgeShader && k.verifyLaplaceResult;
       }},
      // A given render size is used as it is; without the key each line
      // model is rendered at a size fitted to the object.
      {"render size given",
       [](auto& c) { c.setLineModelRenderSize(768); },
       [](const auto& t) {
         // The setter, unlike the plain assignment in the row above, is expected to turn off the
         // fitting to the object as well. The density still follows the size: 768 / 128 = 6.
         const auto& k = t.creation.creator;
         return k.lineModelRenderSize == 768 && !k.fitRenderSizeToObject && k.sampleDensity == 6;
       }},
      {"sample density given",
       [](auto& c) { c.sampleDensity = 3; },
       [](const auto& t) {
         // A given density is used as it is and is no longer derived from the render size. The
         // render size itself is still fitted to the object, so the two choices are independent.
         const auto& k = t.creation.creator;
         return k.fitRenderSizeToObject && !k.sampleDensityFromRenderSize && k.sampleDensity == 3;
       }},
      {"synchronous", [](auto& c) { c.synchronous = true; },
       [](const auto& t) { return t.creation.synchronous; }},
      {"static scene with extendible tracking",
       [](auto& c) {
         // It takes both flags to make the creation synchronous; the next row shows that a static
         // scene alone does not.
         c.staticScene = true;
         c.slam.extendibleTracking = true;
       },
       [](const auto& t) { return t.creation.synchronous; }},
      {"static scene alone", [](auto& c) { c.staticScene = true; },
       [](const auto& t) { return !t.creation.synchronous; }},
      {"line-model generation and caching",
       [](auto& c) {
         // The first switch is on by default and the second one names what it disables, so they
         // are set to opposite values to move both away from their defaults.
         c.lineModelGeneration = false;
         c.disableCorrespondencyCaching = true;
       },
       [](const auto& t) { return !t.creation.lineModelGeneration && t.creation.disableCorrespondencyCaching; }},
  };
  for (const Case& c : cases) {
    // A new configuration for every row keeps the rows independent of each other and of their
    // order.
    ModelTrackerConfig config;
    c.set(config);
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the name tells
    // which row failed.
    EXPECT_TRUE(c.check(makeEdgeTrackingParameters(config))) << c.name;
  }
}

// Pins what the conversion gives without any changes. The table above relies on this: a threshold
// of 77 shows that the value was passed on because the default is 40.
TEST(TrackingParameters, DefaultConfigurationGivesTheDefaultSettings) {
  const TrackingConfiguration t = makeEdgeTrackingParameters(ModelTrackerConfig());
  EXPECT_EQ(t.lineGradientThreshold, 40.0);
  EXPECT_EQ(t.maxNumOfCorrespondences, -1);
  // The table's two constraint rows expect 6 and 4, so neither can pass with this default.
  EXPECT_EQ(t.constraintType, 5);
  EXPECT_EQ(t.minNumOfCorrespondences, 50);
  EXPECT_EQ(t.metric, 1.0f);
  EXPECT_FALSE(t.debug);
  EXPECT_FALSE(t.perCorrespondenceStatistics);
  EXPECT_FALSE(t.motionBasedMultiview.has_value());
  EXPECT_FALSE(t.creation.synchronous);
  EXPECT_TRUE(t.creation.lineModelGeneration);
  // Derived from the default render size below: 1024 / 128 = 8.
  EXPECT_EQ(t.creation.creator.sampleDensity, 8);
  EXPECT_EQ(t.creation.creator.lineModelRenderSize, 1024);
  EXPECT_TRUE(t.creation.creator.fitRenderSizeToObject);
  EXPECT_TRUE(t.creation.creator.sampleDensityFromRenderSize);
  // Without motion-based views or a second camera the buffer size is not multiplied.
  EXPECT_EQ(t.creation.cache.maxEntries, 10);
  // At metric 1 the division by the metric leaves the distance unchanged; at metric 10 the same
  // distance would give 10.
  EXPECT_EQ(t.creation.cache.positionTolerance, 100.0);
  EXPECT_EQ(t.creation.cache.rotationTolerance, 20.0);
}

// The optimiser preset is fixed, whatever the configuration says.
TEST(TrackingParameters, OptimiserPresetIsFixed) {
  // These three values do reach other fields of the settings, so the test shows that they leave
  // the optimiser alone.
  ModelTrackerConfig config;
  config.debugLevel = 2;
  config.maxPositionUpdate = 3.0;
  config.useDepthTracking = true;
  // Binding the reference to a data member of the returned temporary keeps the whole temporary
  // alive until the end of the test. This would not hold if lmSettings became a function returning
  // a reference.
  const auto& lm = makeEdgeTrackingParameters(config).lmSettings;
  EXPECT_EQ(lm.maxLMIter, 30);
  // Exact comparison is right here, because the preset is a constant that no arithmetic has
  // touched.
  EXPECT_EQ(lm.minErrDiff, 4e-5);
  EXPECT_EQ(lm.maxFailureCnt, 15);
  EXPECT_EQ(lm.mEstimatorSettings.threshold, 0.8);
  EXPECT_EQ(lm.mEstimatorSettings.estimatorType.getId(), ROBUSTIFIER_GEMANMCCLURE);
}

// The order of the start poses is part of the result: the single init pose leads and the
// additional ones follow in their configured order.
TEST(TrackingParameters, InitPosesComeInitPoseFirst) {
  struct Case {
    const char* name;
    std::optional<EuclideanTransform> initPose;
    std::vector<EuclideanTransform> additional;
    std::vector<double> expectedX;
  };
  // The row with both kinds uses 9 for the init pose, so that neither sorting by value nor
  // appending it at the end could produce the expected 9, 1, 2.
  const Case cases[] = {
      {"none", std::nullopt, {}, {}},
      {"additional only", std::nullopt, {parametersPoseAt(1), parametersPoseAt(2), parametersPoseAt(3)}, {1, 2, 3}},
      {"both", parametersPoseAt(9), {parametersPoseAt(1), parametersPoseAt(2)}, {9, 1, 2}},
      {"init pose only", parametersPoseAt(9), {}, {9}},
  };
  for (const Case& c : cases) {
    ModelTrackerConfig config;
    config.initPose = c.initPose;
    config.additionalInitPoses = c.additional;
    const InitPoseSearchSettings settings = makeTrackingSettings(config);
    std::vector<double> x;
    // Reduces the poses to their x translations, which compares number and order in one step and
    // prints readable values on failure.
    for (const EuclideanTransform& pose : settings.initPoses) x.push_back(pose.getTranslation()[0]);
    EXPECT_EQ(x, c.expectedX) << c.name;
  }
}

TEST(TrackingParameters, SearchSettingsFromTheConfiguration) {
  ModelTrackerConfig config;
  // Made before the configuration is changed, so it shows the defaults that the second half of the
  // test moves away from.
  const InitPoseSearchSettings defaults = makeTrackingSettings(config);
  EXPECT_TRUE(defaults.reduceCandidates);
  EXPECT_FALSE(defaults.refineCandidates);
  // By default the list holds the identity and is not empty, so a loop over the symmetries handles
  // the pose itself without a special case.
  ASSERT_EQ(defaults.symmetryInvariants.size(), 1u);
  EXPECT_TRUE(defaults.symmetryInvariants[0] == EuclideanTransform::identity());
  EXPECT_EQ(defaults.autoInitRotation, 0);

  // Several of these values arrive under another name: useClustering as reduceCandidates,
  // perCameraPreRefinement as refineCandidates and deviceOrientation as autoInitRotation.
  config.useClustering = false;
  config.perCameraPreRefinement = true;
  // The identity is listed explicitly here. Two entries go in and two come out, so no second
  // identity is added in front.
  config.modelSymmetries = {EuclideanTransform::identity(), parametersPoseAt(4)};
  config.metric = 10.0f;
  config.deviceOrientation = 3;
  config.debugLevel = 1;
  config.minInitQuality = 0.75;
  const InitPoseSearchSettings s = makeTrackingSettings(config);
  EXPECT_FALSE(s.reduceCandidates);
  EXPECT_TRUE(s.refineCandidates);
  ASSERT_EQ(s.symmetryInvariants.size(), 2u);
  EXPECT_EQ(s.symmetryInvariants[1].getTranslation()[0], 4.0);
  // The metric is stored twice, here for the search and again in the nested edge-tracking
  // configuration checked below. Both have to agree, or the two would measure in different units.
  EXPECT_EQ(s.metric, 10.0f);
  EXPECT_EQ(s.autoInitRotation, 3);
  // The edge tracking of the search is the step's (the search itself turns off debug images).
  EXPECT_TRUE(s.configuration.debug);
  // The nested configuration has to come from the changed values too; 0.75 shows that it is not a
  // default one.
  EXPECT_EQ(s.configuration.minInitQuality, 0.75);
  EXPECT_EQ(s.configuration.metric, 10.0f);
}

}  // namespace
