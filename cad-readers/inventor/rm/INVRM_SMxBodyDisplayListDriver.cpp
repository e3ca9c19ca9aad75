/*
 * Decodes a body node's display list, where the release in the context decides at which offset the
 * builder starts.
 */
#include "INVRM_SMxBodyDisplayListDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_LinkListReader.h"
#include "INVRM_SMxBodyDLBuilderDriver.h"

namespace ferrox::internal {

void INVRM_SMxBodyDisplayListDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
    INVRM_EntityDriverContext& context) const {
  INVSchema_SMxBodyDisplayList& list = Entity(entity);
  INVRM_LinkListReader::ReadLink(view, list.Reference, context);
  // Release 2019 skips the 8 bytes; release 2020 goes straight to the builder.
  if (context.Release <= 2019) {
    INVRM_ByteReader::Skip(view, 8);
  }
  list.Builder = new INVSchema_SMxBodyDLBuilder();
  INVRM_SMxBodyDLBuilderDriver().Paste(view, list.Builder, context);
}

}  // namespace ferrox::internal
