// Learning templates from tracked frames of the textured box and finding the
// box again in a new render near one of the learned views.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ModelTracker/KRVDOTReinitializer.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"

namespace KRV {
namespace {

namespace Box = Testing::TexturedBox;

/// Degrees between the rotations of two poses.
double angleBetween(const EuclideanTransform& a, const EuclideanTransform& b) {
  const auto& p = a.getRotation();
  const auto& q = b.getRotation();
  const double dot = std::abs(p.w * q.w + p.x * q.x + p.y * q.y + p.z * q.z);
  return 2.0 * std::acos(std::min(1.0, dot)) * 180.0 / M_PI;
}

/// The typical view of the box turned about the camera's vertical by `turn` radians.
EuclideanTransform viewAt(double turn) { return Box::pose(0.55, -0.5 + turn, 0.15, 0.005, -0.004, 0.45); }

class GLDOTReinitializer : public Testing::ScratchFolderTest {
 protected:
  GLDOTReinitializer() : ScratchFolderTest("kw-gl-dot-reinit") {}

  void SetUp() override {
    ScratchFolderTest::SetUp();
    renderer = Box::Renderer::create(Box::writeModelFiles(dir / "box"), 2);
  }

  DOTReinitializer::Frame frameAt(const EuclideanTransform& pose) {
    ImageRGB colour;
    auto grey = std::make_shared<ImageGREY>();
    renderer->render(pose, colour, grey.get());
    return {grey, Box::intrinsics(), pose};
  }

  std::unique_ptr<Box::Renderer> renderer;
};

TEST_F(GLDOTReinitializer, LearnsTrackedFramesAndFindsTheBoxNearALearnedView) {
  if (!renderer) GTEST_SKIP() << "no OpenGL device";
  // Ten tracked frames, 0.05 rad apart.
  std::vector<DOTReinitializer::Frame> frames;
  for (int i = 0; i < 10; ++i) frames.push_back(frameAt(viewAt(-0.2 + 0.05 * i)));
  const DOTLearningSettings settings{10.0, 1.0, 1000.0f, true};

  DOTReinitializer reinit;
  reinit.learn(settings, frames, SimilarityTransform::identity(), nullptr);
  EXPECT_EQ(reinit.getNumberOfLearnedTemplates(), 10);
  // Covered poses start no task.
  reinit.learn(settings, frames, SimilarityTransform::identity(), nullptr);
  EXPECT_EQ(reinit.getNumberOfLearnedTemplates(), 10);

  // A new render 0.01 rad and a few millimetres off the sixth learned view.
  EuclideanTransform near = viewAt(0.06);
  near.setTranslation(near.getTranslation() + OXM::Math::VectorF<double, 3>(0.003, -0.002, 0.004));
  const std::vector<DOTReinitializer::Frame> query{frameAt(near)};
  DOTTracker::DOTTrackerParameters parameters;
  parameters.threshold = 0.76f;
  std::vector<ScoredPose> poses = reinit.detectPoses(query, parameters);
  ASSERT_FALSE(poses.empty());
  const auto best = std::max_element(poses.begin(), poses.end(),
                                     [](const ScoredPose& a, const ScoredPose& b) { return a.score < b.score; });
  EXPECT_LT(angleBetween(best->pose, near), 5.0) << poses.size() << " hypotheses";
  EXPECT_EQ(best->frameIndex, 0);

  // Init data of the learned views restores the same count, from a file and from bytes.
  reinit.writeDOTs("file:" + (dir / "init.binz").string());
  DOTReinitializer fromFile;
  fromFile.readDOTs("file:" + (dir / "init.binz").string());
  EXPECT_EQ(fromFile.getNumberOfLoadedTemplates(), 10);
  const std::string bytes = fromFile.writeDOTsToData();
  DOTReinitializer fromBytes;
  fromBytes.readDOTsFromData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(fromBytes.getNumberOfLoadedTemplates(), 10);
  // The loaded templates find the box as well.
  poses = fromBytes.detectPoses(query, parameters);
  ASSERT_FALSE(poses.empty());
  const auto loadedBest = std::max_element(
      poses.begin(), poses.end(), [](const ScoredPose& a, const ScoredPose& b) { return a.score < b.score; });
  EXPECT_LT(angleBetween(loadedBest->pose, near), 5.0);
}

}  // namespace
}  // namespace KRV
