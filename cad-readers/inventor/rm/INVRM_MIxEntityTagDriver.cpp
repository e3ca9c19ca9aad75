/*
 * Reads an entity tag, whose target stays unfilled until the resolver runs.
 */
#include "INVRM_MIxEntityTagDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_EntityLinkResolver.h"
#include "INVRM_ParserHelper.h"

namespace ferrox::internal {

void INVRM_MIxEntityTagDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
                                     INVRM_EntityDriverContext& context) const {
  INVSchema_MIxEntityTag& tag = Entity(entity);
  INVRM_ByteReader::Require(view, 8);
  // The resolver keeps the address of tag.Target, so the tag must outlive Resolve; a stored
  // 0x80000005 links to record 5.
  context.Resolver->AddLink(INVRM_ParserHelper::ParseRefBase(view) & 0x7FFFFFFFu, tag.Target);
  tag.Tag = INVRM_ByteReader::ReadU32(view);
}

}  // namespace ferrox::internal
