// The model-tracker pipeline's prediction step without images: the object
// anchored in the SLAM world with and without the scale estimate, the pose
// delay line it fills and settles, the refusal of scale estimation over
// several cameras, the scale-estimation reset; and the tracking step's
// refusal of an empty frame list.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "ModelTracker/KRVModelTrackerPipeline.h"

namespace KRV {
namespace {

EuclideanTransform rigid(double rx, double tx, double ty, double tz) {
  const double c = std::cos(rx / 2.0), s = std::sin(rx / 2.0);
  return EuclideanTransform(OXM::Math::Vector3d(tx, ty, tz), OXM::Math::QuaternionT<double>(c, s, 0.0, 0.0), true);
}

bool near(const SimilarityTransform& a, const SimilarityTransform& b) {
  const OXM::Math::Vector3d d = a.getTranslation() - b.getTranslation();
  const auto& qa = a.getRotation();
  const auto& qb = b.getRotation();
  const double dot = std::fabs(qa.w * qb.w + qa.x * qb.x + qa.y * qb.y + qa.z * qb.z);
  return std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]) < 1e-9 && dot > 1.0 - 1e-12 &&
         std::fabs(a.getScale() - b.getScale()) < 1e-12;
}

class ModelTrackerPredictionStep : public testing::Test {
 protected:
  ModelTrackerPredictionStep() {
    config.synchronous = true;
    config.slam.extendibleTracking = true;
    config.slam.simulateExternalSLAM = true;
  }

  std::unique_ptr<ModelTrackerPipeline> makePipeline() {
    InitIssueList issues;
    return std::make_unique<ModelTrackerPipeline>(config, std::make_shared<ModelCache>(), issues);
  }

  void update(ModelTrackerPipeline& pipeline, const SimilarityTransform& pose, const EuclideanTransform& slam,
              std::size_t cameras = 1) {
    std::optional<ModelTrackerPipeline::CorrespondenceSets> none;
    pipeline.updatePredictors(config, pose, slam, std::vector<TrackingFrame>(cameras), none);
  }

  ModelTrackerConfig config;
  const SimilarityTransform pose{rigid(0.3, 10.0, -5.0, 400.0), 1.5};
  const EuclideanTransform slam = rigid(-0.2, 1.0, 2.0, 3.0);
};

TEST_F(ModelTrackerPredictionStep, AnchorsTheObjectInTheSlamWorldAndFillsTheDelayLine) {
  std::unique_ptr<ModelTrackerPipeline> pipeline = makePipeline();
  update(*pipeline, pose, slam);
  const SimilarityTransform inWorld = slam.inverse() * pose;
  EXPECT_TRUE(pipeline->getWorldScaleTransform().isValid());
  EXPECT_TRUE(near(pipeline->getWorldScaleTransform(), inWorld));
  EXPECT_DOUBLE_EQ(pipeline->getWorldScaleTransform().getScale(), 1.5);

  // The line of delay 10 hands out a pose once 21 were pushed (the first 10
  // after a start are skipped).
  for (int i = 1; i < 20; ++i) update(*pipeline, pose, slam);
  EXPECT_FALSE(pipeline->getPoseDelay().oldest().has_value());
  update(*pipeline, pose, slam);
  ASSERT_TRUE(pipeline->getPoseDelay().oldest().has_value());
  EXPECT_TRUE(near(*pipeline->getPoseDelay().oldest(), inWorld));

  // A frame without pose settles the full line on its oldest pose and keeps
  // the world anchor.
  SimilarityTransform lost = pose;
  lost.setValid(false);
  update(*pipeline, lost, slam);
  ASSERT_TRUE(pipeline->getPoseDelay().oldest().has_value());
  EXPECT_TRUE(near(*pipeline->getPoseDelay().oldest(), inWorld));
  EXPECT_TRUE(pipeline->getWorldScaleTransform().isValid());

  pipeline->resetScaleEstimation();
  EXPECT_FALSE(pipeline->getWorldScaleTransform().isValid());
}

TEST_F(ModelTrackerPredictionStep, LeavesTheWorldAnchorAloneWithoutSlamPoseOrExtendibleTracking) {
  EuclideanTransform noSlam = slam;
  noSlam.setValid(false);
  std::unique_ptr<ModelTrackerPipeline> pipeline = makePipeline();
  for (int i = 0; i < 21; ++i) update(*pipeline, pose, noSlam);
  EXPECT_FALSE(pipeline->getWorldScaleTransform().isValid());
  EXPECT_FALSE(pipeline->getPoseDelay().oldest().has_value());

  config.slam.extendibleTracking = false;
  for (int i = 0; i < 21; ++i) update(*pipeline, pose, slam);
  EXPECT_FALSE(pipeline->getWorldScaleTransform().isValid());
  EXPECT_FALSE(pipeline->getPoseDelay().oldest().has_value());
}

TEST_F(ModelTrackerPredictionStep, ScaleEstimationTakesNewViewsOfOneCameraOnly) {
  config.slam.estimateWorldScale = true;
  ASSERT_TRUE(SLAMConfiguration::isWorldScaleEstimationEnabled(config.slam));
  std::unique_ptr<ModelTrackerPipeline> pipeline = makePipeline();

  try {
    update(*pipeline, pose, slam, 2);
    FAIL() << "two cameras with scale estimation were accepted";
  } catch (const InternalError& e) {
    EXPECT_NE(std::string(e.what()).find("MultiView tracking with scaling estimation is not supported."),
              std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(pipeline->getWorldScaleTransform().isValid());

  // One view gives scale 1; the same view again adds nothing and leaves
  // the anchor as it was.
  const SimilarityTransform unscaled(pose.getEuclideanTransform(), 1.0);
  update(*pipeline, unscaled, slam);
  ASSERT_TRUE(pipeline->getWorldScaleTransform().isValid());
  const SimilarityTransform first = pipeline->getWorldScaleTransform();
  EXPECT_NEAR(first.getScale(), 1.0, 1e-9);
  update(*pipeline, SimilarityTransform(rigid(0.3, 10.5, -5.0, 400.0), 1.0), slam);
  EXPECT_TRUE(near(pipeline->getWorldScaleTransform(), first));
}

TEST_F(ModelTrackerPredictionStep, TrackingStepRefusesAnEmptyFrameList) {
  std::unique_ptr<ModelTrackerPipeline> pipeline = makePipeline();
  EXPECT_THROW(pipeline->trackFrame(config, {}, EuclideanTransform::identity()), InternalError);
  EXPECT_EQ(pipeline->getStateHistory().size(), 0u);
}

}  // namespace
}  // namespace KRV
