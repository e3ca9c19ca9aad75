/*
 * Checks what freshly constructed pipeline records hold, before an input has written to them. A
 * new PipelineData already has one camera record whose images exist but are empty, while a default
 * TrackingFrame leaves its images null apart from the point image.
 */
#include <gtest/gtest.h>

#include "ModelTracker/KRVPipelineData.h"
#include "ModelTracker/KRVTrackingFrame.h"

namespace KRV {
namespace {

TEST(PipelineDataTest, StartsWithOneCalibratedRecordOfEmptyImages) {
  const PipelineData data;
  ASSERT_EQ(data.cameras.size(), 1u);
  const PipelineData::CameraInput& camera = data.cameras[0];
  // The casts give the braced list one element type, since the records hold several image classes.
  // The pointer is asserted first because the resolution is read through it.
  for (const Image* image : {static_cast<const Image*>(camera.colorImageRGBA.get()),
                             static_cast<const Image*>(camera.colorImage.get()),
                             static_cast<const Image*>(camera.greyImage.get()),
                             static_cast<const Image*>(camera.displayImage.get())}) {
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->getResolution().isEmpty());
  }
  for (const IntrinsicData* intrinsic : {&camera.intrinsic, &camera.depthIntrinsic, &camera.displayIntrinsic}) {
    EXPECT_TRUE(intrinsic->getCalibrated());
    EXPECT_EQ(intrinsic->getWidth(), 640u);
    EXPECT_EQ(intrinsic->getHeight(), 480u);
  }
  // Intrinsics start out usable, poses do not: both stay invalid until something sets them.
  EXPECT_FALSE(camera.cameraPose.isValid());
  EXPECT_FALSE(data.cameraFromWorld.isValid());
}

TEST(TrackingFrameTest, DefaultHasOnlyAnEmptyPointImage) {
  const TrackingFrame frame;
  EXPECT_EQ(frame.view.image, nullptr);
  EXPECT_EQ(frame.smallImage, nullptr);
  EXPECT_EQ(frame.pyramid, nullptr);
  ASSERT_NE(frame.pointImage, nullptr);
  EXPECT_TRUE(frame.pointImage->getResolution().isEmpty());
  EXPECT_TRUE(frame.view.intrinsics.getCalibrated());
  EXPECT_TRUE(frame.depthIntrinsic.getCalibrated());
}

}  // namespace
}  // namespace KRV
