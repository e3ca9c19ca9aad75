/*
 * Turns stored references into slots registered with the resolver, which fills them later.
 */
#include "INVRM_LinkListReader.h"

#include "INVRM_ByteReader.h"
#include "INVRM_EntityLinkResolver.h"
#include "INVRM_ParserHelper.h"

namespace ferrox::internal {

void INVRM_LinkListReader::ReadLink(Base_ByteView& view, INVSchema_EntityPtr& slot,
                                    INVRM_EntityDriverContext& context) {
  context.Resolver->AddLink(INVRM_ParserHelper::ParseRefBase(view) & 0x7FFFFFFFu, slot);
}

void INVRM_LinkListReader::ReadLinks(Base_ByteView& view, std::uint32_t count, std::vector<INVSchema_EntityPtr>& slots,
                                     INVRM_EntityDriverContext& context) {
  INVRM_ByteReader::Require(view, 4 * std::size_t(count));
  // The list gets its full size before any slot's address is handed out; growing it afterwards
  // would leave the resolver with dangling pointers.
  slots.assign(count, nullptr);
  for (INVSchema_EntityPtr& slot : slots) {
    ReadLink(view, slot, context);
  }
}

}  // namespace ferrox::internal
