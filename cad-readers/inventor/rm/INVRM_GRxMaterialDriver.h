#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_GRxMaterial.h"

namespace ferrox::internal {

// A material: four colours (ambient, diffuse, specular, emission) and a
// float shininess.
class INVRM_GRxMaterialDriver : public INVRM_EntityDriver<INVSchema_GRxMaterial> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
