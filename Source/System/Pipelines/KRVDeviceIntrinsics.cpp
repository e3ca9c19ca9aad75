/*
 * Writes camera calibrations into a data set, with and without lens distortion. The single-camera
 * and the rig function both go through storeIntrinsicVariants and differ only in the key suffix,
 * which is empty or the camera's index.
 */
#include "Pipelines/KRVDeviceIntrinsics.h"

#include "DataBases/KRVDataSet.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"

namespace KRV {

void storeIntrinsicData(DataSet& dataSet, const IntrinsicData& intrinsics) {
  storeIntrinsicVariants(dataSet, IntrinsicDataPerspective(intrinsics), "");
}

void storeIntrinsicVariants(DataSet& dataSet, const IntrinsicDataPerspective& intrinsics, const std::string& suffix) {
  auto undistorted = dataSet.getOrCreate<IntrinsicDataPerspective>("IntrinsicData" + suffix);
  auto undistortedDisplay = dataSet.getOrCreate<IntrinsicDataPerspective>("IntrinsicDataDisplay" + suffix);
  auto distorted = dataSet.getOrCreate<IntrinsicDataPerspective>("IntrinsicDataDist" + suffix);
  auto distortedDisplay = dataSet.getOrCreate<IntrinsicDataPerspective>("IntrinsicDistDisplay" + suffix);
  *distortedDisplay = intrinsics;
  *distorted = *distortedDisplay;
  *undistortedDisplay = *distorted;
  *undistorted = *undistortedDisplay;
  // Clearing comes after the assignments, since these copy the distortion into all four entries
  // and would bring it back.
  undistorted->setDistortionParameters(LensDistortionPerspective());
  undistortedDisplay->setDistortionParameters(LensDistortionPerspective());
}

void storeMultiViewIntrinsics(DataSet& dataSet, const std::vector<CameraCalibration>& cameras) {
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    // Camera 0 fills "IntrinsicData0" and its three siblings plus "RelativeExtrinsic0", camera 1
    // the same keys ending in 1; an empty list writes nothing.
    const std::string suffix = std::to_string(i);
    storeIntrinsicVariants(dataSet, IntrinsicDataPerspective(cameras[i].first), suffix);
    *dataSet.getOrCreate<ExtrinsicData>("RelativeExtrinsic" + suffix) = cameras[i].second;
  }
}

std::string getPlatformName() { return "Linux"; }

}  // namespace KRV
