#include <gtest/gtest.h>

#include <climits>
#include <random>

#include <opencv2/imgproc.hpp>

#include "RenderedGridBoard.h"
#include "aruco/chromaticmask.h"

using aruco::ChromaticMask;
using aruco::EMCellClassifier;

namespace {

TEST(EMCellClassifier, SmoothedHistogramAndCounts) {
  struct Case {
    std::vector<unsigned char> samples;
    int first;
    std::vector<double> weights;  // histogram times the weight sum, from `first`
  };
  const Case cases[] = {
      {{0}, 0, {3, 2, 1, 0}},
      {{255}, 252, {0, 1, 2, 3}},
      {{1}, 0, {2, 3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.samples[0]));
    EMCellClassifier classifier(200);
    classifier.samples = c.samples;
    classifier.computeHistogram();
    double sum = 0;
    for (double w : c.weights) sum += w;
    for (size_t i = 0; i < c.weights.size(); ++i)
      EXPECT_DOUBLE_EQ(classifier.histogram[c.first + i] * sum, c.weights[i]) << c.first + i;
  }

  EMCellClassifier classifier(200);
  classifier.samples.assign(37, 100);
  classifier.computeHistogram();
  const std::vector<int> counts = classifier.sampleCounts();
  EXPECT_EQ(std::vector<int>(counts.begin() + 98, counts.begin() + 103), (std::vector<int>{22, 44, 66, 44, 22}));
  int total = 0;
  for (int c : counts) total += c;
  EXPECT_EQ(total, 198);
}

TEST(EMCellClassifier, TrainingAndTheUntrainedModel) {
  EMCellClassifier classifier(200);
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(classifier.probability[v], 0.5);
    EXPECT_TRUE(classifier.inside[v]);
  }
  // Untrained, the threshold decides against the 0.5 probabilities.
  classifier.setProbabilityThreshold(0.6);
  EXPECT_FALSE(classifier.inside[17]);
  classifier.setProbabilityThreshold(1e-3);
  EXPECT_TRUE(classifier.inside[17]);

  // Fewer than 10 counts: no training, the model stays.
  EMCellClassifier small(10);
  small.addSample(0);
  EXPECT_FALSE(small.train());
  EXPECT_FALSE(small.isTrained());
  EXPECT_EQ(small.probability[0], 0.5);
  EXPECT_FALSE(EMCellClassifier(200).train());  // no samples at all

  // Two modes: both accepted, the values between them not.
  std::mt19937 rng(3);
  std::normal_distribution<double> dark(30, 4), bright(220, 4);
  for (int i = 0; i < 300; ++i) {
    classifier.addSample(cv::saturate_cast<uchar>(dark(rng)));
    classifier.addSample(cv::saturate_cast<uchar>(bright(rng)));
  }
  ASSERT_TRUE(classifier.train());
  EXPECT_TRUE(classifier.inside[30]);
  EXPECT_TRUE(classifier.inside[220]);
  EXPECT_FALSE(classifier.inside[125]);
  EXPECT_GT(classifier.probability[220], classifier.probability[200]);
  // Trained, a new threshold leaves the decisions alone.
  classifier.setProbabilityThreshold(0.9);
  EXPECT_TRUE(classifier.inside[30]);
}

TEST(ChromaticMask, GridListsAndRefusedParameters) {
  const ArucoTest::RenderedGridBoard printed;
  ChromaticMask mask;
  mask.setParams(3, 2, 1e-3, ArucoTest::camera(), printed.config, 0.04f);
  ASSERT_EQ(mask.classifiers.size(), 6u);
  EXPECT_EQ(mask.cellNeighbours[5], (std::vector<int>{1, 2, 4, 5}));
  EXPECT_EQ(mask.cellNeighbours[0], (std::vector<int>{0}));
  EXPECT_EQ(mask.cellNeighbours[2], (std::vector<int>{1, 2}));
  EXPECT_EQ(mask.cellCentres[5], cv::Point2f(2.5f, 1.5f));
  EXPECT_EQ(mask.cellSize, 100.0f);
  EXPECT_EQ(mask.pixelSamples.size(), 320u * 240u);
  EXPECT_EQ(mask.pixelSamples.back(), cv::Point2f(638, 478));
  EXPECT_EQ(mask.mask.size(), cv::Size(640, 480));
  EXPECT_EQ(cv::countNonZero(mask.cellMap), 0);
  EXPECT_EQ(mask.boardDetector.markerDetector.thresholdParam1, 35);
  EXPECT_EQ(mask.classifiers[3].probabilityThreshold, 1e-3);
  // The outline: the configured extremes scaled to metres (0.04 m per 70 px).
  const float k = 0.04f / 70;
  const cv::Point3f& first = printed.config.front()[0];
  const cv::Point3f& last = printed.config.back()[2];
  EXPECT_NEAR(mask.objectCorners[0].x, first.x * k, 1e-7);
  EXPECT_NEAR(mask.objectCorners[2].y, last.y * k, 1e-7);
  EXPECT_NEAR(mask.objectCorners[1].x, first.x * k, 1e-7);
  EXPECT_NEAR(mask.objectCorners[1].y, last.y * k, 1e-7);

  ChromaticMask one;
  one.setParams(1, 1, 1e-3, ArucoTest::camera(), printed.config, 0.04f);
  EXPECT_EQ(one.cellNeighbours[0], (std::vector<int>{0}));

  struct Refused {
    const char* message;
    unsigned int mc, nc;
    aruco::BoardConfiguration config;
    float size;
  };
  aruco::BoardConfiguration oneCorner;
  oneCorner.mInfoType = aruco::BoardConfiguration::INFO_METERS;
  oneCorner.push_back(aruco::MarkerInfo(1));
  oneCorner[0].push_back({0, 0, 0});
  const Refused refused[] = {
      {"Invalid markersize in ChromaticMask::setParams\n", 2, 2, printed.config, -1},
      {"Invalid BoardConfiguration size in ChromaticMask::setParams\n", 2, 2, aruco::BoardConfiguration(), 0.04f},
      {"Invalid BoardConfiguration size in ChromaticMask::setParams\n", 2, 2, oneCorner, -1},
      {"Invalid grid size in ChromaticMask::setParams\n", 16, 16, printed.config, 0.04f},
      {"Invalid grid size in ChromaticMask::setParams\n", 65536, 65536, printed.config, 0.04f},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.message);
    testing::internal::CaptureStderr();
    mask.setParams(r.mc, r.nc, 0.5, ArucoTest::camera(), r.config, r.size);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.message);
    EXPECT_EQ(mask.classifiers.size(), 6u);
    EXPECT_EQ(mask.cellsX, 3u);
    EXPECT_EQ(mask.probabilityThreshold, 1e-3);
  }
  // 255 cells fit the byte cell numbers.
  mask.setParams(15, 17, 1e-3, ArucoTest::camera(), printed.config, 0.04f);
  EXPECT_EQ(mask.classifiers.size(), 255u);
  // Every cell has a model of its own.
  EXPECT_NE(mask.classifiers[0].em.get(), mask.classifiers[254].em.get());
}

TEST(ChromaticMask, ClipRectToImage) {
  EXPECT_EQ(ChromaticMask::clipRectToImage({-5, -3, 20, 10}, {10, 8}), cv::Rect(0, 0, 10, 8));
  EXPECT_EQ(ChromaticMask::clipRectToImage({5, 2, 20, 3}, {10, 8}), cv::Rect(5, 2, 5, 3));
  EXPECT_EQ(ChromaticMask::clipRectToImage({1, 1, 2, 2}, {10, 8}), cv::Rect(1, 1, 2, 2));
  // Right of or below the image, or without area, the rectangle is empty at
  // the origin, also from a corner at the end of the int range (a board
  // projected far away), where the loop over it stepped past that range.
  const cv::Rect outside[] = {{12, 2, 5, 3}, {2, 9, 3, 3}, {10, 0, 1, 1}, {INT_MAX, 3, 1, 1}, {3, INT_MAX, 2, 2},
                              {4, 4, 0, 3}, {4, 4, 3, -2}};
  for (const cv::Rect& rect : outside)
    EXPECT_EQ(ChromaticMask::clipRectToImage(rect, {10, 8}), cv::Rect()) << rect;
  EXPECT_EQ(ChromaticMask::clipRectToImage({-5, -5, INT_MAX, INT_MAX}, {10, 8}), cv::Rect(0, 0, 10, 8));
}

// Runs a mask operation with its timing lines kept off the test output.
template <typename Call>
std::string quietly(Call&& call) {
  testing::internal::CaptureStdout();
  call();
  return testing::internal::GetCapturedStdout();
}

// Share of the pixels selected by `where` that `mask` marks.
double markedShare(const cv::Mat& mask, const cv::Mat& where) {
  const int total = cv::countNonZero(where);
  cv::Mat both;
  cv::bitwise_and(mask != 0, where, both);
  return total ? static_cast<double>(cv::countNonZero(both)) / total : 0;
}

// A mask trained on a rendered board marks the board's paper and marker
// pixels and leaves out what covers the board later and what lies outside.
TEST(ChromaticMask, TrainedMaskOnARenderedBoard) {
  const ArucoTest::RenderedGridBoard printed;
  std::mt19937 rng(11);
  const ArucoTest::Pose pose = ArucoTest::randomPose(rng, 0.4, 25);
  ASSERT_TRUE(printed.visible(pose));
  const cv::Mat trainingImage = printed.render(pose, rng);
  cv::Mat image = printed.render(pose, rng);  // new noise

  aruco::Board board;
  board.rvec = pose.rvec();
  board.tvec = pose.tvec();
  ChromaticMask mask;
  mask.setParams(6, 4, 1e-3, ArucoTest::camera(), printed.config, static_cast<float>(printed.markerSize));
  const std::string timing = quietly([&] { mask.train(trainingImage, board); });
  EXPECT_EQ(timing.rfind("Time cc detection=", 0), 0u) << timing;
  EXPECT_NE(timing.find(" milliseconds\n"), std::string::npos) << timing;
  EXPECT_TRUE(mask.trained);
  ASSERT_GT(cv::countNonZero(mask.cellMap), 10000);
  // Cell numbers run from 1 to 24 over the outline.
  double lowest, highest;
  cv::minMaxLoc(mask.cellMap, &lowest, &highest, nullptr, nullptr, mask.cellMap != 0);
  EXPECT_EQ(lowest, 1);
  EXPECT_EQ(highest, 24);

  // Where the printed paper is white, well inside the outline, and where
  // a grey card covers the board.
  cv::Mat texture = printed.texture.texture;
  cv::Mat warped;
  cv::warpPerspective(texture, warped, cv::Mat(printed.homography(pose)), image.size(), cv::INTER_NEAREST,
                      cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::Mat inside;
  cv::erode(mask.cellMap != 0, inside, cv::Mat(), cv::Point(-1, -1), 3);
  cv::Mat paper;
  cv::erode(warped == 255, paper, cv::Mat(), cv::Point(-1, -1), 2);
  cv::bitwise_and(paper, inside, paper);
  cv::Mat outside;
  cv::dilate(mask.cellMap != 0, outside, cv::Mat(), cv::Point(-1, -1), 3);
  outside = outside == 0;
  const cv::Rect card(cv::boundingRect(mask.cellMap != 0).tl() + cv::Point(30, 30), cv::Size(60, 50));
  image(card).setTo(128);
  cv::Mat covered = cv::Mat::zeros(image.size(), CV_8UC1);
  covered(card).setTo(255);
  cv::erode(covered, covered, cv::Mat(), cv::Point(-1, -1), 2);

  quietly([&] { mask.classify(image, board); });
  EXPECT_GT(markedShare(mask.mask, paper), 0.97);
  EXPECT_LT(markedShare(mask.mask, covered), 0.02);
  EXPECT_EQ(markedShare(mask.mask, outside), 0);

  // The interpolated grid puts the cell centres on the outline's grid
  // points, so its cells reach half a cell beyond the outline: only the
  // board and the card are compared.
  quietly([&] { mask.classifyInterpolated(image, board); });
  EXPECT_GT(markedShare(mask.mask, paper), 0.9);
  EXPECT_LT(markedShare(mask.mask, covered), 0.02);
  EXPECT_EQ(cv::countNonZero(mask.sampleMask & (mask.mask == 0)), 0);

  // Retraining from what the mask accepted keeps the card out.
  quietly([&] {
    mask.classify(image, board);
    mask.updateClassifiers(image);
    mask.classify(image, board);
  });
  EXPECT_GT(markedShare(mask.mask, paper), 0.97);
  EXPECT_LT(markedShare(mask.mask, covered), 0.02);

  // Images of another size or type are refused, not read past.
  quietly([&] { EXPECT_THROW(mask.classify(cv::Mat::zeros(10, 10, CV_8UC1), board), cv::Exception); });
  EXPECT_THROW(mask.updateClassifiers(cv::Mat::zeros(480, 640, CV_8UC3)), cv::Exception);
}

}  // namespace
