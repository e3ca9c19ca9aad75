#pragma once

// One camera's input of a tracking frame: the images the edge search, the
// coarse initialising search and the validation look at, the intrinsics and
// the camera pose relative to the tracking reference frame. A value record;
// copies share the images.

#include <memory>

#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVImage.h"
#include "Math/KRVEuclideanTransform.h"

namespace KRV::EdgeAndDepthTracking {

struct CameraView {
  /// Searched by the fine and tracking stages of the edge search.
  std::shared_ptr<Image> image;
  /// Searched by the coarse initialising stage and the initial-pose refinement.
  std::shared_ptr<Image> initImage;
  /// Handed to the edge-tracking validator.
  std::shared_ptr<Image> validationImage;
  IntrinsicData intrinsics;
  /// The camera's model pose is this composed with the object pose.
  EuclideanTransform extrinsic;
};

}  // namespace KRV::EdgeAndDepthTracking
