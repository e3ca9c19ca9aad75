#pragma once

#include "kit/Base/Base_ByteView.h"
#include "schema/CATSchema_SpecObject.h"

namespace ferrox::internal {

class CATRM_OSMReadersContext;

// Reads one object's relation record: the header's two links into the
// object's relation members, then the attributes' links (early objects:
// two link lists per attribute; others: the links of each named attribute).
// Names that the object has no attribute for have their links read and
// dropped. In indexed containers, a record of an object that the white list
// skips is passed over by its length, except in a product.
class CATRM_SpecRelationReader
{
public:
    static void Read(ferrox::Base_ByteView& view, CATRM_OSMReadersContext& context, CATSchema_SpecObject& object);
};

} // namespace ferrox::internal
