/*
 * Turns tracker parameters and a camera pose into the float thresholds and matrix that a renderer
 * takes.
 */
#include "Rendering/KRVEdgeRenderParameters.h"

#include "DataBases/Camera/KRVExtrinsicData.h"

namespace KRV {

EdgeThresholds makeEdgeThresholds(const EdgeRenderParameters& parameters) {
  // A sensitivity of 0.5 gives 0.5 · 0.5 · 6.93 = 1.7325.
  const double keep = 1.0 - parameters.textureColorSensitivity;
  return {static_cast<float>(parameters.laplaceThreshold) / parameters.metric,
          static_cast<float>(parameters.normalThreshold), static_cast<float>(keep * keep * 6.93)};
}

std::array<float, 16> makeGLViewMatrix(const EuclideanTransform& pose) {
  const OXM::Math::MatrixF<double, 4, 4> view = cvToGLTransform4x4() * pose.toHomogeneousMatrix();
  std::array<float, 16> columnMajor{};
  for (std::size_t row = 0; row < 4; ++row)
    for (std::size_t column = 0; column < 4; ++column)
      columnMajor[column * 4 + row] = static_cast<float>(view(row, column));
  return columnMajor;
}

}  // namespace KRV
