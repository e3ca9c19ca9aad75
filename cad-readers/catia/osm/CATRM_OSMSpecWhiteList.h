#pragma once

#include "schema/CATSchema_SpecObject.h"

namespace ferrox::internal {

// The early-object types that keep their bodies and relation records where
// the white list applies: the annotation types whose drivers follow links,
// the dimension pieces those drivers read, and the part-side annotation
// types. Every other type (and an object without a type name) is skipped.
class CATRM_OSMSpecWhiteList
{
public:
    static bool IsToSkip(const CATSchema_SpecObject& object);
};

} // namespace ferrox::internal
