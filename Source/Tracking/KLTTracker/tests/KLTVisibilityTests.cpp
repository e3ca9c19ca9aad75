/*
 * Checks how a feature's 3D point and two helper points are projected to predict its pixel
 * position, its affine warp and its state before tracking. Features are placed so that their
 * expected pixels are known, then updated with a camera at the origin that looks along +z. Further
 * tests cover placing the helper points, copying tracking state between features, and the
 * model-level update that passes a pose on to its features. The state set before an update
 * matters, since the result depends on it.
 */
#include <gtest/gtest.h>

#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "ImageProcessing/KRVImagePyramid.h"
#include "KLTTestImages.h"
#include "KLTTracker/KRVKLTModel.h"
#include "Math/KRVEuclideanTransform.h"

using namespace KRV;

namespace {

// 640 × 480 with f = 512 px, so that points at depth 1 project exactly.
IntrinsicData intrinsics() {
  return IntrinsicData(Resolution(640, 480), IntrinsicData::Matrix3(512.0, 0.0, 320.0, 0.0, 512.0, 240.0, 0.0, 0.0, 1.0));
}

// A feature on the fronto-parallel plane z = 1 seen at pixel (u, v), with its
// helper points `scale` windows away.
KLTCorrespondency featureSeenAt(double u, double v, double scale = 1.0) {
  KLTCorrespondency c;
  // At depth 1 a pixel is 1/512 wide, so a scale of 1 puts one helper point 10 pixels above the
  // feature and the other 10 pixels to its right.
  const double x = (u - 320.0) / 512.0, y = (v - 240.0) / 512.0, step = scale * 10.0 / 512.0;
  c.set3DPoint(HomgPoint3d(x, y, 1.0, 1.0));
  c.setState(3);
  c.helperPoint1 = HomgPoint3d(x, y - step, 1.0, 1.0);
  c.helperPoint2 = HomgPoint3d(x + step, y, 1.0, 1.0);
  return c;
}

}  // namespace

TEST(KLTVisibility, PredictsPositionWarpAndState) {
  Camera camera(intrinsics(), EuclideanTransform::identity());
  const auto image = Testing::uniformGrey(640, 480, 0);

  KLTCorrespondency facing = featureSeenAt(300.0, 200.0);
  // A wrong warp to begin with shows that the update replaces it: helper points one window away
  // must give the identity.
  facing.affine = {3.0, 0.0, 0.0, 3.0};
  facing.updateVisibility(*image, camera, true);
  EXPECT_EQ(facing.kltState, KLTCorrespondency::NEW);
  EXPECT_NEAR(facing.get2DPoint().x(), 300.0, 1e-9);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(facing.affine[i], i == 0 || i == 3 ? 1.0 : 0.0, 1e-9) << i;

  // The window must fit: x = wx is inside, wx − 1 out of view.
  struct Case {
    double u;
    uint32_t state;
  };
  // The half window is 10 pixels. At 629 it reaches the last column, 639; at 630 it would need
  // column 640.
  for (const Case& c : {Case{10.0, KLTCorrespondency::LOST}, Case{9.0, KLTCorrespondency::OUT_OF_VIEW},
                        Case{629.0, KLTCorrespondency::LOST}, Case{630.0, KLTCorrespondency::OUT_OF_VIEW}}) {
    KLTCorrespondency feature = featureSeenAt(c.u, 240.0);
    // Starting out of view makes both outcomes visible: a feature that fits again becomes LOST,
    // and one that doesn't keeps its state.
    feature.kltState = KLTCorrespondency::OUT_OF_VIEW;
    feature.updateVisibility(*image, camera, true);
    EXPECT_EQ(feature.kltState, c.state) << c.u;
  }

  // Helper points swapped: the surface faces away.
  KLTCorrespondency away = featureSeenAt(300.0, 200.0);
  // The swap exchanges the up and right directions, which turns the warp's determinant from 1 to
  // −1.
  std::swap(away.helperPoint1, away.helperPoint2);
  away.updateVisibility(*image, camera, true);
  EXPECT_EQ(away.kltState, KLTCorrespondency::OUT_OF_VIEW);

  // A planar-target feature seen twice as large is scale-rejected.
  KLTCorrespondency large = featureSeenAt(300.0, 200.0, 2.0);
  large.checkScale = true;
  large.updateVisibility(*image, camera, true);
  EXPECT_EQ(large.kltState, KLTCorrespondency::SCALE_REJECTED);
  // The warp is stored even though the feature is rejected: helper points 20 pixels away instead
  // of 10 give 2.
  EXPECT_NEAR(large.affine[0], 2.0, 1e-9);

  // Behind the camera.
  KLTCorrespondency behind = featureSeenAt(300.0, 200.0);
  behind.set3DPoint(HomgPoint3d(0.0, 0.0, -1.0, 1.0));
  behind.affine = {2.0, 0.0, 0.0, 2.0};
  behind.updateVisibility(*image, camera, true);
  EXPECT_EQ(behind.kltState, KLTCorrespondency::UNPROJECTABLE);
  // A point without a projection gets this fixed position outside the image, and its warp goes
  // back to the identity.
  EXPECT_EQ(behind.get2DPoint().x(), -10.0);
  EXPECT_EQ(behind.get2DPoint().y(), -100.0);
  EXPECT_EQ(behind.affine[0], 1.0);

  // No 3D point, or with updateAll false a NEW feature: untouched. Without
  // helper points the update ends after the area test.
  KLTCorrespondency no3D = featureSeenAt(300.0, 200.0);
  no3D.setState(0);
  no3D.updateVisibility(*image, camera, true);
  EXPECT_EQ(no3D.get2DPoint().x(), 0.0);
  KLTCorrespondency untouched = featureSeenAt(300.0, 200.0);
  untouched.updateVisibility(*image, camera, false);
  EXPECT_EQ(untouched.get2DPoint().x(), 0.0);
  KLTCorrespondency bare = featureSeenAt(300.0, 200.0);
  // All-zero homogeneous coordinates mark a helper point as not set; clearing one of the two is
  // enough.
  bare.helperPoint1 = HomgPoint3d(0.0, 0.0, 0.0, 0.0);
  bare.affine = {2.0, 0.0, 0.0, 2.0};
  bare.kltState = KLTCorrespondency::LOST;
  bare.updateVisibility(*image, camera, false);
  EXPECT_EQ(bare.kltState, KLTCorrespondency::LOST);
  EXPECT_EQ(bare.affine[0], 2.0);
}

TEST(KLTVisibility, HelperPointsAndTrackingStateCopies) {
  Camera camera(intrinsics(), EuclideanTransform::identity());
  KLTCorrespondency c = featureSeenAt(300.0, 200.0);
  c.helperPoint1 = c.helperPoint2 = HomgPoint3d(0.0, 0.0, 0.0, 0.0);
  c.placeHelperPointsFromProjection(camera);
  // The helper points land 10 pixels above and to the right of the projection: 200 − 10 = 190 and
  // 300 + 10 = 310.
  EXPECT_NEAR(c.helperPoint1.y(), (190.0 - 240.0) / 512.0, 1e-12);
  EXPECT_NEAR(c.helperPoint2.x(), (310.0 - 320.0) / 512.0, 1e-12);
  EXPECT_NEAR(c.helperPoint2.z(), 1.0, 1e-12);

  c.set2DPoint(300.0, 200.0, 1.0);
  c.affine = {2.0, 0.0, 0.0, 2.0};
  c.placeHelperPointsFromWarp(camera);
  // The warp doubles the 10-pixel step, so the right helper point is seen at 300 + 20 = 320, the
  // principal point's column.
  EXPECT_NEAR(c.helperPoint2.x(), (320.0 - 320.0) / 512.0, 1e-12);
  c.helperPoint1 = HomgPoint3d(0.0, 0.0, 2.0, 1.0);  // on the centre ray, twice as far
  c.reanchorHelperPoints(camera);
  // Reanchoring slides the point along its viewing ray back to the feature's depth of 1.
  EXPECT_NEAR(c.helperPoint1.z(), 1.0, 1e-12);

  const auto texture = Testing::uniformGrey(64, 64, 30);
  const ImagePyramid images(texture, 3, 5, 1);
  KLTCorrespondency source = featureSeenAt(300.0, 200.0);
  source.initPatches(images, 4, 4, 0, 20.0f, 20.0f);
  source.kltState = KLTCorrespondency::TRACKED;
  source.withVisualDebugOutput = true;
  KLTCorrespondency copy;
  copy.copyTrackingState(source);
  EXPECT_EQ(copy.kltState, KLTCorrespondency::TRACKED);
  // The debug flag and the ID belong to the feature itself and don't travel with its tracking
  // state.
  EXPECT_FALSE(copy.withVisualDebugOutput);
  EXPECT_NE(copy.getID(), source.getID());
  ASSERT_EQ(copy.initialPatches.getNumOfLevels(), 3);
  // The copy has patches of its own with equal content, so later changes to one feature's
  // templates don't reach the other.
  EXPECT_NE(copy.initialPatches.getPatch(0), source.initialPatches.getPatch(0));
  EXPECT_EQ(copy.initialPatches.getPatch(0)->getPixels()[0], 30.0f);
}

// After initPatches the two pyramids are one set of patches; copying another
// feature's state into them keeps its current and initial templates apart.
TEST(KLTVisibility, CopyingIntoSharedPyramidsKeepsBothTemplates) {
  const ImagePyramid darkImages(Testing::uniformGrey(64, 64, 30), 3, 5, 1);
  const ImagePyramid brightImages(Testing::uniformGrey(64, 64, 200), 3, 5, 1);
  const ImagePyramid otherImages(Testing::uniformGrey(64, 64, 90), 3, 5, 1);
  KLTCorrespondency source = featureSeenAt(300.0, 200.0);
  source.initPatches(darkImages, 4, 4, 0, 20.0f, 20.0f);
  // A new pyramid is assigned first because the current patches are still the initial ones;
  // filling them in place would overwrite both templates.
  source.currentPatches = KLTPatchPyramid();
  source.currentPatches.setFromImagePyramid(brightImages, 4, 4, 0, 20.0f, 20.0f);

  KLTCorrespondency target;
  target.initPatches(otherImages, 4, 4, 0, 20.0f, 20.0f);
  // The sharing is what this test depends on, so it is asserted before the copy.
  ASSERT_EQ(target.currentPatches.getPatch(0), target.initialPatches.getPatch(0));
  EXPECT_EQ(target.initialPatches.getPatch(2)->getPixels()[0], 90.0f);
  target.copyTrackingState(source);
  EXPECT_NE(target.currentPatches.getPatch(0), target.initialPatches.getPatch(0));
  // Had both templates been written into the shared patches, the second would have replaced the
  // first and both would read the same value.
  for (int level = 0; level < 3; ++level) {
    EXPECT_EQ(target.currentPatches.getPatch(level)->getPixels()[0], 200.0f) << level;
    EXPECT_EQ(target.initialPatches.getPatch(level)->getPixels()[0], 30.0f) << level;
  }
}

TEST(KLTVisibility, ModelUpdatesOnlyWithAUsableCamera) {
  KLTModel model;
  KLTCorrespondency& c = model.newCorrespondency();
  // Copying the tracking state leaves the ID alone, so the feature can still be found by it
  // afterwards.
  const uint32_t id = c.getID();
  c.copyTrackingState(featureSeenAt(300.0, 200.0));
  c.kltState = KLTCorrespondency::OUT_OF_VIEW;
  const auto image = Testing::uniformGrey(640, 480, 0);
  // A default-constructed transform doesn't count as a valid pose, so the features keep their
  // state. With the identity pose the same feature comes into view and turns LOST.
  model.updateVisibility(*image, EuclideanTransform(), intrinsics(), true);  // pose not valid
  EXPECT_EQ(model.findById(id)->kltState, KLTCorrespondency::OUT_OF_VIEW);
  model.updateVisibility(*image, EuclideanTransform::identity(), intrinsics(), true);
  EXPECT_EQ(model.findById(id)->kltState, KLTCorrespondency::LOST);
  EXPECT_EQ(model.getLiveCorrespondences().size(), 1u);
}
