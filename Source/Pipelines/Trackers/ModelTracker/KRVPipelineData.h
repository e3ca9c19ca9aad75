#pragma once

// The camera input of a model-tracker node for the current frame: one record
// per camera, written by the node's input ports before its step, and the
// per-step references an anchor takes of the cameras it tracks with.
//
// The image objects of a camera record are created once and rewritten in
// place by every input frame, so whoever shares one of them sees the next
// frame's pixels. Work that must outlive the current step clones its
// references first.

#include <cstdint>
#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageZBuffer.h"
#include "Math/KRVEuclideanTransform.h"
#include "Pipelines/KRVMultiViewFrame.h"

namespace KRV {

/// The default intrinsics of a camera record that no input has written yet:
/// the library defaults (640 × 480) marked calibrated, so that a tracker
/// without an intrinsic input still passes the tracking step's test.
KW_EXPORT IntrinsicData makeDefaultCameraIntrinsic();

/// One camera's input for one tracking step. The three image pointers share
/// the objects of the camera record they were taken from; `clone` makes a
/// reference that later input frames cannot change. A move leaves the
/// source's image pointers null.
struct KW_EXPORT CameraFrameReference {
  std::shared_ptr<ImageRGB> colorImage;
  std::shared_ptr<ImageGREY> greyImage;
  std::shared_ptr<ImageRGBA> displayImage;
  IntrinsicData intrinsic;
  ImageZBuffer depthImage;
  IntrinsicData depthIntrinsic;
  EuclideanTransform depthImageFromDevice;
  IntrinsicData displayIntrinsic;
  EuclideanTransform cameraPose;

  /// New copies of the three images (null stays null) and copies of every
  /// other field.
  CameraFrameReference clone() const;
};

struct KW_EXPORT PipelineData {
  /// One camera's record. Construction creates the four image objects
  /// (empty), an empty depth image, identity transforms (not valid) and the
  /// default camera intrinsics for all three intrinsic fields. The image
  /// pointers are never null.
  struct KW_EXPORT CameraInput {
    CameraInput();

    /// Filled only when the tracker uses colour.
    std::shared_ptr<ImageRGBA> colorImageRGBA;
    /// Filled only when the tracker uses colour.
    std::shared_ptr<ImageRGB> colorImage;
    /// Filled by every image input.
    std::shared_ptr<ImageGREY> greyImage;
    /// The tracking intrinsics.
    IntrinsicData intrinsic;
    /// The calibrated depth image input.
    ImageZBuffer depthImage;
    IntrinsicData depthIntrinsic;
    /// Image-from-device transform of the depth image.
    EuclideanTransform depthImageFromDevice;
    IntrinsicData displayIntrinsic;
    /// RGBA copy of the camera image for image outputs.
    std::shared_ptr<ImageRGBA> displayImage;
    /// The camera's pose within a multi-view frame; identity otherwise.
    EuclideanTransform cameraPose;
  };

  /// One record per camera, in camera order; a tracker starts with one.
  std::vector<CameraInput> cameras = std::vector<CameraInput>(1);
  /// Camera-from-world transform of an external SLAM source; identity (not
  /// valid) until one arrives.
  EuclideanTransform cameraFromWorld;

  /// The data of a tracker node whose one camera is its frames' reference
  /// camera: one default record whose pose in the frame is the identity, and
  /// camera-from-world the identity until a SLAM pose arrives, both marked
  /// valid. With the not-valid defaults every pose composed with them would
  /// be invalid too, and nothing could be tracked.
  static PipelineData forReferenceCamera();

  /// Makes `cameras` one record per view of `frame` and fills each from its
  /// view: pose and intrinsics always, the images when the view has one.
  /// An RGBA or grey view image is converted into the record's images (the
  /// colour ones only with `useColor`); any other class throws InternalError
  /// "Cannot convert given camera image to required types", the records
  /// before it already written. A grey image with `useColor` logs a WARNING
  /// the first time in the process.
  static void setMultiViewFrame(std::vector<CameraInput>& cameras, const std::shared_ptr<Pipeline::MultiViewFrame>& frame,
                                bool useColor);

  /// One reference per index of `cameraIndices`, in list order, sharing the
  /// record's colour, grey and display images. An index at or beyond the
  /// number of records throws InternalError
  /// "Cannot select camera <i>: only <n> camera records".
  static std::vector<CameraFrameReference> selectCameras(const PipelineData& data,
                                                         const std::vector<int32_t>& cameraIndices);
};

/// The debug images an anchor keeps, one per position in its camera list.
struct DebugImages {
  std::vector<std::shared_ptr<Image>> images;
  bool debugImagesEnabled = false;
};

}  // namespace KRV
