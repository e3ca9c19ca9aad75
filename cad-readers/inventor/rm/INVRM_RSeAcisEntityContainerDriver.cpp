/*
 * Decodes a container of entity references without loading the entities: each stored number is
 * registered with the context's resolver together with the slot it belongs to.
 */
#include "INVRM_RSeAcisEntityContainerDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_EntityLinkResolver.h"
#include "INVRM_ParserHelper.h"
#include "INVRM_RSeIDedDriver.h"

namespace ferrox::internal {

void INVRM_RSeAcisEntityContainerDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
                                               INVRM_EntityDriverContext& context) const {
  INVSchema_RSeAcisEntityContainer& container = Entity(entity);
  INVRM_RSeIDedDriver::PasteInto(view, container.Identity, context);
  container.ListType = INVRM_ParserHelper::ParseTypeCode(view);
  const std::uint32_t count = INVRM_ByteReader::ReadU32(view);
  if (count == 0) {
    return;
  }
  // The element type and the references must all be there before the
  // slots are made.
  INVRM_ByteReader::Require(view, 4 + 4 * std::size_t(count));
  container.ElementType.TypeCode = INVRM_ParserHelper::ParseTypeCode(view);
  // The list gets its final size before the first slot is handed over, so it doesn't grow while
  // links are being registered.
  container.Elements.resize(count);
  for (INVSchema_EntityPtr& slot : container.Elements) {
    // Clears the flag in bit 31 to leave the plain number: a stored 0x80000005 is registered as 5.
    context.Resolver->AddLink(INVRM_ParserHelper::ParseRefBase(view) & 0x7FFFFFFFu, slot);
  }
}

}  // namespace ferrox::internal
