#pragma once

// The single-image input of the model-tracker nodes and the per-camera
// images they publish: a camera's display image, an anchor's line-model and
// debug image for a camera, and the output image that draws the line model
// over the camera image.

#include <cstdint>
#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/KRVImage.h"
#include "ModelTracker/KRVPipelineData.h"

namespace KRV::ModelTrackerPipelineHelper {

/// Writes `image` into the first camera record: the grey image always, the
/// two colour images with `useColor`. An RGBA or grey image is converted
/// (grey with `useColor` logs a WARNING on every call); a null or empty
/// image and images of other classes change nothing. An empty camera list
/// throws std::out_of_range.
KW_EXPORT void setImage(const std::shared_ptr<Image>& image, std::vector<PipelineData::CameraInput>& cameras,
                        bool useColor);

/// The display image of camera record `camera`; null beyond the list.
KW_EXPORT std::shared_ptr<ImageRGBA> getCameraDisplayImage(const std::vector<PipelineData::CameraInput>& cameras,
                                                           uint64_t camera);

/// The line-model image at the position of `camera` in the anchor's camera
/// list; null when the camera is not in the list. Throws InternalError
/// "Cannot provide LineModelImage for camera <position>: Too few cameras used"
/// when fewer images than that position are stored.
KW_EXPORT std::shared_ptr<Image> getLineModelImage(const std::vector<std::shared_ptr<Image>>& lineModelImages,
                                                   const std::vector<int32_t>& cameraList, int32_t camera);

/// As getLineModelImage for the anchor's debug images; also null while they
/// are disabled. The error names "DebugImage".
KW_EXPORT std::shared_ptr<Image> getDebugImage(const DebugImages& debugImages, const std::vector<int32_t>& cameraList,
                                               int32_t camera);

/// The RGBA image to publish for `cameraImage` with `overlay` drawn over it:
/// an RGBA camera image without overlay itself, otherwise a new RGBA image
/// (the camera image is never changed); null without a camera image.
KW_EXPORT std::shared_ptr<ImageRGBA> makeOutputImage(const std::shared_ptr<Image>& cameraImage,
                                                     const std::shared_ptr<Image>& overlay);

}  // namespace KRV::ModelTrackerPipelineHelper
