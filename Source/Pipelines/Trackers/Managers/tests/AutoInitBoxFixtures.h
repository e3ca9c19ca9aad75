#pragma once

// The auto-init tests' workspace around the textured box of
// TestSupport/KRVTestTexturedBox.h, the manager settings that go with it and
// the pose comparison of the tests that find the box: shared by the tests
// that learn and match the box's templates.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "DataBases/KRVJsonUtils.h"
#include "Managers/KRVAutoInitManager.h"
#include "Math/KRVEuclideanTransform.h"
#include "TrackingFramework/PoseCalculation/WorkSpace/KRVWorkSpace.h"

namespace KRV::Testing::AutoInitBox {

// Cameras 0° to 50° above the box's x-z plane on one side, looking at its
// centre, rolled by -20° ... 20° in steps of 10°. The field of view makes the
// learned views appear in the 640 × 480 camera at about one scale step.
inline std::vector<WorkSpace::Definition> boxWorkspace(int samples) {
  const Json::Value json = JsonUtils::parse(R"({
    "type": "Simple", "fieldOfView": 17, "rollAngleRange": 20, "rollAngleStep": 10, "upVector": [0, 1, 0],
    "destination": {"parameters": {"boundingBoxMin": [-0.05, -0.04, -0.025], "boundingBoxMax": [0.05, 0.04, 0.025]}},
    "origin": {"parameters": {"sphereSamples": )" + std::to_string(samples) + R"(, "sphereThetaStart": 40,
                              "sphereThetaLength": 50, "spherePhiLength": 180}}})");
  std::vector<WorkSpace::Definition> definitions;
  definitions.push_back(std::move(WorkSpace::Definition::parse(json).definition));
  return definitions;
}

// The box model is in metres; the cache goes under the user's local storage.
inline AutoInitManager::Configuration boxConfiguration(bool synchronous) {
  AutoInitManager::Configuration c;
  c.generator.metric = 1000.0f;
  c.learnSynchronously = synchronous;
  c.cacheDir = "local-storage-dir:/Korvelle/AutoInit/";
  return c;
}

constexpr double kDegree = M_PI / 180.0;

inline EuclideanTransform rotation(const OXM::Math::VectorF<double, 3>& axis, double angle) {
  const OXM::Math::VectorF<double, 3> a = axis * (1.0 / axis.norm());
  const double s = std::sin(angle * 0.5);
  return EuclideanTransform(OXM::Math::VectorF<double, 3>(0.0, 0.0, 0.0),
                            OXM::Math::QuaternionT<double>(std::cos(angle * 0.5), a[0] * s, a[1] * s, a[2] * s), true);
}

inline double angleBetween(const EuclideanTransform& a, const EuclideanTransform& b) {
  const auto d = a.getRotationMatrix() * b.getRotationMatrix().transpose();
  return std::acos(std::clamp((d(0, 0) + d(1, 1) + d(2, 2) - 1.0) * 0.5, -1.0, 1.0));
}

/// Within 2 mm and 2° of the truth (the box model is in metres).
inline bool near(const EuclideanTransform& estimate, const EuclideanTransform& truth) {
  return (estimate.getTranslation() - truth.getTranslation()).norm() <= 0.002 &&
         angleBetween(estimate, truth) <= 2.0 * kDegree;
}

}  // namespace KRV::Testing::AutoInitBox
