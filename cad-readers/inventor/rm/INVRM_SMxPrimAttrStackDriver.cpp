/*
 * Decodes an attribute stack, whose references are handed to the link list reader together with
 * the context.
 */
#include "INVRM_SMxPrimAttrStackDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_LinkListReader.h"
#include "INVRM_ParserHelper.h"

namespace ferrox::internal {

void INVRM_SMxPrimAttrStackDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
                                         INVRM_EntityDriverContext& context) const {
  INVSchema_SMxPrimAttrStack& stack = Entity(entity);
  stack.ListType.TypeCode = INVRM_ParserHelper::ParseTypeCode(view);
  const std::uint32_t count = INVRM_ByteReader::ReadU32(view);
  // A count of 0 leaves ElementType and Attributes as the entity was created, and no bytes are
  // taken for either.
  if (count != 0) {
    INVRM_ByteReader::Skip(view, 4);
    stack.ElementType.TypeCode = INVRM_ParserHelper::ParseTypeCode(view);
    INVRM_LinkListReader::ReadLinks(view, count, stack.Attributes, context);
  }
}

}  // namespace ferrox::internal
