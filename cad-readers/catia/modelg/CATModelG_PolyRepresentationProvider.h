#pragma once

#include <cstddef>
#include <string>

#include "cgr/CATCGRSchema_Entity.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "modelg/CATModelG_RepresentationProviderContext.h"

namespace ferrox::internal {

// Feeds a part's polygonal representation from its tessellation tree (of a
// part or of a CGR file) when the kit first needs it; the provider holds the
// tree, so the reader and its parsed model may be gone by then.
//
// The walk keeps a stack of placements over the bags of exactly the bag
// class, converts each polygonal and cylinder representation once and
// replays a representation met again as copies of its face sets under the
// placement relative to its first. The face sets are collected by
// appearance and added at the end, one merged shape per appearance, in the
// order the appearances were first met, so that outputs are the same from
// run to run. Each Feed converts afresh. A part under a coloured branch
// of a product suppresses its own colours: every face set then has no
// appearance, so that the branch's colour shows. With the part's shared
// context, the meshes of a body that the body name map names become shapes
// of their own, one per appearance of the representation, named after the
// body and added before the merged ones.
//
// The graph may share references without bound: it is counted first over
// its records (each shared record once, with its multiplicity), and a tree
// that would visit more than `MaxVisits` record occurrences or hold more
// than `MaxTriangles` triangles is not converted at all, with the warning
// "Tessellation of part '<name>' holds <n> record occurrences (or
// triangles), more than the limit of <limit>; it was not converted.". The
// walk itself keeps the same bounds (stopping with "... exceeds <limit>;
// the rest was not converted." and keeping what it has converted).
//
// A status cancelled before the call adds nothing. The feed's progress runs
// over the representation occurrences counted first, one step per
// representation converted or replayed; a cancellation during the walk
// stops it, and what was collected by then is added.
class CATModelG_PolyRepresentationProvider : public ModelData_PolyRepresentation::Provider
{
public:
    static constexpr std::size_t MaxVisits = 10000000;
    static constexpr std::size_t MaxTriangles = 50000000;

    CATModelG_PolyRepresentationProvider(CATCGRSchema_EntityHandle root, std::string partName,
                                         std::size_t maxVisits = MaxVisits, std::size_t maxTriangles = MaxTriangles,
                                         bool suppressColours = false,
                                         std::shared_ptr<CATModelG_RepresentationProviderContext> context = nullptr,
                                         double scale = 1.0);

    void Feed(ModelData_PolyRepresentation& representation, const Base_ProgressStatus& status) const override;

private:
    CATCGRSchema_EntityHandle myRoot;
    std::string myPartName;
    std::size_t myMaxVisits;
    std::size_t myMaxTriangles;
    bool mySuppressColours;
    std::shared_ptr<CATModelG_RepresentationProviderContext> myContext;
    // Millimetres to the unit asked for, applied to every position.
    double myScale;
};

} // namespace ferrox::internal
