// Preparing the tracking frames of a step from its camera references: the
// shared tracking images, the half and small copies, the pyramid and the
// depth camera's point image.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Base/KRVException.h"
#include "ImageProcessing/KRVImageHelper.h"
#include "ModelTracker/KRVTrackingFrame.h"
#include "TestSupport/KRVTestExceptionText.h"

namespace KRV {
namespace {

// An allocated image whose bytes count up in steps of 7, wrapping at 256: byte 36 is 252 and byte
// 37 is 3. Neighbouring bytes differ, so a resize that picks the wrong source pixel shows up in a
// byte comparison.
template <typename I>
std::shared_ptr<I> gradientImage(unsigned width, unsigned height) {
  auto image = std::make_shared<I>();
  image->allocate(width, height);
  auto* bytes = static_cast<uint8_t*>(image->getData());
  // The bound counts bytes, not pixels, so all channels of a colour image are filled.
  for (std::size_t i = 0; i < image->getPixelCount() * sizeof(typename I::PixelType); ++i) bytes[i] = uint8_t(i * 7);
  return image;
}

// A camera reference with colour and grey images of the given size and no depth image. The tests
// that need depth fill depthImage themselves, at the 4 x 3 resolution set in depthIntrinsic.
CameraFrameReference reference(unsigned width, unsigned height) {
  CameraFrameReference ref;
  ref.colorImage = gradientImage<ImageRGB>(width, height);
  ref.greyImage = gradientImage<ImageGREY>(width, height);
  ref.displayImage = std::make_shared<ImageRGBA>();
  ref.intrinsic = IntrinsicData(Resolution(width, height), 1.1, 1.4, 0.5, 0.5, 0.0);
  // This pose and the depth camera's offset below have different translations, so that a mix-up of
  // the two cannot go unnoticed.
  ref.cameraPose = EuclideanTransform(OXM::Math::Vector3d(1.0, 2.0, 3.0), {1.0, 0.0, 0.0, 0.0}, true);
  ref.depthIntrinsic = IntrinsicData(Resolution(4, 3), 1.0, 1.0, 0.5, 0.5, 0.0);
  ref.depthImageFromDevice = EuclideanTransform(OXM::Math::Vector3d(0.0, 0.0, 9.0), {1.0, 0.0, 0.0, 0.0}, true);
  return ref;
}

std::pair<uint64_t, uint64_t> size(const std::shared_ptr<Image>& image) {
  return {image->getWidth(), image->getHeight()};
}

// Copies the pixel bytes out for comparison by value: one byte per pixel for grey, three for RGB.
std::vector<uint8_t> bytesOf(const Image& image) {
  if (const auto* grey = dynamic_cast<const ImageGREY*>(&image)) {
    const auto* data = static_cast<const uint8_t*>(grey->getData());
    return {data, data + grey->getPixelCount()};
  }
  // The cast to a reference throws std::bad_cast for any other image type, so an unexpected type
  // fails the test instead of being misread.
  const auto& rgb = dynamic_cast<const ImageRGB&>(image);
  const auto* data = static_cast<const uint8_t*>(rgb.getData());
  return {data, data + 3 * rgb.getPixelCount()};
}

// The half image halves both sides and rounds down. The small image limits the longer side to 320
// and leaves smaller images at their size.
TEST(TrackingFrameTest, ImageSizesFollowTheCameraResolution) {
  struct Case {
    unsigned width, height;
    std::pair<uint64_t, uint64_t> half, small;
  };
  // For example 1280 x 720 halves to 640 x 360, while its small image is 320 x 180. At 300 x 200
  // the small image keeps the full size and is larger than the half image.
  const Case cases[] = {{640, 480, {320, 240}, {320, 240}},
                        {1280, 720, {640, 360}, {320, 180}},
                        {300, 200, {150, 100}, {300, 200}},
                        // Half and small sizes agree, but the small one is a resize.
                        {641, 481, {320, 240}, {320, 240}}};
  for (const Case& c : cases) {
    for (const bool useColor : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " colour " << useColor);
      const std::vector<TrackingFrame> frames = prepareTrackingFrames({reference(c.width, c.height)}, useColor);
      ASSERT_EQ(frames.size(), 1u);
      EXPECT_EQ(size(frames[0].view.initImage), c.half);
      EXPECT_EQ(size(frames[0].smallImage), c.small);
      // The small image is the nearest-neighbour resize of the tracking
      // image, also where it is made from the half image's pixels.
      const std::shared_ptr<Image> expected =
          useColor ? std::shared_ptr<Image>(std::make_shared<ImageRGB>()) : std::make_shared<ImageGREY>();
      // The reference result is computed from the full tracking image, so a shortcut through the
      // half image has to give the very same bytes.
      ImageHelper::resizeToMaxSize(*frames[0].view.image, *expected, 320);
      EXPECT_EQ(bytesOf(*frames[0].smallImage), bytesOf(*expected));
      const ImagePyramid& pyramid = *frames[0].pyramid;
      // Without this check a pyramid with no levels would pass, since the loop below would not
      // run.
      ASSERT_GE(pyramid.getNumberOfLevels(), 1);
      for (int level = 0; level < pyramid.getNumberOfLevels(); ++level)
        EXPECT_EQ(size(pyramid.getLevel(level)), std::make_pair(c.small.first >> level, c.small.second >> level));
    }
  }
  // The returned vector is gone at the end of this statement. Copying the shared pointer keeps the
  // pyramid alive for the reference taken next.
  const std::shared_ptr<ImagePyramid> vgaPyramid = prepareTrackingFrames({reference(640, 480)}, false)[0].pyramid;
  const ImagePyramid& vga = *vgaPyramid;
  // Five levels from the small image: 320 x 240, 160 x 120, 80 x 60, 40 x 30 and 20 x 15.
  ASSERT_EQ(vga.getNumberOfLevels(), 5);
  EXPECT_EQ(size(vga.getLevel(4)), std::make_pair(uint64_t(20), uint64_t(15)));
}

// Comparing shared pointers compares addresses, so these checks demand the same image object and
// not just equal pixels. The camera values are compared by value.
TEST(TrackingFrameTest, ViewSharesTheTrackingImageAndCopiesTheCameraValues) {
  const std::vector<CameraFrameReference> refs = {reference(64, 48), reference(32, 24)};
  for (const bool useColor : {false, true}) {
    SCOPED_TRACE(useColor);
    const std::vector<TrackingFrame> frames = prepareTrackingFrames(refs, useColor);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].view.image->getWidth(), 32u) << "same order as the references";
    const TrackingFrame& frame = frames[0];
    const CameraFrameReference& ref = refs[0];
    // Validation uses the grey image in both modes, also when tracking runs on colour.
    EXPECT_EQ(frame.view.validationImage, ref.greyImage);
    EXPECT_EQ(frame.view.intrinsics, ref.intrinsic);
    EXPECT_EQ(frame.view.extrinsic, ref.cameraPose);
    EXPECT_EQ(frame.depthIntrinsic, ref.depthIntrinsic);
    EXPECT_EQ(frame.depthImageFromDevice, ref.depthImageFromDevice);
    if (useColor) {
      EXPECT_EQ(frame.view.image, ref.colorImage);
      EXPECT_NE(dynamic_cast<ImageRGB*>(frame.view.initImage.get()), nullptr);
      EXPECT_NE(dynamic_cast<ImageRGB*>(frame.smallImage.get()), nullptr);
      // The pyramid is grey, so in colour mode its level 0 has to be an image of its own.
      EXPECT_NE(static_cast<Image*>(frame.pyramid->getLevel(0).get()), frame.smallImage.get());
      // Level 0 is the grey conversion of the small colour image.
      const PixelRGB& rgb = static_cast<const ImageRGB&>(*frame.smallImage).getPixels()[5];
      // Green counts twice. Pixel 5 of the gradient has the bytes 105, 112 and 119, which gives
      // (105 + 224 + 119) >> 2 = 112.
      EXPECT_EQ(frame.pyramid->getLevel(0)->getPixels()[5].value, (rgb.r + 2 * rgb.g + rgb.b) >> 2);
    } else {
      EXPECT_EQ(frame.view.image, ref.greyImage);
      EXPECT_NE(dynamic_cast<ImageGREY*>(frame.view.initImage.get()), nullptr);
      // In grey mode level 0 and the small image are one object, so a write to either would change
      // both.
      EXPECT_EQ(static_cast<Image*>(frame.pyramid->getLevel(0).get()), frame.smallImage.get());
    }
  }
  // No cameras is valid input and gives no frames, not an exception.
  EXPECT_TRUE(prepareTrackingFrames({}, false).empty());
}

TEST(TrackingFrameTest, ImagesTooSmallToPrepareAreRefused) {
  // The grey image exists but was not allocated, so its size is 0.
  CameraFrameReference empty = reference(4, 4);
  empty.greyImage = std::make_shared<ImageGREY>();
  // The first camera is fine; one camera that cannot be prepared makes the whole call throw.
  EXPECT_EQ(Testing::messageOf([&] { prepareTrackingFrames({reference(8, 8), empty}, false); }),
            "downsampleHalfResolution: Input image has size 0");
  // This image gets past the halving step and is refused by the pyramid, as the different message
  // shows.
  EXPECT_EQ(Testing::messageOf([&] { prepareTrackingFrames({reference(3, 1)}, false); }),
            "Cannot create pyramid without pyramid levels.");
  CameraFrameReference moved = reference(4, 4);
  // Moving a shared pointer leaves the source null, so `moved` now has no images at all, which is
  // a different case from an empty image.
  const CameraFrameReference target = std::move(moved);
  EXPECT_THROW(prepareTrackingFrames({moved}, true), InternalError);
}

TEST(TrackingFrameTest, PointImageHoldsEveryDepthPixelsPointInTheDepthCameraFrame) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  CameraFrameReference ref = reference(8, 8);
  ImageZBuffer& depth = ref.depthImage;
  depth.setFormat(LINEAR_DEPTH);
  depth.allocate(4, 3);
  // Pixels 1, 3, 5 and 6 hold zero, NaN, infinity and a negative value, which are the kinds of
  // depth that carry no measurement.
  const float values[12] = {500.f, 0.f, 510.f, nan, 520.f, inf, -3.f, 530.f, 540.f, 550.f, 560.f, 570.f};
  for (int i = 0; i < 12; ++i) depth.getPixels()[i].value = values[i];
  depth.setTimeStamp(12.25);
  // The depth image's own camera differs: the depth intrinsics decide.
  depth.setCamera(Camera(), 1.0f, 1000.0f);

  const TrackingFrame frame = prepareTrackingFrames({ref}, false)[0];
  const Image3Dd& points = *frame.pointImage;
  ASSERT_EQ(points.getWidth(), 4u);
  ASSERT_EQ(points.getHeight(), 3u);
  EXPECT_EQ(points.getTimeStamp(), 12.25);
  for (unsigned i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const Pixel3Dd& p = points.getPixels()[i];
    // NaN and infinity fail the isfinite test, zero and negative depths the comparison. Such
    // pixels keep their place in the point image as (0, 0, 0), so its indices still match the
    // depth image.
    if (!(std::isfinite(values[i]) && values[i] > 0.f)) {
      EXPECT_EQ((std::vector<double>{p.x, p.y, p.z}), (std::vector<double>{0.0, 0.0, 0.0}));
      continue;
    }
    // Linear depth is the z coordinate itself, not the length of the viewing ray, and it passes
    // through unchanged.
    EXPECT_EQ(p.z, double(values[i]));
    // The point projects back onto its pixel through the depth intrinsics.
    const auto pixel = ref.depthIntrinsic.projectCameraPoint2Pixel(OXM::Math::Vector3d(p.x, p.y, p.z), true);
    // Pixel coordinates are whole numbers here, without a half-pixel offset: i = 7 has to come
    // back as (3, 1) in the 4-pixel-wide image.
    EXPECT_NEAR(pixel.x(), double(i % 4), 1e-4);
    EXPECT_NEAR(pixel.y(), double(i / 4), 1e-4);
  }

  // Depth-buffer values go through the image's depth rule: 0 is the near plane.
  depth.setFormat(ZBUFFER_VALUES);
  // The camera now supplies the near and far planes, 100 and 1000, that turn a buffer value into a
  // distance. `depth` refers to the image inside `ref`, so the next call sees the change.
  depth.setCamera(Camera(), 100.0f, 1000.0f);
  depth.getPixels()[0].value = 0.f;
  EXPECT_NEAR(prepareTrackingFrames({ref}, false)[0].pointImage->getPixels()[0].z, 100.0, 1e-3);
}

// A depth camera delivers metres; a tracker whose model is in millimetres
// (metric 1) passes 1000, and both the points and the depth camera's offset
// arrive in millimetres. The rotation and the validity stay as they came.
TEST(TrackingFrameTest, DepthInMetresIsScaledIntoModelUnits) {
  CameraFrameReference ref = reference(8, 8);
  ref.depthImage.setFormat(LINEAR_DEPTH);
  ref.depthImage.allocate(4, 3);
  for (int i = 0; i < 12; ++i) ref.depthImage.getPixels()[i].value = 0.5f;
  // One pixel without depth, to show that scaling does not turn an empty pixel into a point.
  ref.depthImage.getPixels()[1].value = 0.f;
  ref.depthImageFromDevice =
      EuclideanTransform(OXM::Math::Vector3d(-0.032, 0.0, 0.001), {0.9986295, 0.0, 0.0523360, 0.0}, true);

  // Without the third argument nothing is scaled, which the last check of this test confirms for
  // the offset.
  const TrackingFrame metres = prepareTrackingFrames({ref}, false)[0];
  const TrackingFrame millimetres = prepareTrackingFrames({ref}, false, 1000.0)[0];
  for (unsigned i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const Pixel3Dd& m = metres.pointImage->getPixels()[i];
    const Pixel3Dd& mm = millimetres.pointImage->getPixels()[i];
    // The unprojection runs in single precision.
    EXPECT_NEAR(mm.x, 1000.0 * m.x, 1e-4);
    EXPECT_NEAR(mm.y, 1000.0 * m.y, 1e-4);
    // 0.5 m times 1000 is 500; pixel 1 stays at 0.
    EXPECT_NEAR(mm.z, i == 1 ? 0.0 : 500.0, 1e-9) << "an empty pixel stays empty";
  }
  // Only the translation takes the factor: -0.032 becomes -32 and 0.001 becomes 1.
  const OXM::Math::Vector3d t = millimetres.depthImageFromDevice.getTranslation();
  EXPECT_NEAR(t[0], -32.0, 1e-12);
  EXPECT_NEAR(t[2], 1.0, 1e-12);
  EXPECT_EQ(millimetres.depthImageFromDevice.getRotation(), ref.depthImageFromDevice.getRotation());
  EXPECT_TRUE(millimetres.depthImageFromDevice.isValid());
  EXPECT_EQ(metres.depthImageFromDevice, ref.depthImageFromDevice);
}

// The point image is an empty object and not a null pointer, so code that reads it can test its
// resolution without a null check. The time stamp is carried over even though there are no pixels.
TEST(TrackingFrameTest, WithoutDepthImageThePointImageStaysEmpty) {
  CameraFrameReference ref = reference(8, 8);
  ref.depthImage.setTimeStamp(4.0);
  const TrackingFrame frame = prepareTrackingFrames({ref}, false)[0];
  ASSERT_NE(frame.pointImage, nullptr);
  EXPECT_TRUE(frame.pointImage->getResolution().isEmpty());
  EXPECT_EQ(frame.pointImage->getTimeStamp(), 4.0);
}

}  // namespace
}  // namespace KRV
