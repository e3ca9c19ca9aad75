/*
 * Passes a visitor to the model's root through a run-time cast, which gives null for a null root.
 */
#include "base/DS3DXMLBase_Model.h"

#include "base/DS3DXMLBase_Visitable.h"

namespace ferrox::internal {

void DS3DXMLBase_Model::Accept(DS3DXMLBase_EntityVisitor& visitor) const {
  if (const auto* root = dynamic_cast<const DS3DXMLBase_Visitable*>(myRoot)) root->Accept(visitor);
}

}  // namespace ferrox::internal
