#pragma once

// Debug drawing of line control points: each point's short visualisation
// segment, projected with the camera, in one colour or coloured by the
// point's recent inlier ratio (red: never, yellow: half, green: always).

#include <cstdint>
#include <optional>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVPixelTypes.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyStatisticsStore.h"
#include "TrackingFramework/Correspondency/KRVLineControlPointCorrespondency.h"

namespace KRV::ImageDrawUtils {

/// Yellow without statistics or counts; else from red over yellow to green
/// by inliers / (inliers + outliers).
KW_EXPORT PixelRGB inlierRatioColor(const CorrespondencyStatistics* statistics);

/// Draws the points (only those of `modelID` when given) coloured by their
/// statistics.
KW_EXPORT void drawLineControlPointCorrespondenciesIntoImage(const LineControlPointCorrespondencyContainer& container,
                                                            ImageRGBA& image, Camera& camera,
                                                            const CorrespondencyStatisticsStore& statistics,
                                                            int lineWidth,
                                                            std::optional<uint32_t> modelID = std::nullopt);
/// The same in one colour.
KW_EXPORT void drawLineControlPointCorrespondenciesIntoImage(const LineControlPointCorrespondencyContainer& container,
                                                            ImageRGBA& image, Camera& camera, const PixelRGB& color,
                                                            int lineWidth,
                                                            std::optional<uint32_t> modelID = std::nullopt);

}  // namespace KRV::ImageDrawUtils
