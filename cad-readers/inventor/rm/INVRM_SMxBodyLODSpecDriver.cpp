/*
 * Decodes the fixed-size settings of a level of detail.
 */
#include "INVRM_SMxBodyLODSpecDriver.h"

#include "INVRM_ByteReader.h"

namespace ferrox::internal {

void INVRM_SMxBodyLODSpecDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
    INVRM_EntityDriverContext& /*context*/) const {
  INVSchema_SMxBodyLODSpec& spec = Entity(entity);
  // One check for 8 + 8 + 4 bytes up front, so a short record throws before any field is set.
  INVRM_ByteReader::Require(view, 20);
  spec.Value1 = INVRM_ByteReader::ReadDouble(view);
  spec.Value2 = INVRM_ByteReader::ReadDouble(view);
  spec.Value3 = INVRM_ByteReader::ReadU32(view);
}

}  // namespace ferrox::internal
