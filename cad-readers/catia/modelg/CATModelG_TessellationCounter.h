#pragma once

#include <cstdint>

#include "cgr/CATCGRSchema_Entity.h"

namespace ferrox::internal {

// What converting a tessellation tree would meet, counted over its record
// graph before anything is built: the record occurrences the mesh
// conversion visits (bags, representations, wires, points; each bag's
// child counted each time the bag is), the occurrences of polygonal and
// cylinder representations among them, and their triangles. A record
// shared by several parents is walked once and counted with its
// multiplicity, so trees of shared bags that multiply into billions of
// occurrences are counted in time linear in their records. Counts
// saturate far above any limit instead of overflowing.
struct CATModelG_TessellationCounts
{
    std::uint64_t visits = 0;
    std::uint64_t representations = 0;
    std::uint64_t triangles = 0;

    static CATModelG_TessellationCounts Of(const CATCGRSchema_Entity& root);
};

} // namespace ferrox::internal
