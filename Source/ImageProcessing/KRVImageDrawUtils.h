#pragma once

// Overlays for the trackers' debug images: laying one image onto another,
// merging a list of images into one RGBA image, and the grey tracking image
// scaled up to the camera resolution as RGBA.

#include <cstdint>
#include <memory>
#include <vector>

#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVImage.h"

namespace KRV::ImageDrawUtils {

/// Copies `overlay` into `target` where the overlay is set: RGBA pixels
/// whose alpha is above 0 (the whole pixel), RGB channels above 0 (channel
/// by channel), GREY and FLOAT values above 0. Empty images and images of
/// different sizes change nothing; other type pairs are logged at ERROR.
KW_EXPORT void combineImages(const Image& overlay, Image& target);

/// Nothing for an empty list; a single non-empty image itself; otherwise a
/// new RGBA image: the first non-empty image converted, the rest laid on
/// top with combineImages. Null when the result is empty.
KW_EXPORT std::shared_ptr<Image> combineImageList(const std::vector<std::shared_ptr<Image>>& images);

/// A new RGBA image of the intrinsics' resolution showing the grey image,
/// resized bilinearly, with alpha 255. An empty grey image or intrinsics with
/// a zero side give an empty image.
KW_EXPORT std::shared_ptr<ImageRGBA> scaleGreyToRGBA(const ImageGREY& grey, const IntrinsicData& intrinsics);

/// The value limited to 0 … 255.
constexpr int32_t clampToByte(int32_t value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

}  // namespace KRV::ImageDrawUtils
