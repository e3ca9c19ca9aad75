/*
 * Decodes a group node: the scene node part first, through its own driver, then the child
 * references from the same view.
 */
#include "INVRM_SMxGroupNodeDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_LinkListReader.h"
#include "INVRM_ParserHelper.h"
#include "INVRM_SMxSceneNodeDriver.h"

namespace ferrox::internal {

void INVRM_SMxGroupNodeDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
                                     INVRM_EntityDriverContext& context) const {
  INVSchema_SMxGroupNode& node = Entity(entity);
  node.SceneNode = new INVSchema_SMxSceneNode();
  INVRM_SMxSceneNodeDriver().Paste(view, node.SceneNode, context);
  node.ListType.TypeCode = INVRM_ParserHelper::ParseTypeCode(view);
  const std::uint32_t count = INVRM_ByteReader::ReadU32(view);
  // An empty list ends at its count, with no element type code after it, so reading one here would
  // take bytes of what follows.
  if (count != 0) {
    node.ElementType.TypeCode = INVRM_ParserHelper::ParseTypeCode(view);
    INVRM_LinkListReader::ReadLinks(view, count, node.Children, context);
  }
}

}  // namespace ferrox::internal
