#pragma once

#include "cgm/CATRM_CGMSourceParser.h"

namespace ferrox::internal {

// The record driver of an entity class: decodes the record that follows the
// linked ids into the entity. The geometry records are decoded by the
// drivers of the geometry reconstruction; until then a record's body is
// left as it stands.
template <class T>
class CATRM_Driver
{
public:
    void Paste(CATRM_CGMSourceParser&, T&) {}
};

} // namespace ferrox::internal
