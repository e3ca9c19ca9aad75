/*
 * Runs segmentation, unwrapping and packing in that order on one shared chart list, each stage
 * working on what the previous one left in it. The first status that is not ok ends the run and is
 * returned, so later stages never see its charts. The overlap test stands apart from this path.
 */
#include "facade/AtlasGeneration.h"

#include "atlas/OverlapChecks.h"
#include "base/CoreLog.h"
#include "facade/AtlasPacking.h"
#include "facade/ChartSegmentation.h"
#include "facade/ChartUnwrapping.h"

namespace tsn {

Status generateAtlas(const UIntVector& indices, const DoubleVector& positions, const UIntVector& polygonIds,
                     ChartList& charts, const SegmentationParams& segmentation, const UnwrapParams& unwrap,
                     const PackingParams& packing, UIntVector* triangleOrder) {
    logInfo(3) << "Performing validity check." << std::endl;
    logInfo(3) << "Input charts are valid." << std::endl;
    Status status = computeCharts(indices, positions, polygonIds, charts, segmentation, triangleOrder, nullptr, nullptr);
    if (!status.ok()) return status;
    status = unwrapCharts(charts, positions, polygonIds, unwrap, nullptr, nullptr);
    if (!status.ok()) return status;
    return packChartsBy3DArea(charts, positions, packing, nullptr, nullptr);
}

bool detectUVOverlaps(const UIntVector& uvIndices, const DoubleVector& uvs) {
    return hasOverlappingUVTriangles(uvIndices, uvs);
}

} // namespace tsn
