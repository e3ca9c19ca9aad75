#pragma once

// One frame of an image sequence with its optional side files: display
// intrinsics (_intrDisp.xml), an external SLAM pose (_slamPose.xml) and a
// depth image (.zbuf) with its intrinsics (_intrDepth.xml) and its transform
// from the colour camera (_extrDepth.xml).

#include <memory>
#include <optional>
#include <string>

#include "Math/KRVEuclideanTransform.h"
#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageZBuffer.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"

namespace KRV {

class KW_EXPORT ImageSequenceFrame {
 public:
  /// What to read besides the image; a kind found missing switches itself
  /// off, so each missing kind is warned about once per options object.
  struct Options {
    bool useIntrinsics = false;
    bool useSlamPose = false;
    bool useDepth = false;
  };
  struct DepthData {
    std::shared_ptr<ImageZBuffer> image;
    IntrinsicData intrinsics;
    EuclideanTransform depthFromColor;
  };

  /// The frame of file `fileName`; without image when the file cannot be read.
  static ImageSequenceFrame load(const std::string& fileName, Options& options);

  std::shared_ptr<ImageRGBA> image;
  std::shared_ptr<IntrinsicDataPerspective> intrinsic;
  std::shared_ptr<ExtrinsicData> slamPose;
  std::optional<DepthData> depth;
};

}  // namespace KRV
