/*
 * Hands the stream to the visitor; there are no children to walk.
 */
#include "storage/CATRM_StgStream.h"

#include "storage/CATRM_StgObjectVisitor.h"

namespace ferrox::internal {

void CATRM_StgStream::Accept(CATRM_StgObjectVisitor& visitor) const
{
    visitor.VisitStream(*this);
}

} // namespace ferrox::internal
