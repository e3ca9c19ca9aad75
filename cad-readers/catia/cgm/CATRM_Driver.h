#pragma once

#include "cgm/CATRM_CGMSourceParser.h"

namespace ferrox::internal {

// The record driver of an entity class or of a value that records embed:
// decodes the record that follows the linked ids into the entity, through
// the parser's bounded cursor. A read past the record or a count that the
// remaining bytes cannot hold raises CATRM_InvalidSource. The entity drivers
// are specialised in CATRM_RecordDrivers.h; the maps' in CATRM_MapDrivers.h.
template <class T>
class CATRM_Driver
{
public:
    void Paste(CATRM_CGMSourceParser& parser, T& value);
};

} // namespace ferrox::internal
