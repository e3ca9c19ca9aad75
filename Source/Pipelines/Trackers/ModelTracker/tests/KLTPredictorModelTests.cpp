// The predictor's work on KLT models: re-seeding at a thinned-out set of
// inlier control points or at the image's corners on the object's visible
// surface, the resets and failures of cameras that cannot be used, and the
// prediction on a still scene with few and with enough features.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <string>

#include "ARE/AREModel.h"
#include "Base/KRVException.h"
#include "KLTPoseTestScenes.h"
#include "ModelTracker/KRVKLTPredictor.h"
#include "TestSupport/KRVTestBoxMesh.h"

using namespace KRV;
namespace Scene = KRV::Testing::KLTPose;
using Vector3 = OXM::Math::VectorF<double, 3>;

namespace {

// A textured plane 0.5 m in front of the camera, seen as 320 x 240 noise.
std::shared_ptr<const ImagePyramid> noisePyramid() {
  auto image = std::make_shared<ImageGREY>();
  image->allocate(320, 240);
  std::mt19937 random(5);
  std::uniform_int_distribution<int> value(0, 255);
  for (std::size_t i = 0; i < image->getPixelCount(); ++i) image->getPixels()[i].value = uint8_t(value(random));
  image->setTimeStamp(12.5);
  return std::make_shared<ImagePyramid>(image, 3, 5, 1);
}

const SimilarityTransform kPose(Scene::pose(0, 0, 0, 0, 0, 0.5), 1.0);

// n control points on the plane z = 0 inside the view, point i at x = i mm
// less an offset, so that a seeded feature tells which point it came from.
struct ControlPoints {
  std::deque<LineControlPointCorrespondency> storage;
  LineControlPointList list;
  explicit ControlPoints(int n) {
    for (int i = 0; i < n; ++i) {
      LineControlPointCorrespondency& p = storage.emplace_back();
      p.setControlPoint(0.001 * i - 0.125, 0.02 * (i % 5) - 0.04, 0.0);
      p.setInlier(true);
      list.push_back(&p);
    }
  }
};

std::vector<int> seededIndices(const KLTModel& model) {
  std::vector<int> indices;
  for (const KLTCorrespondency* c : model.getLiveCorrespondences())
    if (!c->persistent) indices.push_back(int(std::lround((c->get3DPoint().x() + 0.125) * 1000.0)));
  std::sort(indices.begin(), indices.end());
  return indices;
}

KLTCameraUpdate update(const LineControlPointList& points, std::shared_ptr<KLTModel> model,
                       const EuclideanTransform& extrinsic = EuclideanTransform::identity()) {
  return {noisePyramid(), Scene::intrinsics(), points, extrinsic, std::move(model)};
}

/// A 100 x 80 x 50 mm box (in metres) at the model origin; at kPose its
/// -z face looks at the camera from 0.475 m.
ModelMap boxScene() {
  ModelMap scene;
  scene.addEntry("box").second.model.addChild(Testing::boxMesh(0.05f, 0.04f, 0.025f));
  return scene;
}

std::shared_ptr<const ImagePyramid> uniformPyramid() {
  auto image = std::make_shared<ImageGREY>();
  image->allocate(320, 240);
  for (std::size_t i = 0; i < image->getPixelCount(); ++i) image->getPixels()[i].value = 128;
  return std::make_shared<ImagePyramid>(image, 3, 5, 1);
}

std::vector<int> every(int first, int step, int last) {
  std::vector<int> v;
  for (int i = first; i <= last; i += step) v.push_back(i);
  return v;
}

}  // namespace

TEST(KLTPredictorUpdate, ThinsTheInlierControlPoints) {
  struct Case {
    const char* name;
    int points;
    int32_t budget;
    std::vector<int> outliers;
    std::vector<int> taken;
  };
  const Case cases[] = {
      {"250 points, budget 80: step 3", 250, 80, {}, every(2, 3, 249)},
      {"199 points, budget 100: step 1", 199, 100, {}, every(0, 1, 198)},
      {"outliers where the counter reaches step - 1", 250, 80, {2, 102}, [] {
         std::vector<int> v = every(3, 3, 99);
         for (int i : every(103, 3, 249)) v.push_back(i);
         return v;
       }()},
      {"budget 0: nothing", 250, 0, {}, {}},
      {"a negative budget: every inlier", 30, -1, {4}, [] {
         std::vector<int> v = every(0, 1, 29);
         v.erase(v.begin() + 4);
         return v;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControlPoints points(c.points);
    for (int i : c.outliers) points.list[std::size_t(i)]->setInlier(false);
    auto model = std::make_shared<KLTModel>();
    // One persistent feature survives every re-seeding.
    KLTCorrespondency& kept = model->newCorrespondency();
    kept.persistent = true;
    kept.set3DPoint(HomgPoint3d(0.0, 0.0, 0.0, 1.0));
    model->updateLists();
    KLTPredictor::updateModels({update(points.list, model)}, kPose, c.budget);
    EXPECT_EQ(seededIndices(*model), c.taken);
    EXPECT_EQ(model->getLiveCorrespondences().size(), c.taken.size() + 1);
  }
}

TEST(KLTPredictorUpdate, UnusableCameras) {
  ControlPoints points(40);
  auto first = std::make_shared<KLTModel>();
  auto second = std::make_shared<KLTModel>();
  KLTPredictor::updateModels({update(points.list, first), update(points.list, second)}, kPose, 40);
  ASSERT_EQ(first->getLiveCorrespondences().size(), 40u);

  // A camera without a valid pose has its model reset; the next one is
  // re-seeded as usual.
  KLTPredictor::updateModels({update(points.list, first, EuclideanTransform()), update(points.list, second)}, kPose,
                             20);
  EXPECT_TRUE(first->getLiveCorrespondences().empty());
  EXPECT_EQ(first->getNextFeatureId(), 0u);
  EXPECT_EQ(second->getLiveCorrespondences().size(), 20u);

  // Uncalibrated intrinsics fail the camera construction, after the cameras
  // before it were re-seeded.
  KLTCameraUpdate uncalibrated = update(points.list, first);
  uncalibrated.intrinsics = IntrinsicData();
  try {
    KLTPredictor::updateModels({update(points.list, second), uncalibrated}, kPose, 10);
    ADD_FAILURE() << "no error";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "Cannot create camera from extrinsic and intrinsic data");
  }
  EXPECT_EQ(second->getLiveCorrespondences().size(), 10u);
}

TEST(KLTPredictorUpdate, SurfaceSeedsStayInsideTheObjectsProjection) {
  const ModelMap scene = boxScene();
  // Window of 6 pixels at 320 x 240 (f = 364.8) on the face 0.475 m away.
  const double margin = 6.0 * 0.475 / 364.8;
  for (const int32_t budget : {80, 20}) {
    SCOPED_TRACE(budget);
    ControlPoints points(60);
    auto model = std::make_shared<KLTModel>();
    KLTPredictor::updateModelsOnSurface({update(points.list, model)}, scene, kPose, budget);
    // The noise texture fills the image. Surface features lie on the facing
    // side with their whole patch on it; the control points (on the plane
    // z = 0, behind that side) fill what the corners leave of the budget.
    std::size_t surface = 0, control = 0;
    for (const KLTCorrespondency* feature : model->getLiveCorrespondences()) {
      const HomgPoint3d& X = feature->get3DPoint();
      if (std::fabs(X.z() / X.w()) < 1e-9) {
        ++control;
        continue;
      }
      ++surface;
      EXPECT_NEAR(X.z() / X.w(), -0.025, 1e-6);
      EXPECT_LE(std::fabs(X.x() / X.w()), 0.05 - margin + 1e-6);
      EXPECT_LE(std::fabs(X.y() / X.w()), 0.04 - margin + 1e-6);
    }
    if (budget <= 20) {
      // A small budget is spent on corners alone.
      EXPECT_EQ(surface, std::size_t(budget));
      EXPECT_EQ(control, 0u);
    } else {
      // A large one as far as the spacing of 6 pixels lets the corners fill
      // the side, the rest on control points.
      EXPECT_GE(surface, 30u);
      EXPECT_LT(surface, std::size_t(budget));
      EXPECT_GE(control, std::min<std::size_t>(60, std::size_t(budget) - surface));
      EXPECT_LE(control, 60u);
    }
  }

  // Without texture there are no corners: the whole budget goes to the
  // control points, seeded as updateModels does.
  ControlPoints points(250);
  auto onSurface = std::make_shared<KLTModel>();
  auto atControlPoints = std::make_shared<KLTModel>();
  KLTCameraUpdate plain = update(points.list, onSurface);
  plain.pyramid = uniformPyramid();
  KLTPredictor::updateModelsOnSurface({plain}, scene, kPose, 80);
  KLTPredictor::updateModels({update(points.list, atControlPoints)}, kPose, 80);
  EXPECT_EQ(seededIndices(*onSurface), seededIndices(*atControlPoints));
  EXPECT_EQ(seededIndices(*onSurface).size(), 83u);

  // A camera without a valid pose has its model reset.
  KLTPredictor::updateModelsOnSurface({update(points.list, onSurface, EuclideanTransform())}, scene, kPose, 80);
  EXPECT_TRUE(onSurface->getLiveCorrespondences().empty());
}

TEST(KLTPredictorEstimate, StillSceneWithFewAndWithEnoughFeatures) {
  const std::shared_ptr<const ImagePyramid> pyramid = noisePyramid();
  for (const int points : {5, 40}) {
    SCOPED_TRACE(std::to_string(points) + " features");
    ControlPoints control(points);
    auto model = std::make_shared<KLTModel>();
    KLTPredictor::updateModels({{pyramid, Scene::intrinsics(), control.list, EuclideanTransform::identity(), model}},
                               kPose, 1000);
    for (const int32_t kind : {0, 6, 1}) {
      const KLTCameraInput camera{pyramid, Scene::intrinsics(), EuclideanTransform::identity(), model};
      KLTReacquiringTracker trackers;
      const SimilarityTransform predicted =
          KLTPredictor::estimatePose(trackers, {camera}, kPose, kind, EuclideanTransform::identity(), 5.0);
      EXPECT_EQ(model->getTrackedThreeDCorrespondences().size(), std::size_t(points)) << kind;
      EXPECT_EQ(model->getCorrespondences().getTimeStamp(), 12.5);
      if (points < 6) {
        EXPECT_FALSE(predicted.isValid()) << kind;
        EXPECT_EQ(predicted.getTranslation(), Vector3(0, 0, 0)) << kind;
      } else {
        ASSERT_TRUE(predicted.isValid()) << kind;
        EXPECT_LT(Scene::translationError(predicted.getEuclideanTransform(), kPose.getEuclideanTransform()), 1e-4)
            << kind;
      }
    }
  }
}

TEST(KLTPredictorEstimate, UncalibratedIntrinsicsAreRefused) {
  auto model = std::make_shared<KLTModel>();
  const KLTCameraInput camera{noisePyramid(), IntrinsicData(), EuclideanTransform::identity(), model};
  KLTReacquiringTracker trackers;
  try {
    KLTPredictor::estimatePose(trackers, {camera}, kPose, 0, std::nullopt, -1.0);
    ADD_FAILURE() << "no error";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "KLTPredictor::estimatePose: Intrinsic isn't calibrated");
  }
}
