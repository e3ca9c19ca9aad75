// The KLT prediction on renders of the textured box: features seeded on the
// visible faces in one frame follow a planted motion into the next frame,
// and each kind of solve recovers that motion, on the full render and on the
// decimated half image the tracker works on. The renders place pixel centres
// at +0.5; the integer-centre KLT gets the intrinsics with cx and cy shifted
// by -0.5.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <deque>

#include "ImageProcessing/KRVImageHelper.h"
#include "Math/KRVRotationFunctions.h"
#include "ModelTracker/KRVKLTPredictor.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"

using namespace KRV;
namespace Box = KRV::Testing::TexturedBox;
using Vector3 = OXM::Math::VectorF<double, 3>;

namespace {

class KLTPredictionOnTheBox : public Testing::ScratchFolderTest {
 protected:
  KLTPredictionOnTheBox() : ScratchFolderTest("kw-klt-prediction") {}
};

IntrinsicData integerCentreIntrinsics() {
  IntrinsicData K = Box::intrinsics();
  K.setCx(K.getCx() - 0.5);
  K.setCy(K.getCy() - 0.5);
  return K;
}

// The grey render, decimated to 320 x 240 when `half` is set, as level 0 of
// a five-level pyramid.
std::shared_ptr<const ImagePyramid> renderPyramid(Box::Renderer& renderer, const EuclideanTransform& pose, bool half) {
  ImageRGB colour;
  auto grey = std::make_shared<ImageGREY>();
  renderer.render(pose, colour, grey.get());
  if (half) {
    auto small = std::make_shared<ImageGREY>();
    ImageHelper::halfSample(*grey, *small);
    grey = small;
  }
  return std::make_shared<ImagePyramid>(grey, 5, 5, 1);
}

Vector3 rotate(const EuclideanTransform& pose, const Vector3& v) {
  const auto R = pose.getRotationMatrix();
  Vector3 out;
  for (std::size_t r = 0; r < 3; ++r) out[r] = R(r, 0) * v[0] + R(r, 1) * v[1] + R(r, 2) * v[2];
  return out;
}

// Inlier control points on a grid over every face that faces the camera at
// less than 78 degrees, `inset` inside its edges.
struct FacePoints {
  std::deque<LineControlPointCorrespondency> storage;
  LineControlPointList list;

  FacePoints(const EuclideanTransform& pose, double inset) {
    const double half[3] = {Box::kSizeX / 2, Box::kSizeY / 2, Box::kSizeZ / 2};
    for (int axis = 0; axis < 3; ++axis)
      for (const double sign : {-1.0, 1.0}) {
        Vector3 normal(0, 0, 0);
        normal[std::size_t(axis)] = sign;
        Vector3 centre = normal * half[axis];
        const Vector3 seen = rotate(pose, centre) + pose.getTranslation();
        const Vector3 turned = rotate(pose, normal);
        const double distance = std::sqrt(seen[0] * seen[0] + seen[1] * seen[1] + seen[2] * seen[2]);
        if (turned[0] * seen[0] + turned[1] * seen[1] + turned[2] * seen[2] >= -0.2 * distance) continue;
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (int i = 0; i < 12; ++i)
          for (int j = 0; j < 12; ++j) {
            Vector3 p = centre;
            p[std::size_t(u)] = (-half[u] + inset) + (2 * half[u] - 2 * inset) * i / 11.0;
            p[std::size_t(v)] = (-half[v] + inset) + (2 * half[v] - 2 * inset) * j / 11.0;
            LineControlPointCorrespondency& c = storage.emplace_back();
            c.setControlPoint(p[0], p[1], p[2]);
            c.setInlier(true);
            list.push_back(&c);
          }
      }
  }
};

// The image distance between the projections of X with the two poses, in
// pixels of an image of focal length f.
double reprojection(double f, const EuclideanTransform& a, const EuclideanTransform& b, const Vector3& X) {
  const Vector3 p = rotate(a, X) + a.getTranslation(), q = rotate(b, X) + b.getTranslation();
  return f * std::hypot(p[0] / p[2] - q[0] / q[2], p[1] / p[2] - q[1] / q[2]);
}

double worstCornerReprojection(double f, const EuclideanTransform& a, const EuclideanTransform& b) {
  double worst = 0.0;
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3 X((corner & 1 ? 0.5 : -0.5) * Box::kSizeX, (corner & 2 ? 0.5 : -0.5) * Box::kSizeY,
                    (corner & 4 ? 0.5 : -0.5) * Box::kSizeZ);
    worst = std::max(worst, reprojection(f, a, b, X));
  }
  return worst;
}

// The mean over the model's features of the reprojection of their model points.
double meanFeatureReprojection(double f, const EuclideanTransform& a, const EuclideanTransform& b,
                               const KLTModel& model) {
  double sum = 0.0;
  for (const KLTCorrespondency* feature : model.getLiveCorrespondences()) {
    const HomgPoint3d& X = feature->get3DPoint();
    sum += reprojection(f, a, b, Vector3(X.x() / X.w(), X.y() / X.w(), X.z() / X.w()));
  }
  return sum / double(model.getLiveCorrespondences().size());
}

// The pose turned about the box centre by a rotation vector given in camera
// axes, then shifted.
EuclideanTransform turnedAboutTheBox(const EuclideanTransform& pose, const Vector3& rotation, const Vector3& shift) {
  const EuclideanTransform turn(Vector3(0, 0, 0), rotationVectorToQuaternion(rotation), true);
  return EuclideanTransform(pose.getTranslation() + shift, (turn * pose).getRotation(), true);
}

}  // namespace

TEST_F(KLTPredictionOnTheBox, RecoversAPlantedMotionForEveryKind) {
  const std::string uri = Box::writeModelFiles(dir);
  auto renderer = Box::Renderer::create(uri);
  if (!renderer) GTEST_SKIP() << "no OpenGL device";

  // Closer than the typical pose, so that the 21 x 21 pixel feature windows
  // of the half image fit on the faces.
  const EuclideanTransform start(Vector3(0.0, 0.0, 0.3), Box::typicalPose().getRotation(), true);
  const Vector3 direction(0.003, -0.002, 0.008);
  struct Case {
    const char* name;
    int32_t kind;
    std::optional<EuclideanTransform> constraint;
    EuclideanTransform truth;
  };
  const Case cases[] = {
      {"full pose", KLTPredictor::kFullPose, std::nullopt,
       turnedAboutTheBox(start, Vector3(0.01, -0.012, 0.008), Vector3(0.003, -0.002, 0.004))},
      {"about the camera's optical axis", KLTPredictor::kAboutAxis, EuclideanTransform::identity(),
       turnedAboutTheBox(start, Vector3(0.0, 0.0, 0.03), Vector3(-0.002, 0.003, 0.004))},
      {"along a direction", KLTPredictor::kAlongDirection,
       EuclideanTransform(direction, OXM::Math::QuaternionT<double>(), true),
       EuclideanTransform(start.getTranslation() + direction, start.getRotation(), true)},
  };

  const IntrinsicData K = integerCentreIntrinsics();
  for (const bool half : {false, true}) {
    // Reprojections are measured in pixels of the image the features were tracked in.
    const double f = half ? Box::kFocalLength / 2 : Box::kFocalLength;
    const std::shared_ptr<const ImagePyramid> first = renderPyramid(*renderer, start, half);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (half ? ", half image" : ", full image"));
      FacePoints points(start, 0.014);
      ASSERT_GT(points.list.size(), 250u);
      auto model = std::make_shared<KLTModel>();
      KLTPredictor::updateModels({{first, K, points.list, EuclideanTransform::identity(), model}},
                                 SimilarityTransform(start, 1.0), 80);
      const std::size_t seeded = model->getLiveCorrespondences().size();
      ASSERT_GE(seeded, 80u);

      const std::shared_ptr<const ImagePyramid> second = renderPyramid(*renderer, c.truth, half);
      KLTReacquiringTracker trackers;
      const SimilarityTransform predicted =
          KLTPredictor::estimatePose(trackers, {{second, K, EuclideanTransform::identity(), model}},
                                     SimilarityTransform(start, 1.0), c.kind, c.constraint, 5.0);
      const std::size_t measured = model->getTrackedThreeDCorrespondences().size();
      const double before = meanFeatureReprojection(f, start, c.truth, *model);
      ASSERT_TRUE(predicted.isValid());
      const EuclideanTransform solved = predicted.getEuclideanTransform();
      const double after = meanFeatureReprojection(f, solved, c.truth, *model);
      const double corners = worstCornerReprojection(f, solved, c.truth);
      std::printf("%s, %s image: %zu of %zu features tracked; mean reprojection %.2f px before, %.3f px after; "
                  "box corners within %.3f px\n",
                  c.name, half ? "half" : "full", measured, seeded, before, after, corners);
      EXPECT_GT(before, 3.0);
      EXPECT_GE(measured, seeded * 8 / 10);
      EXPECT_LT(after, 0.5);
      EXPECT_LT(corners, 1.0);
      EXPECT_EQ(predicted.getScale(), 1.0);
    }
  }
}

// Seeded from the surface, on the half image the tracker works on at the
// typical distance: every feature's patch (with a pixel of margin) lies on
// the box in the render, none on its outline, and the features follow a
// planted motion as well as features seeded on the faces by hand.
TEST_F(KLTPredictionOnTheBox, SurfaceSeedsLieOnTheBoxAndFollowAPlantedMotion) {
  const std::string uri = Box::writeModelFiles(dir);
  auto renderer = Box::Renderer::create(uri);
  if (!renderer) GTEST_SKIP() << "no OpenGL device";
  const ModelMap scene = Box::loadModelMap(uri);

  const EuclideanTransform start = Box::typicalPose();
  const EuclideanTransform truth =
      turnedAboutTheBox(start, Vector3(0.01, -0.012, 0.008), Vector3(0.003, -0.002, 0.004));
  ImageRGB colour;
  ImageGREY grey, coverage;
  renderer->render(start, colour, &grey, &coverage);
  auto half = std::make_shared<ImageGREY>();
  ImageHelper::halfSample(grey, *half);
  const auto first = std::make_shared<const ImagePyramid>(half, 5, 5, 1);

  const IntrinsicData K = integerCentreIntrinsics();
  auto model = std::make_shared<KLTModel>();
  // No control points: every feature comes from the surface.
  KLTPredictor::updateModelsOnSurface({{first, K, {}, EuclideanTransform::identity(), model}}, scene,
                                      SimilarityTransform(start, 1.0), 80);
  const std::size_t seeded = model->getLiveCorrespondences().size();
  ASSERT_GE(seeded, 20u);
  ASSERT_LE(seeded, 80u);
  for (const KLTCorrespondency* feature : model->getLiveCorrespondences()) {
    // Half-image pixel (x, y) covers full-image pixels 2x and 2x + 1; the
    // window is 6 half-image pixels each way.
    const int x = int(std::lround(feature->get2DPoint().x())), y = int(std::lround(feature->get2DPoint().y()));
    for (int v = 2 * (y - 6); v <= 2 * (y + 6) + 1; ++v)
      for (int u = 2 * (x - 6); u <= 2 * (x + 6) + 1; ++u) {
        ASSERT_TRUE(u >= 0 && v >= 0 && u < int(Box::kWidth) && v < int(Box::kHeight));
        ASSERT_EQ(coverage.getPixels()[std::size_t(v) * Box::kWidth + std::size_t(u)].value, 255)
            << "feature at " << x << ", " << y;
      }
  }

  const std::shared_ptr<const ImagePyramid> second = renderPyramid(*renderer, truth, true);
  KLTReacquiringTracker trackers;
  const SimilarityTransform predicted =
      KLTPredictor::estimatePose(trackers, {{second, K, EuclideanTransform::identity(), model}},
                                 SimilarityTransform(start, 1.0), KLTPredictor::kFullPose, std::nullopt, 5.0);
  ASSERT_TRUE(predicted.isValid());
  const double f = Box::kFocalLength / 2;
  const std::size_t measured = model->getTrackedThreeDCorrespondences().size();
  const double before = meanFeatureReprojection(f, start, truth, *model);
  const double after = meanFeatureReprojection(f, predicted.getEuclideanTransform(), truth, *model);
  const double corners = worstCornerReprojection(f, predicted.getEuclideanTransform(), truth);
  std::printf("surface seeds: %zu of %zu tracked; mean reprojection %.2f px before, %.3f px after; box corners "
              "within %.3f px\n",
              measured, seeded, before, after, corners);
  EXPECT_GT(before, 2.0);
  EXPECT_GE(measured, seeded * 8 / 10);
  EXPECT_LT(after, 0.5);
  EXPECT_LT(corners, 1.0);
}
