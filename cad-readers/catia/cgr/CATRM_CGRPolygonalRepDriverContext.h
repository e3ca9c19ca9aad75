#pragma once

#include <cstdint>

#include "cgr/CATRM_CGRDriverContext.h"

namespace ferrox::internal {

// The context of the records below a polygonal representation: a copy of
// the enclosing context (its saved entities gain a reference) with the
// vertex count that indices and lengths read here refer to. It lives on
// the stack of the record that needs it; what is saved into it is dropped
// with it. The record codes met without a driver go back to the enclosing
// context, which warns of them.
class CATRM_CGRPolygonalRepDriverContext : public CATRM_CGRDriverContext
{
public:
    CATRM_CGRPolygonalRepDriverContext(CATRM_CGRDriverContext& enclosing, std::uint64_t vertexCount);
    ~CATRM_CGRPolygonalRepDriverContext() override;
    CATRM_CGRPolygonalRepDriverContext(const CATRM_CGRPolygonalRepDriverContext&) = delete;
    CATRM_CGRPolygonalRepDriverContext& operator=(const CATRM_CGRPolygonalRepDriverContext&) = delete;

    // The vertex count of a context: its own in this class, 0 elsewhere.
    static std::uint64_t VertexCountOf(const CATRM_CGRDriverContext& context);

    std::uint64_t vertexCount;
    // Whether the representation warned of a face short of indices; the
    // flag is the representation's, shared by the contexts made below it.
    bool* shortFaceWarned;

private:
    CATRM_CGRDriverContext& myEnclosing;
    bool myShortFaceWarned = false;
};

} // namespace ferrox::internal
