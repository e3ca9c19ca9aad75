#include <gtest/gtest.h>

#include "ModelTracker/KRVInitRefusalText.h"
#include "ModelTracker/KRVTrackingStateInfo.h"

using namespace KRV;

namespace {

// The record before any tracking step: lost, nothing counted, no auto-init
// status, and a model entry whose box is empty (min above max).
TEST(TrackingStateInfo, DefaultsAreTheStateBeforeTheFirstFrame) {
  const TrackingStateInfo info;
  EXPECT_EQ(info.state, 2);
  EXPECT_EQ(info.frameDistance, 0.0);
  EXPECT_EQ(info.numberOfTemplatesDynamic, 0);
  EXPECT_EQ(info.numberOfTemplatesStatic, 0);
  EXPECT_EQ(info.numberOfLineModels, 0);
  EXPECT_EQ(info.trackingImageWidth, 0u);
  EXPECT_EQ(info.trackingImageHeight, 0u);
  EXPECT_EQ(info.validation.getNumOfCorresp(), 0);
  EXPECT_TRUE(info.validation.isZero());
  EXPECT_EQ(info.timeStamp, 0.0);
  EXPECT_FALSE(info.autoInit.has_value());
  EXPECT_TRUE(info.initialising);
  EXPECT_TRUE(info.models.empty());
  const std::array<double, 6> conditioning{1.0, 1.0, 1.0, 0.0, 0.0, 0.0};
  EXPECT_EQ(info.poseConditioning.values, conditioning);
  EXPECT_FALSE(info.multiViewSuccessful);

  const ModelTrackingInfo model;
  EXPECT_EQ(model.numberOfCorrespondences, 0);
  EXPECT_EQ(model.quality, 0.0);
  EXPECT_GT(model.minX, model.maxX);
  EXPECT_GT(model.minY, model.maxY);
}

}  // namespace

namespace {

// The refusal line says on which side of its bar each figure fell: the
// figure that failed reads "is below", the ones that passed "meet(s)", a
// figure equal to its bar passes.
TEST(TrackingStateInfo, InitRefusalTextSaysWhichSideOfEachBar) {
  auto refusal = [](const char* reason, double quality, int correspondences, double appearance) {
    InitRefusal r;
    r.reason = reason;
    r.quality = quality;
    r.minInitQuality = 0.6;
    r.correspondences = correspondences;
    r.minCorrespondences = 50;
    r.appearance = appearance;
    r.minAppearance = 0.5;
    return r;
  };
  const struct {
    InitRefusal refusal;
    const char* text;
  } cases[] = {
      {refusal("appearance", 0.936, 120, 0.412),
       "(appearance): quality 0.936 meets minInitQuality 0.600, 120 correspondences meet minNumOfCorrespondences 50, "
       "appearance 0.412 is below 0.500"},
      {refusal("quality", 0.412, 120, 0.0),
       "(quality): quality 0.412 is below minInitQuality 0.600, 120 correspondences meet minNumOfCorrespondences 50"},
      {refusal("correspondences", 0.7, 12, 0.0),
       "(correspondences): quality 0.700 meets minInitQuality 0.600, 12 correspondences are below "
       "minNumOfCorrespondences 50"},
      {refusal("spread", 0.6, 50, 0.0),
       "(spread): quality 0.600 meets minInitQuality 0.600, 50 correspondences meet minNumOfCorrespondences 50"},
  };
  for (const auto& c : cases) EXPECT_EQ(describeInitRefusal(c.refusal), c.text);
}

}  // namespace
