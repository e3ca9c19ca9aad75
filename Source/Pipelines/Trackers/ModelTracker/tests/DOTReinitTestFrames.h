#pragma once

// Frames of a synthetic grey scene of shapes for the re-initialiser tests:
// every frame shows the same picture, each at its own camera pose, so that
// the templates learned from them match the scene at its centre.

#include <memory>
#include <vector>

#include "DOTTestData.h"
#include "ModelTracker/KRVDOTReinitializer.h"

namespace KRV::DOTReinitTest {

/// A camera pose 0.5 m in front of the scene, moved `x` metres sideways.
inline EuclideanTransform poseAt(double x) {
  return EuclideanTransform(OXM::Math::VectorF<double, 3>(x, 0.0, 0.5), OXM::Math::QuaternionT<double>(), true);
}

inline std::shared_ptr<Image> shapesImage(unsigned width = 640, unsigned height = 480) {
  return std::make_shared<ImageGREY>(DOTTest::makeShapesImage(width, height, 17));
}

/// One frame per sideways offset, sharing one image.
inline std::vector<DOTReinitializer::Frame> framesAt(const std::vector<double>& offsets,
                                                     std::shared_ptr<Image> image = shapesImage()) {
  std::vector<DOTReinitializer::Frame> frames;
  for (double x : offsets)
    frames.push_back({image, IntrinsicData(image->getResolution(), 1.14, 1.52, 0.5, 0.5, 0.0), poseAt(x)});
  return frames;
}

/// Frames 10 cm apart are never covered by each other with these settings.
inline DOTLearningSettings waitingSettings() { return DOTLearningSettings{10.0, 5.0, 1000.0f, true}; }

}  // namespace KRV::DOTReinitTest
