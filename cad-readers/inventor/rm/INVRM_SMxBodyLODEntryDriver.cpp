/*
 * Decodes one level-of-detail entry, whose total size is 24 or 25 bytes depending on the release
 * in the context.
 */
#include "INVRM_SMxBodyLODEntryDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_SMxBodyLODSpecDriver.h"

namespace ferrox::internal {

void INVRM_SMxBodyLODEntryDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
    INVRM_EntityDriverContext& context) const {
  INVSchema_SMxBodyLODEntry& lodEntry = Entity(entity);
  lodEntry.Spec = new INVSchema_SMxBodyLODSpec();
  INVRM_SMxBodyLODSpecDriver().Paste(view, lodEntry.Spec, context);
  // Release 2022 stores four bytes and 2023 stores five; with four, the last element of Bytes
  // isn't written here.
  const std::size_t stored = context.Release >= 2023 ? 5 : 4;
  INVRM_ByteReader::Require(view, stored);
  for (std::size_t i = 0; i < stored; ++i) {
    lodEntry.Bytes[i] = INVRM_ByteReader::ReadU8(view);
  }
}

}  // namespace ferrox::internal
