#pragma once

// Overlays for the trackers' debug images: laying one image onto another,
// merging a list of images into one RGBA image, and the grey tracking image
// scaled up to the camera resolution as RGBA; and plain integer drawing of
// points, lines and polygons into GREY, RGB and RGBA images.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVImage.h"
#include "Geometry/KRVGeometryContainer.h"
#include "Geometry/KRVPoint.h"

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

/// Colour bytes of a line: red, green, blue.
using LineColor = std::array<uint8_t, 3>;

/// Draws points (plus signs), lines and closed polygon outlines in their
/// colours into a GREY, RGB or RGBA image; other image types and primitive
/// kinds are logged at WARNING and skipped.
KW_EXPORT void drawGeometryContainerIntoImage(const GeometryContainer& container, const std::shared_ptr<Image>& image,
                                              int32_t thickness);

/// The part of the segment inside 0 <= x <= width, 0 <= y <= height
/// (Liang-Barsky); false when nothing of it is inside or a coordinate is not
/// finite.
KW_EXPORT bool clipLine(const Image& image, std::array<double, 2>& start, std::array<double, 2>& end);

/// One clipped Bresenham line with runs of `thickness` pixels across its
/// major direction (none for a negative thickness); pixels outside are skipped.
KW_EXPORT void drawLine(const std::array<double, 2>& start, const std::array<double, 2>& end, const LineColor& color,
                        int32_t thickness, ImageGREY& image);
KW_EXPORT void drawLine(const std::array<double, 2>& start, const std::array<double, 2>& end, const LineColor& color,
                        int32_t thickness, ImageRGB& image);
KW_EXPORT void drawLine(const std::array<double, 2>& start, const std::array<double, 2>& end, const LineColor& color,
                        int32_t thickness, ImageRGBA& image);

/// A plus sign with arms of thickness - 1 pixels in the point's colour;
/// nothing for a point outside 0 ... width - 1, 0 ... height - 1.
KW_EXPORT void drawPoint(const Point& point, int32_t thickness, ImageGREY& image);
KW_EXPORT void drawPoint(const Point& point, int32_t thickness, ImageRGB& image);
KW_EXPORT void drawPoint(const Point& point, int32_t thickness, ImageRGBA& image);

}  // namespace KRV::ImageDrawUtils
