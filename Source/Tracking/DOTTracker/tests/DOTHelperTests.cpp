/*
 * Checks how DOTHelper turns gradient images into a pyramid of descriptor images, refuses unusable
 * input sizes and picks the best candidates of several frames. The pyramid tests use all-zero
 * gradients, because only sizes, scales and borders are compared. The candidate tests store a
 * score in the x translation of its pose, so a returned pose shows which candidate it came from.
 */
#include <gtest/gtest.h>

#include "Base/KRVException.h"
#include "DOTTestData.h"
#include "DOTTracker/KRVDOTHelper.h"
#include "TestSupport/KRVTestExceptionText.h"

namespace KRV {
namespace {

GradientImages zeroGradients(unsigned width, unsigned height) {
  return DOTTest::makeGradients(width, height, [](int, int) { return DOTTest::GradientSample{0.0f, 0.0f}; });
}

TEST(DOTHelper, ScalePyramid) {
  const DOTTemplateContainer container;
  const GradientImages g = zeroGradients(640, 480);
  struct Case {
    unsigned method;
    int levels;
    std::vector<int> regions;
    std::vector<float> factors;
  };
  // The smallest factor is 154 / 640 = 0.240625, template width over image width in pixels. Method
  // 0 spaces the factors evenly, in steps of (1 − 0.240625) / 3 = 0.253125. Method 1 spaces the
  // cell sizes evenly from 7 to 7 / 0.240625 = 29.0909. Cell sizes are cut, not rounded (21.7273
  // gives 21), while the scale keeps the uncut value.
  const Case cases[] = {
      {0, 4, {7, 9, 14, 29}, {1.0f, 0.746875f, 0.49375f, 0.240625f}},
      {1, 4, {7, 14, 21, 29}, {1.0f, 7.0f / 14.3636f, 7.0f / 21.7273f, 7.0f / 29.0909f}},
      {0, 1, {7}, {1.0f}},
      {1, 1, {7}, {1.0f}},
      {0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method * 10 + c.levels);
    const auto pyramid = DOTHelper::calculateDescriptorsImages(g, container, 14, c.levels, c.method, 0.0f);
    ASSERT_EQ(pyramid.size(), c.regions.size());
    for (std::size_t i = 0; i < pyramid.size(); ++i) {
      EXPECT_EQ(pyramid[i]->getCellSize(), c.regions[i]);
      EXPECT_NEAR(pyramid[i]->getScale(), c.factors[i], 1e-4);
      EXPECT_EQ(pyramid[i]->getBorderX(), 11);
    }
  }
  // Level 0 of 640 × 480: (640 − 2) / 7 = 91 by (480 − 2) / 7 = 68 cells plus the borders.
  const auto level0 = DOTHelper::calculateDescriptorsImages(g, container, 14, 1, 0, 0.0f);
  // With 11 border cells on both sides: 91 + 22 = 113 and 68 + 22 = 90.
  EXPECT_EQ(level0[0]->getWidth(), 113);
  EXPECT_EQ(level0[0]->getHeight(), 90);
  // maxScaleRatio 2: the smallest factor is 0.5.
  const auto ratio = DOTHelper::calculateDescriptorsImages(g, container, 14, 3, 0, 2.0f);
  // A ratio of 0 derives the smallest factor from the image size; here 1 / 2 replaces it, and the
  // factors are 1, 0.75 and 0.5.
  EXPECT_NEAR(ratio[2]->getScale(), 0.5f, 1e-6);
  // A negative ratio reaches factors at or below 0: the level is refused, not divided by zero.
  EXPECT_THROW(DOTHelper::calculateDescriptorsImages(g, container, 14, 3, 0, -1.0f), std::invalid_argument);
}

TEST(DOTHelper, BadInputs) {
  const DOTTemplateContainer container;
  ImageGREY empty, smoothed;
  GradientImages gradients;
  EXPECT_EQ(Testing::messageOf([&] { DOTHelper::preprocessInputImage(empty, 14, gradients, smoothed); }),
            "DOTHelper::preprocessInputImage: Invalid size for input image.");
  // Not larger than the template image in both directions.
  for (const auto& [w, h] : {std::pair{163u, 163u}, std::pair{100u, 120u}}) {
    // 163 × 163 is exactly the render size of the template, so an equal size is refused too.
    const GradientImages g = zeroGradients(w, h);
    try {
      DOTHelper::calculateDescriptorsImages(g, container, 14, 4, 0, 0.0f);
      ADD_FAILURE() << "no error";
    } catch (const InternalError& e) {
      EXPECT_NE(std::string(e.what()).find("DOTHelper::calculateDescriptorsImages: input image is smaller as template!"),
                std::string::npos);
    }
  }
  // Larger in one direction only is accepted.
  EXPECT_EQ(DOTHelper::calculateDescriptorsImages(zeroGradients(164, 100), container, 14, 2, 0, 0.0f).size(), 2u);
}

TEST(DOTHelper, BestCandidatesAndPoses) {
  // The nesting is scale level, then class, then the scores of one list.
  auto make = [](std::vector<std::vector<std::vector<int>>> scores) {
    auto h = std::make_shared<DOTHypothesesContainer>();
    for (const auto& level : scores) {
      DotCandidateContainer perClass;
      for (const auto& list : level) {
        DotCandidateList l;
        for (int s : list) {
          DotCandidate c;
          c.score = s;
          c.pose = EuclideanTransform(OXM::Math::VectorF<double, 3>(s, 0, 0), OXM::Math::QuaternionT<double>(), true);
          l.add(c);
        }
        perClass.push_back(l);
      }
      h->push_back(perClass);
    }
    return h;
  };
  const auto none = make({{{}, {}}, {{}}});
  const DotCandidate best0 = DOTHelper::getBestCandidate(*none);
  // Without candidates the result is a default one, so a score of 0 means that nothing was found.
  EXPECT_EQ(best0.score, 0);
  EXPECT_FLOAT_EQ(best0.scale, 1.0f);
  const auto first = make({{{5, 3}, {7}}, {{7, 1}}});
  EXPECT_EQ(DOTHelper::getBestCandidate(*first).score, 7);
  const auto second = make({{{2}}, {{9}}});
  const std::vector<std::shared_ptr<DOTHypothesesContainer>> all{first, second};
  const std::vector<ScoredPose> collected = DOTHelper::collectCandidates(all);
  // Five candidates of the first frame come before the two of the second, so indices 5 and 6
  // belong to frame 1.
  ASSERT_EQ(collected.size(), 7u);
  EXPECT_EQ(collected[5].frameIndex, 1);
  EXPECT_EQ(collected[6].score, 9);

  const EuclideanTransform shift(OXM::Math::VectorF<double, 3>(0, 0, 1), OXM::Math::QuaternionT<double>(), true);
  const EuclideanTransform identity = EuclideanTransform::identity();
  const std::vector<const EuclideanTransform*> models{&identity, &shift};
  // The models are indexed by frame, not by class: score 9 has class 0 but frame 1, and its pose
  // is combined with the inverse of shift, hence z = −1 below.
  const std::vector<EuclideanTransform> top = DOTHelper::getBestPoses(all, models, 3);
  ASSERT_EQ(top.size(), 3u);
  std::vector<double> xs;
  for (const EuclideanTransform& p : top) xs.push_back(p.getTranslation()[0]);
  // Sorted first, so the test does not depend on the order in which getBestPoses returns the
  // poses.
  std::sort(xs.begin(), xs.end());
  EXPECT_EQ(xs, (std::vector<double>{7, 7, 9}));
  EXPECT_EQ(DOTHelper::getBestPoses(all, models, 100).size(), 7u);
  const EuclideanTransform best = DOTHelper::getBestPose(all, models);
  EXPECT_DOUBLE_EQ(best.getTranslation()[0], 9);
  EXPECT_DOUBLE_EQ(best.getTranslation()[2], -1);
  EXPECT_FALSE(DOTHelper::getBestPose({none}, models).isValid());
}

}  // namespace
}  // namespace KRV
