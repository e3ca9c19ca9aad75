#pragma once

// One recorded frame: the colour image with what is known about it (display
// intrinsics, an external SLAM pose, the camera pose) and an optional depth
// image with its own calibration. Copies are deep: pixels and depth values
// are copied with the record.

#include <optional>

#include "Math/KRVEuclideanTransform.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageZBuffer.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Math/KRVSimilarityTransform.h"

namespace KRV {

struct ColorDepthImagePair {
  struct DepthData {
    ImageZBuffer depthImage;
    IntrinsicData depthIntrinsic;
    EuclideanTransform depthExtrinsic;
  };

  ImageRGBA image;
  std::optional<IntrinsicData> intrinsicDisplay;
  std::optional<EuclideanTransform> extrinsicSlam;
  std::optional<SimilarityTransform> cameraPose;
  std::optional<DepthData> depthData;
};

}  // namespace KRV
