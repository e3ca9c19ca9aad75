/*
 * Feeds a single image into the first camera record and selects or builds the images published per
 * camera. The line-model and debug queries share one lookup, which turns a camera index into its
 * position in the anchor's camera list and uses that position in the image list. Null stands for
 * an image that is not available, while an image list shorter than the camera list demands is an
 * error. Nothing is kept between calls.
 */
#include "ModelTracker/KRVModelTrackerPipelineHelper.h"

#include <algorithm>
#include <string>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVImageFunctions.h"
#include "ImageProcessing/KRVImageDrawUtils.h"

namespace KRV::ModelTrackerPipelineHelper {
namespace {

constexpr const char* kSource = "Source/Pipelines/Trackers/ModelTracker/KRVModelTrackerPipelineHelper";

// The image stored at the position of `camera` in the camera list.
std::shared_ptr<Image> imageForCamera(const std::vector<std::shared_ptr<Image>>& images,
                                      const std::vector<int32_t>& cameraList, int32_t camera, const char* kind) {
  // With the camera list {2, 5}, camera 5 is at position 1 and gets images[1]. If only one image
  // is stored, the error names position 1, not camera 5.
  const auto found = std::find(cameraList.begin(), cameraList.end(), camera);
  if (found == cameraList.end()) return nullptr;
  const std::size_t position = static_cast<std::size_t>(found - cameraList.begin());
  if (position >= images.size())
    throw InternalError(std::string("Cannot provide ") + kind + " for camera " + std::to_string(position) +
                        ": Too few cameras used");
  return images[position];
}

}  // namespace

void setImage(const std::shared_ptr<Image>& image, std::vector<PipelineData::CameraInput>& cameras, bool useColor) {
  // The pixel count as a 32-bit product, so that an image whose area wraps
  // to 0 is treated like an empty one.
  if (!image || static_cast<uint32_t>(image->getWidth() * image->getHeight()) == 0) return;
  if (const auto* rgba = dynamic_cast<const ImageRGBA*>(image.get())) {
    // Fetched before anything is copied, so an empty list throws with nothing written. A null or
    // empty image has already returned by then and does not throw.
    PipelineData::CameraInput& camera = cameras.at(0);
    if (useColor) {
      ImageFunctions::copyImage(*rgba, *camera.colorImageRGBA);
      ImageFunctions::copyImage(*rgba, *camera.colorImage);
    }
    ImageFunctions::copyImage(*rgba, *camera.greyImage);
  } else if (const auto* grey = dynamic_cast<const ImageGREY*>(image.get())) {
    PipelineData::CameraInput& camera = cameras.at(0);
    if (useColor) {
      KRV_LOG(LOG_WARNING, kSource,
              "ModelTrackerPipelineHelper::setImage: Called with grey but useColor is set. Improve performance by "
              "setting `tracker.parameters.useColor` to false.\n");
      ImageFunctions::copyImage(*grey, *camera.colorImageRGBA);
      ImageFunctions::copyImage(*grey, *camera.colorImage);
    }
    ImageFunctions::copyImage(*grey, *camera.greyImage);
  }
}

std::shared_ptr<ImageRGBA> getCameraDisplayImage(const std::vector<PipelineData::CameraInput>& cameras,
                                                 uint64_t camera) {
  // Compared at 64 bits before the cast; where size_t has 32 bits, 4294967296 would otherwise
  // become index 0.
  if (camera >= cameras.size()) return nullptr;
  return cameras[static_cast<std::size_t>(camera)].displayImage;
}

std::shared_ptr<Image> getLineModelImage(const std::vector<std::shared_ptr<Image>>& lineModelImages,
                                         const std::vector<int32_t>& cameraList, int32_t camera) {
  return imageForCamera(lineModelImages, cameraList, camera, "LineModelImage");
}

std::shared_ptr<Image> getDebugImage(const DebugImages& debugImages, const std::vector<int32_t>& cameraList,
                                     int32_t camera) {
  if (std::find(cameraList.begin(), cameraList.end(), camera) == cameraList.end()) return nullptr;
  // Must precede the lookup: with debug images disabled the list may be empty, and the lookup
  // would throw instead of returning null.
  if (!debugImages.debugImagesEnabled) return nullptr;
  return imageForCamera(debugImages.images, cameraList, camera, "DebugImage");
}

std::shared_ptr<ImageRGBA> makeOutputImage(const std::shared_ptr<Image>& cameraImage,
                                           const std::shared_ptr<Image>& overlay) {
  if (!cameraImage) return nullptr;
  // The returned pointer shares the camera image's pixels, so writing to the result would change
  // the camera image too.
  if (!overlay)
    if (auto rgba = std::dynamic_pointer_cast<ImageRGBA>(cameraImage)) return rgba;
  auto output = std::make_shared<ImageRGBA>();
  ImageFunctions::copyImage(*cameraImage, *output);
  if (overlay) ImageDrawUtils::combineImages(*overlay, *output);
  return output;
}

}  // namespace KRV::ModelTrackerPipelineHelper
