/*
 * Runs DOTTracker::track from an image to posed candidates on a synthetic scene. Scene cuts three
 * views out of a drawn image, learns templates from them and clusters the container, so a correct
 * match must lead back to the place of the cut-out. The result is indexed by scale level and then
 * by class, and getBestCandidate picks one candidate from the whole. Further tests compare
 * threaded with single-threaded runs and rolled with upright images, and cover refused inputs and
 * the debug drawing, which needs an earlier track call for its cached images.
 */
#include <gtest/gtest.h>

#include <bit>
#include <opencv2/core.hpp>
#include <stdexcept>

#include "Base/KRVException.h"
#include "DOTTestData.h"
#include "DOTTracker/KRVDOTHelper.h"
#include "DOTTracker/KRVDOTTracker.h"
#include "TestSupport/KRVTestExceptionText.h"

namespace KRV {
namespace {

using Vector3 = OXM::Math::VectorF<double, 3>;

// A scene of shapes with templates learned from 163 × 163 views cut out of it
// around known centres, each view with its own camera pose.
struct Scene {
  Scene() : image(DOTTest::makeShapesImage(640, 480, 17)) {
    const IntrinsicData viewIntrinsics(Resolution(163, 163), 1.0, 1.0, 0.5, 0.5, 0.0);
    int classNr = 0;
    for (const auto& [x, y] : {std::pair{200, 150}, std::pair{420, 300}, std::pair{330, 220}}) {
      // 163 is 2 * 81 + 1, so pixel (81, 81) of the view is exactly (x, y) of the scene.
      const ImageGREY view = DOTTest::crop(image, x - 81, y - 81, 163, 163);
      const GradientImages g = DOTTest::gradientsOf(view, 14);
      // The translation carries the centre's x at a hundredth, 200 becoming 2.0, so a test can
      // tell from a template alone where it was cut out.
      const EuclideanTransform pose(Vector3(0.01 * x, 0.0, 1.0), OXM::Math::QuaternionT<double>(), true);
      auto t = std::make_shared<DOTemplate>(22, 22, 7, 8);
      // A view for which this returns false is left out of container and centres together, so the
      // two stay in step; the class number advances either way, giving 0, 1, 0. The last argument
      // is the 14 passed to gradientsOf, divided by 255.
      if (t->computeTemplate(g.magnitude, g.direction, Point(81, 81, 0, 1), classNr % 2, Camera(viewIntrinsics, pose),
                             true, 14.0f / 255.0f)) {
        container.addTemplate(t, true);
        centres.emplace_back(x, y);
      }
      ++classNr;
    }
    container.cluster(4);
  }
  ImageGREY image;
  // The normalised focal lengths differ only because width and height do: 1.14 * 640 and 1.52 *
  // 480 are both 729.6 pixels.
  IntrinsicData intrinsics{Resolution(640, 480), 1.14, 1.52, 0.5, 0.5, 0.0};
  DOTTemplateContainer container;
  std::vector<std::pair<int, int>> centres;
};

TEST(DOTTracker, PoolSizesThresholdsAndTurnedIntrinsics) {
  // The expected sizes are half the hardware threads, at least 1 and at most 4: 4 gives 2, while 9
  // and 64 give 4. The standard library reports 0 when the number is unknown, and that must still
  // give one thread.
  for (const auto& [hw, threads] : {std::pair{0u, 1}, std::pair{1u, 1}, std::pair{2u, 1}, std::pair{3u, 1},
                                    std::pair{4u, 2}, std::pair{9u, 4}, std::pair{64u, 4}})
    EXPECT_EQ(DOTTracker::poolSizeFor(hw), threads) << hw;
  // The product is cut, not rounded: 121 * 0.8 = 96.8 gives 96 and 121 * 0.76 = 91.96 gives 91. A
  // negative factor ends at 0 instead of wrapping around as unsigned.
  EXPECT_EQ(DOTTracker::absoluteThreshold(121, 0.8f), 96u);
  EXPECT_EQ(DOTTracker::absoluteThreshold(121, 0.76f), 91u);
  EXPECT_EQ(DOTTracker::absoluteThreshold(121, 0.7f), 84u);
  EXPECT_EQ(DOTTracker::absoluteThreshold(121, -1.0f), 0u);

  const IntrinsicData in(Resolution(640, 480), 1.1, 1.4, 0.45, 0.55, 0.0);
  struct Case {
    int rotation;
    uint32_t width;
    double fx, fy, cx, cy;
  };
  // A quarter turn swaps width with height and fx with fy. Turn 1 moves the principal point to
  // (cy, 1 - cx) = (0.55, 0.55), turn 2 to (1 - cx, 1 - cy) = (0.55, 0.45) and turn 3 to (1 - cy,
  // cx) = (0.45, 0.45), so a mistaken direction shows in the numbers.
  for (const Case& c : {Case{0, 640, 1.1, 1.4, 0.45, 0.55}, Case{1, 480, 1.4, 1.1, 0.55, 0.55},
                        Case{2, 640, 1.1, 1.4, 0.55, 0.45}, Case{3, 480, 1.4, 1.1, 0.45, 0.45}}) {
    SCOPED_TRACE(c.rotation);
    const IntrinsicData turned = DOTTracker::rotateIntrinsics(in, c.rotation);
    EXPECT_EQ(turned.getWidth(), c.width);
    EXPECT_DOUBLE_EQ(turned.getFxNorm(), c.fx);
    EXPECT_DOUBLE_EQ(turned.getFyNorm(), c.fy);
    EXPECT_NEAR(turned.getCxNorm(), c.cx, 1e-15);
    EXPECT_NEAR(turned.getCyNorm(), c.cy, 1e-15);
  }
}

TEST(DOTTracker, FindsLearnedViewsAtTheirPlaceSortedPerClass) {
  Scene scene;
  ASSERT_EQ(scene.centres.size(), 3u);
  DOTTracker tracker;
  DOTTracker::DOTTrackerParameters p;
  p.scaleLevels = 2;
  const auto hypotheses = tracker.track(scene.image, scene.intrinsics, scene.container, p);
  ASSERT_TRUE(hypotheses);
  ASSERT_EQ(hypotheses->size(), 2u);
  ASSERT_EQ((*hypotheses)[0].size(), 2u);  // classes 0 and 1
  std::vector<int> classIds;
  // The ids name the inner lists of the result: list k holds the candidates of class classIds[k].
  scene.container.getClassIDs(classIds);
  for (std::size_t k = 0; k < 2; ++k) {
    const DotCandidateList& list = (*hypotheses)[0][k];
    const DotCandidate* previous = nullptr;
    for (const DotCandidate& c : list) {
      EXPECT_EQ(c.templateEntry->dotTemplate->getClassNr(), classIds[k]);
      EXPECT_TRUE(c.pose.isValid());
      // 96 is the value absoluteThreshold(121, 0.8f) gives above, and 0.8 is the default
      // threshold.
      EXPECT_GE(c.score, 96);
      // Neighbours may tie, but none may belong before its predecessor.
      if (previous) {
        EXPECT_FALSE(DotCandidate::before(c, *previous));
      }
      previous = &c;
    }
  }
  // Every learned view is found within a cell of where it was cut out.
  for (const auto& entry : scene.container.getTemplateList()) {
    float bx, by;
    entry->dotTemplate->getBoundingBoxCenter(bx, by);
    // Undoes the factor 0.01 from Scene, so 2.0 gives 200. A window that starts at 123 has its
    // centre at 123 + 77 = 200. Only x is compared, and only on level 0, where image and level
    // pixels agree.
    const double learnedX = entry->dotTemplate->getCamera().getExtrinsicData().getTranslation()[0] * 100.0;
    bool found = false;
    for (const DotCandidateList& list : (*hypotheses)[0])
      for (const DotCandidate& c : list)
        if (c.templateEntry == entry.get() && std::abs(c.x + 77 - learnedX) <= 7) found = true;
    EXPECT_TRUE(found) << learnedX;
  }
  // The best candidate's pose turns the learned pose towards its window.
  const DotCandidate best = DOTHelper::getBestCandidate(*hypotheses);
  ASSERT_NE(best.templateEntry, nullptr);
  EXPECT_GE(best.score, 110);

  // Single-threaded matching gives the same result.
  p.singleThreaded = true;
  const auto single = tracker.track(scene.image, scene.intrinsics, scene.container, p);
  for (std::size_t s = 0; s < 2; ++s)
    for (std::size_t k = 0; k < 2; ++k) {
      // Equal sizes are asserted first, as the iterator a walks the other list without an end
      // check of its own.
      ASSERT_EQ((*single)[s][k].size(), (*hypotheses)[s][k].size());
      auto a = (*single)[s][k].begin();
      for (const DotCandidate& c : (*hypotheses)[s][k]) {
        EXPECT_EQ(a->x, c.x);
        EXPECT_EQ(a->y, c.y);
        EXPECT_EQ(a->score, c.score);
        ++a;
      }
    }
}

TEST(DOTTracker, QuarterTurnsFindTheUprightMatchAndTurnThePoseBack) {
  Scene scene;
  DOTTracker upright;
  DOTTracker::DOTTrackerParameters p;
  p.scaleLevels = 1;
  // The candidate is copied out of the temporary result, which is gone after this statement. Its
  // templateEntry points into the scene's container, which outlives the loop below.
  const DotCandidate reference = DOTHelper::getBestCandidate(*upright.track(scene.image, scene.intrinsics, scene.container, p));
  ASSERT_NE(reference.templateEntry, nullptr);
  struct Case {
    int rotation;
    int rollCode;  // how the camera image was rolled
    Vector3 axisX;  // first row of the undo turn applied to a pose's x axis
  };
  // The tracker turns the image back counter-clockwise, so one quarter turn undoes a clockwise
  // roll and three undo a counter-clockwise one.
  for (const auto& [rotation, rollCode] : {std::pair{1, int(cv::ROTATE_90_CLOCKWISE)}, std::pair{2, int(cv::ROTATE_180)},
                                           std::pair{3, int(cv::ROTATE_90_COUNTERCLOCKWISE)}}) {
    SCOPED_TRACE(rotation);
    ImageGREY rolled;
    const bool sideways = rotation != 2;
    rolled.allocate(sideways ? 480 : 640, sideways ? 640 : 480);
    const cv::Mat in(480, 640, CV_8UC1, scene.image.getData());
    // Both matrices wrap existing image memory. The output must already have the turned size and
    // type, or cv::rotate would allocate new memory and leave rolled unfilled.
    cv::Mat out(static_cast<int>(rolled.getHeight()), static_cast<int>(rolled.getWidth()), CV_8UC1, rolled.getData());
    cv::rotate(in, out, rollCode);
    // Turning by 4 - rotation and then by rotation makes a full circle, so the tracker's own turn
    // brings back the scene's intrinsics.
    const IntrinsicData rolledIntrinsics = DOTTracker::rotateIntrinsics(scene.intrinsics, 4 - rotation);
    DOTTracker tracker;
    p.rotation = rotation;
    const auto hypotheses = tracker.track(rolled, rolledIntrinsics, scene.container, p);
    const DotCandidate best = DOTHelper::getBestCandidate(*hypotheses);
    // Positions are reported in the upright image, so they equal the reference although the input
    // was rolled.
    EXPECT_EQ(best.x, reference.x);
    EXPECT_EQ(best.y, reference.y);
    EXPECT_EQ(best.score, reference.score);
    // The pose is the upright one turned by the roll about the optical axis.
    const double half = 0.7071067811865476;
    // The real part comes first: (half, 0, 0, half) turns by 90 degrees about z, (0, 0, 0, 1) by
    // 180 and the one with the minus sign by -90.
    const OXM::Math::QuaternionT<double> turn = rotation == 1   ? OXM::Math::QuaternionT<double>(half, 0, 0, half)
                                                : rotation == 2 ? OXM::Math::QuaternionT<double>(0, 0, 0, 1)
                                                                : OXM::Math::QuaternionT<double>(half, 0, 0, -half);
    // Multiplied from the left, the turn acts after the reference pose, in camera coordinates, and
    // so turns the translation too.
    const EuclideanTransform expected = EuclideanTransform(Vector3(0, 0, 0), turn, true) * reference.pose;
    // If the two rotations agree, this product is the identity, the only rotation whose trace is
    // 3.
    const auto d = expected.getRotationMatrix() * best.pose.getRotationMatrix().transpose();
    EXPECT_NEAR(d(0, 0) + d(1, 1) + d(2, 2), 3.0, 1e-6);
    EXPECT_NEAR((expected.getTranslation() - best.pose.getTranslation()).norm(), 0.0, 1e-6);
  }
}

TEST(DOTTracker, BadInputs) {
  Scene scene;
  DOTTracker::DOTTrackerParameters p;
  p.scaleLevels = 1;
  {
    DOTTracker tracker;
    p.rotation = 4;
    EXPECT_EQ(Testing::messageOf([&] { tracker.track(scene.image, scene.intrinsics, scene.container, p); }),
              "DOTTracker: rotation must be 0 to 3 quarter turns");
    p.rotation = -1;
    EXPECT_THROW(tracker.track(scene.image, scene.intrinsics, scene.container, p), InternalError);
    // The blocks below share p and need a valid rotation again.
    p.rotation = 0;
  }
  {
    DOTTracker tracker;
    // A grey call succeeds first, so the colour image meets a tracker that already holds cached
    // images. The next block gives its float image to a fresh tracker, and both must be refused
    // alike.
    tracker.track(scene.image, scene.intrinsics, scene.container, p);
    ImageRGB colour;
    colour.allocate(640, 480);
    EXPECT_EQ(Testing::messageOf([&] { tracker.track(colour, scene.intrinsics, scene.container, p); }),
              "spinImage: unsupported image type.");
  }
  {
    DOTTracker tracker;
    ImageFLOAT floats;
    floats.allocate(640, 480);
    EXPECT_EQ(Testing::messageOf([&] { tracker.track(floats, scene.intrinsics, scene.container, p); }),
              "spinImage: unsupported image type.");
  }
  {
    DOTTracker tracker;
    ImageGREY empty;
    EXPECT_EQ(Testing::messageOf([&] { tracker.track(empty, scene.intrinsics, scene.container, p); }),
              "DOTHelper::preprocessInputImage: Invalid size for input image.");
    // 160 × 160 is refused although 22 cells of 7 pixels span only 154, so the limit lies above
    // the bare template size.
    const ImageGREY small = DOTTest::crop(scene.image, 0, 0, 160, 160);
    EXPECT_EQ(Testing::messageOf([&] { tracker.track(small, scene.intrinsics, scene.container, p); }),
              "DOTHelper::calculateDescriptorsImages: input image is smaller as template!");
  }
  {
    DOTTracker tracker;
    // Zero levels is an accepted request: the result exists but holds no level.
    p.scaleLevels = 0;
    EXPECT_EQ(tracker.track(scene.image, scene.intrinsics, scene.container, p)->size(), 0u);
    // An empty container: levels without class lists.
    p.scaleLevels = 2;
    const DOTTemplateContainer empty;
    const auto none = tracker.track(scene.image, scene.intrinsics, empty, p);
    ASSERT_EQ(none->size(), 2u);
    EXPECT_EQ((*none)[0].size(), 0u);
  }
}

TEST(DOTTracker, DebugOutputDrawsTheMatchesOfATrackCall) {
  Scene scene;
  DOTTracker tracker;
  DOTTracker::DOTTrackerParameters p;
  p.scaleLevels = 2;
  auto image = std::make_shared<ImageGREY>(scene.image);
  // The cached images of track do not exist yet.
  EXPECT_EQ(Testing::messageOf([&] { tracker.createDebugOutput({image}, {nullptr}, scene.container, p); }),
            "spinImage: unsupported image type.");

  const auto hypotheses = tracker.track(*image, scene.intrinsics, scene.container, p);
  const auto outputs = tracker.createDebugOutput({image}, {hypotheses}, scene.container, p);
  ASSERT_EQ(outputs.size(), 1u);
  const DOTTracker::DebugOutput& out = outputs[0];
  ASSERT_TRUE(out.image && out.geometry);
  EXPECT_EQ(out.image->getWidth(), 640u);
  EXPECT_EQ(out.descriptorOverlays.size(), 2u);
  for (const auto& overlay : out.descriptorOverlays) EXPECT_GT(overlay->size(), 0);
  // The best template is drawn in green: grid, white frame and its cells.
  const DotCandidate best = DOTHelper::getBestCandidate(*hypotheses);
  ASSERT_NE(best.templateEntry, nullptr);
  const DOTemplate& bestTemplate = *best.templateEntry->dotTemplate;
  int bits = 0;
  // Only the 22 * 22 cells are counted, not any bytes behind them. The drawing holds 8 fixed parts
  // and one per set bit, so a cell with two orientations adds two.
  for (uint32_t i = 0; i < 22u * 22u; ++i) bits += std::popcount(bestTemplate.getTemplateData()[i]);
  EXPECT_EQ(out.geometry->size(), 8 + bits);
  EXPECT_EQ(out.geometry->getData()[0]->getG(), 255.0f);
  // The scene is grey, with equal channels, so pure green or pure blue pixels can come only from
  // the drawing.
  int green = 0, blue = 0;
  for (std::size_t i = 0; i < 640u * 480u; ++i) {
    const PixelRGB& px = out.image->getPixels()[i];
    green += px.r == 0 && px.g == 255 && px.b == 0;
    blue += px.r == 0 && px.g == 0 && px.b == 255;
  }
  EXPECT_GT(green, 100);
  // The other matches stay blue where the best one does not cover them.
  std::size_t candidates = 0;
  for (const auto& level : *hypotheses)
    for (const auto& list : level) candidates += list.size();
  // With a single match there is only the best one, and nothing is left to draw in blue.
  if (candidates > 1) {
    EXPECT_GT(blue, 0);
  }

  // Sizes that do not pair up are refused, null hypotheses draw only the image.
  EXPECT_THROW(tracker.createDebugOutput({image, image}, {hypotheses}, scene.container, p), std::invalid_argument);
  const auto bare = tracker.createDebugOutput({image}, {nullptr}, scene.container, p);
  EXPECT_EQ(bare[0].geometry->size(), 0);
  // With nothing drawn over it, the first pixel still has the grey value of the input.
  EXPECT_EQ(bare[0].image->getPixels()[0].r, scene.image.getPixels()[0].value);
}

}  // namespace
}  // namespace KRV
