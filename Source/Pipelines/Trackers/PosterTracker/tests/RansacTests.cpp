/*
 * Checks the RANSAC sampling and search with made-up correspondences first, then the planar pose
 * functions on scenes with a known pose. In the search tests the image x of each correspondence is
 * its index, which lets stub generators and error functions look up exact outcomes without any
 * geometry. The pose tests compare solve with the true pose, with its own inlier flags and finally
 * with OpenCV's RANSAC. Samples refer to correspondences by pointer, so the point storage has to
 * outlive every sample set and result that uses it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

#include <opencv2/calib3d.hpp>

#include "Base/KRVRandomSampling.h"
#include "PlanarPoseScene.h"
#include "PosterTracker/KRVRansac.h"
#include "PosterTracker/KRVRansacPosePlanar.h"

namespace KRV {
namespace {

using Ransac::CorrespondenceRef;
using Ransac::Sample;

// Correspondence i has image point (i, 0) and model point (i, i * i % 7, 0), for example (3, 2, 0)
// for i = 3. Copying a Points object would leave the copy's refs pointing into the original's
// storage.
struct Points {
  explicit Points(int n) {
    for (int i = 0; i < n; ++i) {
      storage.emplace_back(HomgPoint2d(double(i), 0.0, 1.0), HomgPoint3d(double(i), double(i * i % 7), 0.0, 1.0));
    }
    // Addresses are taken only once storage is complete, since a growing vector moves its elements
    // and would leave earlier pointers dangling.
    for (auto& c : storage) refs.push_back(&c);
  }
  std::vector<HomgPointsCorrespondency> storage;
  std::vector<CorrespondenceRef> refs;
};

// Draws 80 samples of 4 and returns them by value in entry order, because the entries reach their
// samples through pointers and the set dies with this function.
std::vector<Sample> drawSamples(const std::vector<CorrespondenceRef>& refs, int32_t seed) {
  Ransac::SampleSet set;
  set.draw(refs, 4, 80, seed);
  std::vector<Sample> samples;
  for (const auto& entry : set.entries) samples.push_back(*entry.sample);
  return samples;
}

TEST(RansacSampling, SeedsReproduceSamplesAcrossCallsAndThreads) {
  Points points(30);
  const std::vector<Sample> first = drawSamples(points.refs, 7);
  ASSERT_EQ(first.size(), 80u);
  for (const Sample& sample : first) {
    ASSERT_EQ(sample.size(), 4u);
    // Within one sample no correspondence may occur twice; the same one may well appear in several
    // samples.
    for (size_t i = 0; i < 4; ++i)
      for (size_t j = i + 1; j < 4; ++j) EXPECT_NE(sample[i], sample[j]);
  }
  // Samples compare by the addresses they hold, so both draws must use the same Points object.
  EXPECT_EQ(drawSamples(points.refs, 7), first);
  std::vector<Sample> onOtherThread;
  // A new thread has its own thread-local engine, so equal samples show that a non-negative seed
  // alone decides the draw. The join comes before the result is read.
  std::thread([&] { onOtherThread = drawSamples(points.refs, 7); }).join();
  EXPECT_EQ(onOtherThread, first);
  EXPECT_NE(drawSamples(points.refs, 8), first);

  // A negative seed copies the thread's engine without advancing it.
  const RandomEngine before = getThreadLocalRandomEngine();
  const std::vector<Sample> copied = drawSamples(points.refs, -1);
  EXPECT_EQ(drawSamples(points.refs, -1), copied);
  EXPECT_TRUE(getThreadLocalRandomEngine() == before);

  // Fewer correspondences than the sample size: empty samples.
  Points few(3);
  for (const Sample& sample : drawSamples(few.refs, 7)) EXPECT_TRUE(sample.empty());
}

// Records the samples the generator sees; candidates carry the sample's first
// point's x as translation so that the error function can tell them apart.
struct Recorder {
  // Holds addresses, not copies, so that the test can tell whether the generator received the
  // set's own samples. They are valid only while the SampleSet lives.
  std::vector<const Sample*> seen;
  Ransac::ModelGenerator generator() {
    return [this](const Sample& sample, std::vector<EuclideanTransform>& models) {
      seen.push_back(&sample);
      // With every candidate invalid no search can succeed and stop early, so the number of
      // recorded samples equals the full iteration count.
      for (auto& model : models) model.setValid(false);
    };
  }
};

TEST(RansacSearch, RankingDecidesHowManySamplesAreDrawnAndEvaluated) {
  Points points(40);
  struct Row {
    int32_t iterations, candidates;
    bool ranked;
    size_t drawn, evaluated;
  };
  // With ranking, the larger of the two counts is drawn and the best 50 are evaluated: 80
  // candidates give 80 drawn, while 30 candidates still give 50. Without ranking the candidate
  // count is ignored and exactly 50 are drawn.
  for (const Row& row : {Row{50, 80, true, 80, 50}, Row{50, 80, false, 50, 50}, Row{50, 30, true, 50, 50}}) {
    Ransac::Parameters parameters;
    parameters.iterations = row.iterations;
    parameters.candidateSamples = row.candidates;
    parameters.seed = 3;
    Recorder recorder;
    size_t ranked = 0;
    // Left empty for the unranked row, which switches ranking off.
    Ransac::RankingFunction ranking;
    if (row.ranked) {
      ranking = [&ranked](const Sample& sample) {
        ++ranked;
        // The last point's x only refines the order: a sample that starts at 12 and ends at 5
        // scores 12.05.
        return sample.front()->get2DPoint().x() + 0.01 * sample.back()->get2DPoint().x();
      };
    }
    Ransac::SampleSet set;
    const auto result = Ransac::estimate(set, points.refs, parameters, recorder.generator(),
                                         [](const EuclideanTransform*, const HomgPointsCorrespondency&) { return 9.0; },
                                         ranking);
    EXPECT_FALSE(result.found);
    EXPECT_EQ(set.samples.size(), row.drawn);
    // Ranking runs once per drawn sample. This has to be checked before the loop below, whose own
    // calls to ranking raise the counter further.
    EXPECT_EQ(ranked, row.ranked ? row.drawn : 0u);
    ASSERT_EQ(recorder.seen.size(), row.evaluated);
    for (size_t i = 0; i < recorder.seen.size(); ++i) {
      if (row.ranked && i > 0) {
        // Samples are evaluated from the highest score down; equal neighbours are allowed.
        EXPECT_GE(ranking(*recorder.seen[i - 1]), ranking(*recorder.seen[i])) << i;
      } else if (!row.ranked) {
        EXPECT_EQ(recorder.seen[i], &set.samples[i]) << "draw order";
      }
    }
  }
}

TEST(RansacSearch, ThresholdTiesAndStopRule) {
  // Ten correspondences; the error of correspondence i under model m is
  // given by a table, so inlier counts are exact.
  Points points(10);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* name;
    // Indexed by candidate first and correspondence second.
    double errors[2][10];
    bool found;
    uint64_t firstModel;
    double firstRatio;
  };
  const Row rows[] = {
      // An error equal to the threshold (2.0) or NaN is an outlier: 6 of 10 = 0.6, not above 0.6.
      {"ratio equal to the minimum does not stop",
       {{0, 0, 0, 0, 0, 0, 2.0, 2.0, nan, nan}, {0, 0, 0, 0, 0, 0, 2.0, 2.0, nan, nan}},
       false, 0, 0.6},
      {"just below the threshold counts",
       {{0, 0, 0, 0, 0, 0, 1.999999, 2.0, nan, 5}, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
       true, 0, 0.7},
      {"the better second candidate goes first",
       {{0, 0, 0, 0, 0, 0, 0, 9, 9, 9}, {0, 0, 0, 0, 0, 0, 0, 0, 9, 9}},
       true, 1, 0.8},
      {"equal ratios keep the first candidate",
       {{0, 0, 0, 0, 0, 0, 0, 9, 9, 9}, {9, 9, 9, 0, 0, 0, 0, 0, 0, 0}},
       true, 0, 0.7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Ransac::Parameters parameters;
    parameters.iterations = 3;
    parameters.seed = 1;
    // The error function receives only a pointer to a model, so the generator remembers the vector
    // it filled and the pointer's offset from its start gives the table row, 0 or 1. This works
    // because the candidates are scored in that same vector, not in copies.
    std::vector<EuclideanTransform>* modelList = nullptr;
    const auto generator = [&modelList](const Sample&, std::vector<EuclideanTransform>& models) {
      ASSERT_EQ(models.size(), 2u);
      modelList = &models;
    };
    const auto error = [&](const EuclideanTransform* model, const HomgPointsCorrespondency& c) {
      const size_t m = size_t(model - modelList->data());
      return row.errors[m][size_t(c.get2DPoint().x())];
    };
    Ransac::SampleSet set;
    const auto result = Ransac::estimate(set, points.refs, parameters, generator, error, {});
    EXPECT_EQ(result.found, row.found);
    // The ranking is filled even when nothing was found: the first row fails, yet its best ratio
    // of 0.6 can still be read.
    ASSERT_EQ(result.ranking.size(), 2u);
    EXPECT_EQ(result.ranking[0].modelIndex, row.firstModel);
    EXPECT_DOUBLE_EQ(result.ranking[0].inlierRatio, row.firstRatio);
    if (row.found) {
      const size_t m = row.firstModel;
      // The inlier and outlier lists are indexed by model index, not by rank. Together they hold
      // all ten correspondences, so one with a NaN error lands among the outliers instead of
      // vanishing.
      EXPECT_EQ(result.inliers[m].size() + result.outliers[m].size(), 10u);
      for (CorrespondenceRef c : result.inliers[m]) EXPECT_LT(row.errors[m][size_t(c->get2DPoint().x())], 2.0);
    }
  }
  // No correspondences: every ratio is NaN and nothing is found.
  Ransac::SampleSet set;
  // Passing sampleSpread keeps ranking switched on, so the empty input also goes through that
  // path.
  const auto empty = Ransac::estimate(
      set, {}, Ransac::Parameters{}, [](const Sample&, std::vector<EuclideanTransform>&) {},
      [](const EuclideanTransform*, const HomgPointsCorrespondency&) { return 0.0; }, Ransac::sampleSpread);
  EXPECT_FALSE(empty.found);
}

TEST(RansacPosePlanar, PointConventionsOfTheThreeFunctions) {
  const IntrinsicData K = Testing::vgaIntrinsics();
  EuclideanTransform pose = Testing::planePose(0.5, 0.0, 0.0);
  // A model point with w = 2 is divided; an image point with w = 0 stays.
  HomgPointsCorrespondency halved(HomgPoint2d(320.0 + 600.0 * 0.1 / 0.5, 240.0, 0.0), HomgPoint3d(0.2, 0.0, 0.0, 2.0));
  // The model point (0.2, 0, 0) with w = 2 is x = 0.1, which projects to 320 + 600 * 0.1 / 0.5 =
  // 440, exactly the stored image x.
  EXPECT_NEAR(Ransac::PosePlanar::reprojectionError(pose, halved, K), 0.0, 1e-9);
  auto [model, image] = Ransac::PosePlanar::collectPoints({&halved}, false);
  EXPECT_DOUBLE_EQ(model[0][0], 0.1);
  EXPECT_DOUBLE_EQ(image[0][2], 0.0);
  EXPECT_TRUE(Ransac::PosePlanar::collectPoints({&halved}, true).first.empty());
  // The image point is used as stored, not divided by its w.
  HomgPointsCorrespondency scaled(HomgPoint2d(640.0, 480.0, 2.0), HomgPoint3d(0.0, 0.0, 0.0, 1.0));
  // The model origin projects to (320, 240) and the image point counts as (640, 480), so the error
  // is hypot(320, 240) = 400. Dividing by w would have made it 0.
  EXPECT_NEAR(Ransac::PosePlanar::reprojectionError(pose, scaled, K), std::hypot(320.0, 240.0), 1e-9);
  // Unlike reprojectionError, collectPoints does divide the image point by a nonzero w: 640 / 2 =
  // 320.
  EXPECT_DOUBLE_EQ(Ransac::PosePlanar::collectPoints({&scaled}, false).second[0][0], 320.0);

  // The spread: a square scores its side / sqrt(2) * ..., a collinear sample 0.
  HomgPointsCorrespondency a(HomgPoint2d(), HomgPoint3d(0, 0, 0, 1)), b(HomgPoint2d(), HomgPoint3d(1, 0, 0, 1)),
      c(HomgPoint2d(), HomgPoint3d(1, 1, 0, 1)), d(HomgPoint2d(), HomgPoint3d(0, 1, 0, 1)),
      e(HomgPoint2d(), HomgPoint3d(2, 0, 0, 1));
  EXPECT_NEAR(Ransac::sampleSpread({&a, &b, &c, &d}), 1.0, 1e-12);
  // Four points on one line, one of them used twice, cannot fix a plane pose. A score of 0 puts
  // such a sample last in the ranking.
  EXPECT_NEAR(Ransac::sampleSpread({&a, &b, &e, &b}), 0.0, 1e-12);
}

TEST(RansacPosePlanar, InlierFlagsOnSuccessOnlyAndTheAlternativeBound) {
  const IntrinsicData K = Testing::vgaIntrinsics();
  const EuclideanTransform truth = Testing::planePose(0.6, 25.0, 10.0);
  auto scene = Testing::PlanarScene::make(truth, K, 200, 0.5, 0.3, 11);
  Ransac::Parameters parameters;
  parameters.seed = 5;
  const auto result = Ransac::PosePlanar::solve(scene.correspondences, K, parameters);
  ASSERT_TRUE(result.best.isValid());
  int inliers = 0;
  for (const HomgPointsCorrespondency* c : scene.correspondences) {
    const double error = Ransac::PosePlanar::reprojectionError(result.best, *c, K);
    // Success rewrites the flag of every correspondence, with the same strict 2 px bound as the
    // search.
    EXPECT_EQ(c->isInlier(), error < 2.0);
    inliers += c->isInlier();
  }
  // With 30 % of 200 matches wrong about 140 are right; the lower bound leaves room for right ones
  // that the unrefined pose puts beyond 2 px.
  EXPECT_GT(inliers, 120);

  // The alternative's own ratio decides it: valid above 0.9 x minInlierRatio,
  // invalid at exactly that value (the accepted sample stays the same, since
  // the best candidate explains far more than either bound).
  int alternativeInliers = 0;
  for (const HomgPointsCorrespondency* c : scene.correspondences) {
    alternativeInliers += Ransac::PosePlanar::reprojectionError(result.alternative, *c, K) < 2.0;
  }
  const double ratio = alternativeInliers / 200.0;
  // Dividing by 0.9 rounds, so multiplying back can miss the ratio by a last digit. The loops step
  // to neighbouring doubles until 0.9 * atBound equals the ratio exactly; a ratio of 0.45, for
  // instance, needs a bound near 0.5.
  double atBound = ratio / 0.9;
  while (0.9 * atBound > ratio) atBound = std::nextafter(atBound, 0.0);
  while (0.9 * atBound < ratio) atBound = std::nextafter(atBound, 1.0);
  ASSERT_EQ(0.9 * atBound, ratio);
  // The bound must stay below the best candidate's ratio, or the whole search would fail and the
  // alternative would be invalid for a different reason.
  ASSERT_LT(atBound, double(inliers) / 200.0);
  parameters.minInlierRatio = atBound;
  EXPECT_FALSE(Ransac::PosePlanar::solve(scene.correspondences, K, parameters).alternative.isValid());
  // One representable step lower is enough to turn the alternative valid. The seed is unchanged,
  // so the same samples are drawn.
  parameters.minInlierRatio = std::nextafter(atBound, 0.0);
  EXPECT_TRUE(Ransac::PosePlanar::solve(scene.correspondences, K, parameters).alternative.isValid());

  // A failed search leaves every flag as it was.
  for (HomgPointsCorrespondency* c : scene.correspondences) c->setInlier(true);
  // Out of reach with 30 % wrong matches. All flags were set to true beforehand, so a failed
  // search that cleared the outliers' flags would show up here.
  parameters.minInlierRatio = 0.99;
  const auto failed = Ransac::PosePlanar::solve(scene.correspondences, K, parameters);
  EXPECT_FALSE(failed.best.isValid());
  EXPECT_FALSE(failed.alternative.isValid());
  for (const HomgPointsCorrespondency* c : scene.correspondences) EXPECT_TRUE(c->isInlier());
}

// The best candidate is the plane pose of one 4-point sample, not refitted
// to its inliers: it is a start pose, coarser than OpenCV's refitted answer.
// The table prints both success rates at 0.5 degrees and 1 % of the
// distance; ours must land every search within 6 degrees and 1.5 %.
// With 40 % wrong matches no candidate can explain more than 60 %, so the
// search fails by design while OpenCV's (which has no such bound) succeeds.
TEST(RansacPosePlanar, AccuracyAgainstOpenCVsRansacIPPE) {
  const IntrinsicData K = Testing::vgaIntrinsics();
  // Has to describe the same camera as K, otherwise the two solvers would not be answering the
  // same problem.
  cv::Mat cameraMatrix = (cv::Mat_<double>(3, 3) << 600, 0, 320, 0, 600, 240, 0, 0, 1);
  const int trials = 12;
  for (double outliers : {0.0, 0.2, 0.4}) {
    SCOPED_TRACE(outliers);
    int ours = 0, theirs = 0, found = 0;
    for (int trial = 0; trial < trials; ++trial) {
      // Over the 12 trials the distance grows from 0.4 to 0.95 and the first tilt runs from -30 to
      // 25 degrees.
      const EuclideanTransform truth =
          Testing::planePose(0.4 + 0.05 * trial, -30.0 + 5.0 * trial, 15.0 * std::sin(trial), 0.01 * (trial % 3));
      auto scene = Testing::PlanarScene::make(truth, K, 200, 0.5, outliers, 100 + unsigned(trial));
      const double distance = truth.getTranslation()[2];
      // The translation limit scales with the distance: a share of 0.01 allows 0.004 at 0.4.
      const auto close = [&](const EuclideanTransform& pose, double degrees, double share) {
        return Testing::rotationErrorDeg(pose, truth) <= degrees &&
               Testing::translationError(pose, truth) <= share * distance;
      };
      Ransac::Parameters parameters;
      parameters.seed = trial;
      const auto best = Ransac::PosePlanar::solve(scene.correspondences, K, parameters).best;
      if (best.isValid()) {
        ++found;
        EXPECT_TRUE(close(best, 6.0, 0.015)) << trial << ": " << Testing::rotationErrorDeg(best, truth) << " deg";
      }
      // The tight limits only feed the printed table; neither this count nor OpenCV's has an
      // expectation attached.
      ours += best.isValid() && close(best, 0.5, 0.01);

      std::vector<cv::Point3d> object;
      std::vector<cv::Point2d> image;
      for (const HomgPointsCorrespondency* c : scene.correspondences) {
        // IPPE needs coplanar object points, so they are passed on the plane z = 0.
        object.emplace_back(c->get3DPoint().x(), c->get3DPoint().y(), 0.0);
        image.emplace_back(c->get2DPoint().x(), c->get2DPoint().y());
      }
      cv::Mat rvec, tvec;
      if (cv::solvePnPRansac(object, image, cameraMatrix, cv::noArray(), rvec, tvec, false, 50, 2.0f, 0.99,
                             cv::noArray(), cv::SOLVEPNP_IPPE)) {
        const auto q = rotationVectorToQuaternion(
            OXM::Math::VectorF<double, 3>(rvec.at<double>(0), rvec.at<double>(1), rvec.at<double>(2)));
        theirs += close(EuclideanTransform(
            OXM::Math::VectorF<double, 3>(tvec.at<double>(0), tvec.at<double>(1), tvec.at<double>(2)), q, true),
                        0.5, 0.01);
      }
    }
    std::printf("outliers %.0f %%: found %d/%d, within 0.5 deg and 1 %%: ours %d, OpenCV %d\n", outliers * 100,
                found, trials, ours, theirs);
    // The limit lies between the loop's values 0.2 and 0.4, so no exact comparison of doubles is
    // needed. At 0.4 only 120 of 200 matches are right, a ratio of 0.6, which the strict
    // comparison with the minimum rejects.
    if (outliers < 0.39) {
      EXPECT_EQ(found, trials);
    } else {
      EXPECT_EQ(found, 0);
    }
  }
}

}  // namespace
}  // namespace KRV
