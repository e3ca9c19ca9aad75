// The remembered look of the object (one view, and the memory of a few): a
// 100 x 80 x 50 box with a grey-value pattern on its surface, 450 units in
// front of a 320 x 240 camera, on a noisy background. The box turned half a turn about its own axes has the
// same outline but shows other parts of the pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "DataBases/Camera/KRVCamera.h"
#include "KLTTracker/KRVSurfaceRaster.h"
#include "Math/KRVRotationFunctions.h"
#include "ModelTracker/KRVAppearanceCheck.h"
#include "ModelTracker/KRVAppearanceMemory.h"
#include "TestSupport/KRVTestBoxMesh.h"
#include "TrackingFramework/Base/KRVModelMap.h"

using namespace KRV;
using Vector3 = OXM::Math::VectorF<double, 3>;

namespace {

const IntrinsicData kIntrinsics(Resolution(320, 240),
                                IntrinsicData::Matrix3(364.8, 0.0, 159.5, 0.0, 364.8, 119.5, 0.0, 0.0, 1.0));

ModelMap boxScene() {
  ModelMap scene;
  scene.addEntry("box").second.model.addChild(Testing::boxMesh(50.0f, 40.0f, 25.0f));
  return scene;
}

EuclideanTransform trueView() {
  return EuclideanTransform(Vector3(0.0, 0.0, 450.0), rotationVectorToQuaternion(Vector3(0.35, 0.5, 0.1)), true);
}

/// The pose composed with a rotation about the model's own axis (model
/// coordinates), and moved by a camera-space offset.
EuclideanTransform turned(const EuclideanTransform& pose, const Vector3& modelRotation,
                          const Vector3& offset = Vector3(0.0, 0.0, 0.0)) {
  const EuclideanTransform spin(Vector3(0.0, 0.0, 0.0), rotationVectorToQuaternion(modelRotation), true);
  EuclideanTransform result = pose * spin;
  const Vector3 t = result.getTranslation();
  return EuclideanTransform(Vector3(t[0] + offset[0], t[1] + offset[1], t[2] + offset[2]), result.getRotation(), true);
}

/// A smooth, nowhere symmetric pattern of the model point.
double pattern(const std::array<double, 3>& p) {
  return 128.0 + 50.0 * std::sin(0.11 * p[0] + 0.07 * p[1] + 0.5) + 40.0 * std::cos(0.09 * p[1] - 0.13 * p[2] + 0.03 * p[0]);
}

/// The box drawn with its pattern at the pose over grey noise; flat draws
/// every pixel mid-grey.
ImageGREY drawBox(const ModelMap& scene, const EuclideanTransform& pose, bool flat = false) {
  ImageGREY image;
  image.allocate(320, 240);
  Camera camera(kIntrinsics, pose);
  SurfaceRaster raster;
  raster.render(scene, camera, 320, 240);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(60, 200);
  PixelGREY* pixels = image.getPixels();
  for (uint32_t y = 0; y < 240; ++y)
    for (uint32_t x = 0; x < 320; ++x) {
      const auto point = raster.modelPointAt(x, y);
      const double value = flat ? 128.0 : point ? pattern(*point) : double(noise(random));
      pixels[y * 320 + x].value = uint8_t(std::lround(value));
    }
  return image;
}

}  // namespace

TEST(AppearanceReference, TellsTheObjectFromTheSameOutlineTurnedOver) {
  const ModelMap scene = boxScene();
  const EuclideanTransform truth = trueView();
  const ImageGREY image = drawBox(scene, truth);
  AppearanceReference reference;
  reference.capture(scene, image, kIntrinsics, truth);
  ASSERT_FALSE(reference.empty());

  constexpr double kPi = 3.14159265358979323846;
  struct Case {
    const char* name;
    EuclideanTransform pose;
    double minAgreement, maxAgreement;
  };
  const Case cases[] = {
      {"the pose it was taken at", truth, 0.99, 1.0 + 1e-9},
      {"half a degree and a millimetre off", turned(truth, Vector3(0.0, 0.0087, 0.0), Vector3(1.0, 0.0, 0.0)), 0.7,
       1.0 + 1e-9},
      {"turned half a turn about its long axis", turned(truth, Vector3(kPi, 0.0, 0.0)), -1.0, 0.5},
      {"turned half a turn about its short axis", turned(truth, Vector3(0.0, 0.0, kPi)), -1.0, 0.5},
  };
  for (const Case& c : cases) {
    // The new pose judged on an image drawn at the true pose: only the
    // surface points the new pose puts elsewhere change their values.
    const std::optional<double> agreement = reference.agreement(scene, image, kIntrinsics, c.pose);
    ASSERT_TRUE(agreement.has_value()) << c.name;
    EXPECT_GE(*agreement, c.minAgreement) << c.name;
    EXPECT_LE(*agreement, c.maxAgreement) << c.name;
  }
}

TEST(AppearanceReference, NoVerdictWithoutTextureOrView) {
  const ModelMap scene = boxScene();
  const EuclideanTransform truth = trueView();
  const ImageGREY textured = drawBox(scene, truth), flat = drawBox(scene, truth, true);

  AppearanceReference empty;
  EXPECT_FALSE(empty.agreement(scene, textured, kIntrinsics, truth).has_value()) << "nothing remembered";

  AppearanceReference fromFlat;
  fromFlat.capture(scene, flat, kIntrinsics, truth);
  EXPECT_FALSE(fromFlat.agreement(scene, textured, kIntrinsics, truth).has_value()) << "remembered without texture";

  AppearanceReference reference;
  reference.capture(scene, textured, kIntrinsics, truth);
  ASSERT_FALSE(reference.empty());
  EXPECT_FALSE(reference.agreement(scene, flat, kIntrinsics, truth).has_value()) << "a flat image";
  const EuclideanTransform behind(Vector3(0.0, 0.0, -450.0), truth.getRotation(), true);
  EXPECT_FALSE(reference.agreement(scene, textured, kIntrinsics, behind).has_value()) << "the box behind the camera";
  EuclideanTransform invalid = truth;
  invalid.setValid(false);
  EXPECT_FALSE(reference.agreement(scene, textured, kIntrinsics, invalid).has_value()) << "an invalid pose";

  // A capture with the box out of view replaces the old look with none.
  reference.capture(scene, textured, kIntrinsics, behind);
  EXPECT_TRUE(reference.empty());
}

TEST(AppearanceMemory, KeepsLooksFromFarDirectionsThatAnOlderLookConfirms) {
  const ModelMap scene = boxScene();
  const EuclideanTransform truth = trueView();
  const ImageGREY image = drawBox(scene, truth);
  AppearanceMemory memory;
  EXPECT_FALSE(memory.judge(scene, image, kIntrinsics, truth).has_value()) << "no look yet";
  ASSERT_TRUE(memory.offer(scene, image, kIntrinsics, truth)) << "the first look";

  // The camera moved round the box by 5 and by 20 degrees (the box turned
  // about its own vertical axis), each drawn as it truly looks there.
  const EuclideanTransform near = turned(truth, Vector3(0.0, 0.087, 0.0));
  const EuclideanTransform far = turned(truth, Vector3(0.0, 0.35, 0.0));
  const ImageGREY atFar = drawBox(scene, far);
  EXPECT_FALSE(memory.offer(scene, drawBox(scene, near), kIntrinsics, near)) << "too near the first look";
  // The far view with a pose the image does not show (the box turned half a
  // turn): the first look does not confirm it.
  constexpr double kPi = 3.14159265358979323846;
  const EuclideanTransform wrongFar = turned(far, Vector3(kPi, 0.0, 0.0));
  EXPECT_FALSE(memory.offer(scene, atFar, kIntrinsics, wrongFar)) << "a far pose the old look refutes";
  EXPECT_EQ(memory.size(), 1u);
  EXPECT_TRUE(memory.offer(scene, atFar, kIntrinsics, far)) << "a far pose the old look confirms";
  EXPECT_EQ(memory.size(), 2u);

  // Judged against the nearest look: the far view's own pose agrees, the
  // box turned over there does not.
  const std::optional<double> right = memory.judge(scene, atFar, kIntrinsics, far);
  const std::optional<double> wrong = memory.judge(scene, atFar, kIntrinsics, wrongFar);
  ASSERT_TRUE(right && wrong);
  EXPECT_GT(*right, 0.99);
  EXPECT_LT(*wrong, 0.5);

  memory.clear();
  EXPECT_TRUE(memory.empty());
}
