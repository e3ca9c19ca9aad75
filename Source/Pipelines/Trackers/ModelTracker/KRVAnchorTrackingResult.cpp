/*
 * Sizes a new result's image lists to the tracking cameras, so that they can be indexed by camera
 * before a first frame was tracked.
 */
#include "ModelTracker/KRVAnchorTrackingResult.h"

namespace KRV {

AnchorTrackingResult::AnchorTrackingResult(const ModelTrackerConfig& config) {
  const std::size_t cameras = config.trackingCameras.size();
  if (config.debugLevel != 0) {
    debugImages.debugImagesEnabled = true;
    // The pointer is made once and copied into each entry, so replace an entry instead of writing
    // into its image.
    debugImages.images.assign(cameras, std::make_shared<ImageRGBA>());
  }
  if (config.textureMappingEnabled) mappedTexture = std::make_shared<ImageRGBA>();
  lineModelImages.assign(cameras, std::make_shared<ImageRGBA>());
}

}  // namespace KRV
