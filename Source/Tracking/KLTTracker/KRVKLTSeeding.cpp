// New KLT features from model points that the camera sees in the frame.
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/KRVImage.h"
#include "ImageProcessing/KRVImagePyramid.h"
#include "KLTTracker/KRVKLTModel.h"

namespace KRV {

void KLTModel::addFeatureAtModelPoint(const std::array<double, 3>& point, const std::array<double, 2>& pixel,
                                      const ImagePyramid& images, Camera& camera) {
  KLTCorrespondency& c = newCorrespondency();
  c.set3DPoint(HomgPoint3d(point[0], point[1], point[2], 1.0));
  c.setInlier(true);
  c.setState(3);
  c.setCovariance3D({0.25, 0.0, 0.0, 0.0, 0.25, 0.0, 0.0, 0.0, 0.25});
  c.set2DPoint(pixel[0], pixel[1], 1.0);
  c.initPatches(images, 10, 10, 0, static_cast<float>(pixel[0]), static_cast<float>(pixel[1]));
  c.initialImagePoint = HomgPoint2d(pixel[0], pixel[1], 1.0);
  if (camera.isValid()) c.placeHelperPointsFromWarp(camera);
}

void KLTModel::seedFromModelPoints(const std::vector<std::array<double, 3>>& points, const ImagePyramid& images,
                                   Camera& camera) {
  removeNonPersistent();
  const auto level0 = images.getLevel(0);
  const double W = static_cast<double>(level0->getWidth()), H = static_cast<double>(level0->getHeight());
  for (const auto& point : points) {
    const Camera::Vector2 p = camera.project(Camera::Vector3(point[0], point[1], point[2]), false);
    if (0.0 <= p[0] && p[0] <= W - 1.0 && 0.0 <= p[1] && p[1] <= H - 1.0)
      addFeatureAtModelPoint(point, {p[0], p[1]}, images, camera);
  }
  updateLists();
}

}  // namespace KRV
