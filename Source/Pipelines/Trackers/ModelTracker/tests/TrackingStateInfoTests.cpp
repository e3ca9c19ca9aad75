#include <gtest/gtest.h>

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
