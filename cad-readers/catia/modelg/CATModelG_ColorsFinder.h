#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "cgr/CATCGRSchema_Entities.h"
#include "model/CATBase_Models.h"

namespace ferrox::internal {

// The per-face colours of a part's bodies, gathered in one pass over the
// part's tessellation: the colours of the first extended primitive set met
// inside a polygonal representation, keyed by the body key of the
// representation's owner (the low 32 bits of the body identifier). The first
// list recorded for a key wins, even an empty one. A missing attribute set
// keeps its place with a colour that is not finite, which gives its face
// none. A handle: copies share one finder.
class CATModelG_ColorsFinder
{
public:
    using ColorList = std::vector<CATCGRSchema_RGBAColor>;

    explicit CATModelG_ColorsFinder(const CATBase_PartModel& part);
    // The colours of the tessellation under a root of one's own.
    explicit CATModelG_ColorsFinder(const CATCGRSchema_Entity* root);

    // A copy of the body's list, empty when none was recorded.
    ColorList FindFacesColors(const CATSchema_Body& body) const;

    class Impl;

private:
    std::shared_ptr<const Impl> myImpl;
};

} // namespace ferrox::internal
