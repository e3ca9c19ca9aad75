/*
 * Carries a vertex count and a shared warning flag down through nested polygonal contexts. On
 * destruction it hands its skipped-code counts to the enclosing context, which therefore has to
 * outlive it.
 */
#include "cgr/CATRM_CGRPolygonalRepDriverContext.h"

namespace ferrox::internal {

CATRM_CGRPolygonalRepDriverContext::CATRM_CGRPolygonalRepDriverContext(CATRM_CGRDriverContext& enclosing,
                                                                       std::uint64_t vertexCount)
    : CATRM_CGRDriverContext(enclosing), vertexCount(vertexCount), shortFaceWarned(&myShortFaceWarned),
      myEnclosing(enclosing)
{
    // The copied base brings the enclosing counts along. If they stayed, 2 old and 1 new would be
    // added back as 3, giving 5.
    skippedCodes.clear();
    if (auto* outer = dynamic_cast<CATRM_CGRPolygonalRepDriverContext*>(&enclosing)) {
        shortFaceWarned = outer->shortFaceWarned;
    }
}

CATRM_CGRPolygonalRepDriverContext::~CATRM_CGRPolygonalRepDriverContext()
{
    for (const auto& [code, count] : skippedCodes) {
        myEnclosing.skippedCodes[code] += count;
    }
}

std::uint64_t CATRM_CGRPolygonalRepDriverContext::VertexCountOf(const CATRM_CGRDriverContext& context)
{
    const auto* polygonal = dynamic_cast<const CATRM_CGRPolygonalRepDriverContext*>(&context);
    return polygonal != nullptr ? polygonal->vertexCount : 0;
}

} // namespace ferrox::internal
