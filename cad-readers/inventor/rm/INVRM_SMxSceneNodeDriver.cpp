/*
 * Decodes the scene node part that a group node begins with, in stream order.
 */
#include "INVRM_SMxSceneNodeDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_LinkListReader.h"
#include "INVRM_RSeIDedDriver.h"

namespace ferrox::internal {

void INVRM_SMxSceneNodeDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
                                     INVRM_EntityDriverContext& context) const {
  INVSchema_SMxSceneNode& node = Entity(entity);
  INVRM_RSeIDedDriver::PasteInto(view, node.Identity, context);
  node.Value1 = INVRM_ByteReader::ReadU32(view);
  // Covers the reference's 4 bytes and the single byte of Value2, so both are known to be there
  // before the link is read.
  INVRM_ByteReader::Require(view, 5);
  INVRM_LinkListReader::ReadLink(view, node.Reference, context);
  node.Value2 = INVRM_ByteReader::ReadU8(view);
}

}  // namespace ferrox::internal
