/*
 * Reads a colour's floats in stored order, checking all 16 bytes first so that a short record
 * changes no channel.
 */
#include "INVRM_GRxColorDriver.h"

#include "INVRM_ByteReader.h"

namespace ferrox::internal {

void INVRM_GRxColorDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
                                 INVRM_EntityDriverContext&) const {
  INVRM_ByteReader::Require(view, 16);
  for (float& channel : Entity(entity).Channels) {
    channel = INVRM_ByteReader::ReadFloat(view);
  }
}

}  // namespace ferrox::internal
