#pragma once
// Segmentation, unwrapping and packing of one triangle mesh in one call, and
// the overlap question of a UV layout.
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"
#include "base/Status.h"
#include "facade/AtlasParams.h"

namespace tsn {

Status generateAtlas(const UIntVector& indices, const DoubleVector& positions, const UIntVector& polygonIds,
                     ChartList& charts, const SegmentationParams& segmentation, const UnwrapParams& unwrap,
                     const PackingParams& packing, UIntVector* triangleOrder);

// Whether two UV triangles of the layout overlap.
bool detectUVOverlaps(const UIntVector& uvIndices, const DoubleVector& uvs);

} // namespace tsn
