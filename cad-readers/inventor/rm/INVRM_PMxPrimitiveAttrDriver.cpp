/*
 * Decodes a primitive attribute as a single u32, with no links and no use of the context.
 */
#include "INVRM_PMxPrimitiveAttrDriver.h"

#include "INVRM_ByteReader.h"

namespace ferrox::internal {

void INVRM_PMxPrimitiveAttrDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
    INVRM_EntityDriverContext& /*context*/) const {
  Entity(entity).Code = INVRM_ByteReader::ReadU32(view);
}

}  // namespace ferrox::internal
