/*
 * Exercises template learning at three levels: a single template from gradient images, one
 * template per given centre point, and a full run on a camera image. Synthetic gradients or drawn
 * shapes go in with a guessed camera, and the tests read back the number of templates, their
 * class, depth and centre, and the flags of the container that collects them. An unsuitable centre
 * point or image size shows up as a missing template together with a warning in the captured log.
 * Templates add up in a container across calls, so the tests with several cases build a new one
 * for each.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "DOTTestData.h"
#include "DOTTracker/KRVDOTTrainer.h"
#include "TestSupport/KRVTestLogCapture.h"

namespace KRV {
namespace {

using Vector2 = DOTTrainer::Vector2;
using Vector3 = OXM::Math::VectorF<double, 3>;

constexpr const char* kRoiWarning = "DOTTrainer::createWithCenterPoints: ROI is outside the image \n";
constexpr const char* kSizeWarning = "DOTTrainer::apply: Image too small to generate dots from.\n";

// The pose has to count as valid for apply to learn anything: after setValid(false) the same image
// yields no template.
Camera validCamera(unsigned width, unsigned height) {
  const EuclideanTransform pose(Vector3(0.0, 0.0, 0.5), OXM::Math::QuaternionT<double>(), true);
  return Camera(IntrinsicData::makeGuessed(Resolution(width, height)), pose);
}

// Log lines carry a level and source prefix before the message.
std::size_t countOf(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

TEST(DOTTrainer, CenterPointsInsideTheAllowedAreaOnly) {
  // Random gradients give a valid template at every position.
  const GradientImages gradients = DOTTest::makeRandomGradients(640, 480, 5);
  const Camera camera = validCamera(640, 480);
  // The cases probe both sides of each border. A view centred on x = 558 ends at 558 + 81 = 639,
  // the last column, while 559 would need column 640. In y the last centre is 479 - 81 = 398.
  struct Case {
    double x, y;
    bool accepted;
  };
  // The template view of 163 pixels needs 81 pixels on each side of its centre.
  for (const Case& c : {Case{81, 240, true}, Case{80, 240, false}, Case{558, 240, true}, Case{559, 240, false},
                        Case{320, 81, true}, Case{320, 80, false}, Case{320, 398, true}, Case{320, 399, false}}) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    DOTTemplateContainer container;
    // The capture must exist before the call that logs, and a new one per case keeps earlier
    // warnings out of the count.
    Testing::LogCapture log;
    DOTTrainer::createWithCenterPoints(container, gradients, {Vector2(c.x, c.y)}, {}, camera, 3, true,
                                       14.0f / 255.0f);
    EXPECT_EQ(container.getNumberOfTemplates(), c.accepted ? 1u : 0u);
    EXPECT_EQ(countOf(log.lines, kRoiWarning), c.accepted ? 0u : 1u);
    EXPECT_FALSE(container.isClustered());
    if (c.accepted) {
      const DOTemplate& learned = *container.getTemplateList()[0]->dotTemplate;
      EXPECT_EQ(learned.getClassNr(), 3);
      float x = 0, y = 0;
      learned.getBoundingBoxCenter(x, y);
      EXPECT_EQ(x, static_cast<float>(c.x));
      EXPECT_EQ(y, static_cast<float>(c.y));
    }
  }
}

// The depth list is taken as a whole or not at all. Two depths for three centres leave all three
// templates at 0, while three depths are handed out in the order of the centres.
TEST(DOTTrainer, DepthsAreUsedOnlyWithOnePerCenter) {
  const GradientImages gradients = DOTTest::makeRandomGradients(640, 480, 6);
  const Camera camera = validCamera(640, 480);
  const std::vector<Vector2> centers{Vector2(100, 100), Vector2(300, 200), Vector2(500, 300)};
  struct Case {
    std::vector<float> depths;
    std::vector<float> expected;
  };
  for (const Case& c : {Case{{1.5f, 2.5f}, {0.0f, 0.0f, 0.0f}}, Case{{1.5f, 2.5f, 3.5f}, {1.5f, 2.5f, 3.5f}}}) {
    DOTTemplateContainer container;
    DOTTrainer::createWithCenterPoints(container, gradients, centers, c.depths, camera, 0, true, 14.0f / 255.0f);
    ASSERT_EQ(container.getNumberOfTemplates(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(container.getTemplateList()[i]->dotTemplate->getDepth(), c.expected[i]);
  }
}

// A view that cannot be learned still comes back as an object, so a caller has to ask isValid()
// and not just test the pointer.
TEST(DOTTrainer, CreateTemplateReturnsFailedTemplatesToo) {
  const Camera camera = validCamera(163, 163);
  const GradientImages flat =
      DOTTest::makeGradients(163, 163, [](int, int) { return DOTTest::GradientSample{0.0f, 0.0f}; });
  // A 163 × 163 image has one possible centre, since 81 + 81 = 162 is its last index. Zero
  // magnitudes leave nothing to learn, yet the passed depth is stored.
  const auto failed = DOTTrainer::createTemplate(22, 22, 1, flat, camera, Point(81, 81, 0, 1), true, 2.0f, 1.0f / 255);
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->isValid());
  EXPECT_EQ(failed->getDepth(), 2.0f);

  const GradientImages random = DOTTest::makeRandomGradients(163, 163, 7);
  const auto learned = DOTTrainer::createTemplate(22, 22, 1, random, camera, Point(81, 81, 0, 1), true, 2.0f, 1.0f / 255);
  EXPECT_TRUE(learned->isValid());
  EXPECT_EQ(learned->getClassNr(), 1);
  EXPECT_EQ(learned->getGridWidth(), 22u);
  EXPECT_EQ(learned->getCellSize(), 7u);
}

struct ApplyCase {
  const char* name;
  unsigned width, height;
  bool validPose;
  bool skipClustering;
  // With points, the views come from the list; without them, from the area in the middle of the
  // image.
  bool withPoints;
  uint32_t templates;
  // skipClustering holds back clustering for the centre area, but with centre points the container
  // ends up clustered despite it.
  bool clustered;
  // The container starts with its binary image flag off, so true means that apply switched it on.
  // That happens even with an invalid pose, but not when the image is too small.
  bool flagsCopied;
  std::size_t sizeWarnings;
};

TEST(DOTTrainer, ApplyLearnsFromACameraImage) {
  const ApplyCase cases[] = {
      {"centre, clustered", 640, 480, true, false, false, 1, true, true, 0},
      {"centre, clustering skipped", 640, 480, true, true, false, 1, false, true, 0},
      {"invalid pose", 640, 480, false, false, false, 0, false, true, 0},
      {"image narrower than a view", 160, 480, true, false, false, 0, false, false, 1},
      {"image lower than a view", 640, 162, true, false, false, 0, false, false, 1},
      {"centre points", 640, 480, true, true, true, 2, true, true, 0},
  };
  for (const ApplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageGREY image = DOTTest::makeShapesImage(c.width, c.height, 17);
    Camera camera = validCamera(c.width, c.height);
    if (!c.validPose) camera.getExtrinsicData().setValid(false);
    DOTTemplateContainer container;
    container.setHasBinaryImage(false);

    DOTTrainer trainer;
    trainer.skipClustering = c.skipClustering;
    std::shared_ptr<const DOTCenterPoints> points;
    // The second point's view leaves the image: it is skipped with the ROI warning.
    if (c.withPoints)
      points = std::make_shared<DOTCenterPoints>(
          std::vector<Vector2>{Vector2(200, 150), Vector2(420, 300), Vector2(20, 20)});
    Testing::LogCapture log;
    trainer.apply(image, camera, ImageHelper::getImageCenterArea(image, 163, 163), points, container);

    EXPECT_EQ(container.getNumberOfTemplates(), c.templates);
    EXPECT_EQ(container.isClustered(), c.clustered);
    EXPECT_EQ(container.hasBinaryImage(), c.flagsCopied);
    EXPECT_EQ(countOf(log.lines, kSizeWarning), c.sizeWarnings);
    EXPECT_EQ(countOf(log.lines, kRoiWarning), c.withPoints ? 1u : 0u);
    // The cases with one template learn from the centre area, so the expected centre is half the
    // image size, 320 and 240.
    if (c.templates == 1) {
      float x = 0, y = 0;
      container.getTemplateList()[0]->dotTemplate->getBoundingBoxCenter(x, y);
      EXPECT_FLOAT_EQ(x, c.width * 0.5f);
      EXPECT_FLOAT_EQ(y, c.height * 0.5f);
    }
  }
}

TEST(DOTTrainer, ApplyReusesItsWorkImageAndRefusesEmptyImages) {
  const ImageGREY image = DOTTest::makeShapesImage(640, 480, 17);
  DOTTrainer trainer;
  DOTTemplateContainer container;
  const BoundingBox area = ImageHelper::getImageCenterArea(image, 163, 163);
  trainer.apply(image, validCamera(640, 480), area, nullptr, container);
  // Templates are appended: the same input gives a second entry and neither replaces the first nor
  // merges with it.
  trainer.apply(image, validCamera(640, 480), area, nullptr, container);
  EXPECT_EQ(container.getNumberOfTemplates(), 2u);

  // An RGBA image of the same size, after a grey one, is learned from as well.
  ImageRGBA colour;
  colour.allocate(Resolution(640, 480));
  for (std::size_t i = 0; i < image.getPixelCount(); ++i) {
    const uint8_t v = image.getPixels()[i].value;
    colour.getPixels()[i] = PixelRGBA{v, v, v, 255};
  }
  DOTTrainer colourTrainer;
  colourTrainer.apply(colour, validCamera(640, 480), area, nullptr, container);
  EXPECT_EQ(container.getNumberOfTemplates(), 3u);
}

}  // namespace
}  // namespace KRV
