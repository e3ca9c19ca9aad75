#pragma once

// One frame of a camera rig: one view per camera, camera index = position.
// The list never changes after the frame is built; the images are shared
// with the device's outputs and change with later steps.

#include <memory>
#include <vector>

#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVDataBase.h"
#include "DataBases/KRVImage.h"
#include "Math/KRVEuclideanTransform.h"

namespace KRV::Pipeline {

class KW_EXPORT MultiViewFrame : public DataBase {
 public:
  struct View {
    std::shared_ptr<Image> image;
    IntrinsicData intrinsic;
    /// The camera's pose within the rig.
    EuclideanTransform transform;
  };

  MultiViewFrame() = default;
  ~MultiViewFrame() override;

  std::vector<View> views;
};

}  // namespace KRV::Pipeline
