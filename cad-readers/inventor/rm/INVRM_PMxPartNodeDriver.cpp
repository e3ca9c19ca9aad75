/*
 * Decodes a part node wholly through two nested drivers; the material has no offset of its own and
 * is found only because the component-node driver stops exactly at its end.
 */
#include "INVRM_PMxPartNodeDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_GRxMaterialDriver.h"
#include "INVRM_UCxComponentNodeDriver.h"

namespace ferrox::internal {

void INVRM_PMxPartNodeDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
    INVRM_EntityDriverContext& context) const {
  INVSchema_PMxPartNode& node = Entity(entity);
  node.ComponentNode = new INVSchema_UCxComponentNode();
  INVRM_UCxComponentNodeDriver().Paste(view, node.ComponentNode, context);
  node.Material = new INVSchema_GRxMaterial();
  INVRM_GRxMaterialDriver().Paste(view, node.Material, context);
}

}  // namespace ferrox::internal
