#pragma once

// Preparation of the control points of one tracking step (projection with
// the current camera, selection inside the image, clearing of old
// hypotheses) and the small list utilities the tracking steps use with the
// hypothesis search. Every utility keeps the input order.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/KRVImage.h"
#include "EdgeTracker/KRVLineHypothesisGenerator.h"

namespace KRV {

using ConstLineControlPointList = std::vector<const LineControlPointCorrespondency*>;

/// Image point and unit image direction of every point for the camera's pose
/// (no lens distortion); a zero-length direction becomes (0, 0).
KW_EXPORT void projectControlPoints(Camera& camera, const LineControlPointList& points);

/// Per list k: the points inside image k less a border, thinned to at most
/// `maxCount` points spread evenly (maxCount <= 0: every `stride`-th point).
KW_EXPORT std::vector<LineControlPointList> selectControlPoints(const std::vector<LineControlPointList>& lists,
                                                                const std::vector<const Image*>& images,
                                                                int32_t maxCount, uint32_t stride,
                                                                double borderVoidRange);
/// clearHypotheses, then selectControlPoints.
KW_EXPORT std::vector<LineControlPointList> clearAndSelectControlPoints(const std::vector<LineControlPointList>& lists,
                                                                        const std::vector<const Image*>& images,
                                                                        int32_t maxCount, uint32_t stride,
                                                                        double borderVoidRange);
KW_EXPORT void clearHypotheses(const std::vector<LineControlPointList>& lists);

KW_EXPORT LineControlPointList copyCorrespondencePointers(const LineControlPointList& points);
KW_EXPORT LineControlPointList selectCorrespondencesWithHypotheses(const LineControlPointList& points);
KW_EXPORT std::vector<LineControlPointList> collectCorrespondencePointers(
    const std::vector<std::shared_ptr<LineControlPointCorrespondencyContainer>>& containers);
KW_EXPORT std::vector<ConstLineControlPointList> collectCorrespondencePointers(
    const std::vector<std::shared_ptr<const LineControlPointCorrespondencyContainer>>& containers);
/// About `target` inliers spread over the list: empty for 0; otherwise an
/// inlier is taken once at least max(1, size / target) - 1 points were passed
/// since the last one taken.
KW_EXPORT LineControlPointList subsampleInliers(const LineControlPointList& points, uint32_t target);
KW_EXPORT std::vector<std::array<double, 3>> collectControlPoints(const LineControlPointList& points);

}  // namespace KRV
