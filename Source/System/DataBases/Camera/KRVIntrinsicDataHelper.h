#pragma once

// Stateless functions that derive intrinsics for images of another size than
// the calibrated one, judge whether intrinsics are plausible, and build a
// virtual camera that zooms onto an object's bounding box.

#include <optional>
#include <string>

#include "DataBases/Camera/KRVBoxTypes.h"
#include "DataBases/Camera/KRVCamera.h"

namespace KRV::IntrinsicDataHelper {

/// The same view at another size (the normalised values stay).
KW_EXPORT IntrinsicData getScaledIntrinsic(const IntrinsicData& intrinsic, const Resolution& target);
/// The image scaled to fill the target and cut symmetrically in the overflowing dimension.
KW_EXPORT IntrinsicData getCroppedInOneDimensionAndScaledIntrinsic(const IntrinsicData& intrinsic,
                                                                   const Resolution& target);
KW_EXPORT bool isPlausible(const IntrinsicData& intrinsic);
/// The longer side, in pixels, of the image box of the projected model box
/// (infinite when the box reaches behind the camera); nothing for an empty
/// (inverted) box or when no corner lies in front of the camera.
KW_EXPORT std::optional<float> projectedBoxExtent(const IntrinsicData& intrinsic, const EuclideanTransform& pose,
                                                  const FloatBox& box);
/// Intrinsics of a virtual camera whose image of width × height pixels shows
/// the projection of the model box, zoomed within [minZoom, maxZoom].
KW_EXPORT IntrinsicData tryAdaptIntrinsic(const IntrinsicData& intrinsic, const EuclideanTransform& pose,
                                          const FloatBox& box, uint64_t width, uint64_t height, float minZoom,
                                          float maxZoom);
KW_EXPORT Camera tryAdaptCamera(const Camera& camera, const FloatBox& box, uint64_t width, uint64_t height,
                                float minZoom, float maxZoom);

/// Throws InternalError "<function>: Input resolution has size 0" for an empty resolution.
KW_EXPORT void checkResolution(const Resolution& resolution, const std::string& function);
/// Logs a warning when the aspect ratios differ by a pixel of the larger intrinsic dimension or more.
KW_EXPORT void checkAspectRatio(const IntrinsicData& intrinsic, const Resolution& resolution);

}  // namespace KRV::IntrinsicDataHelper
