/*
 * Reads a material stored as one run of 4 * 16 + 4 = 68 bytes, lending the colour driver each new
 * colour in turn.
 */
#include "INVRM_GRxMaterialDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_GRxColorDriver.h"

namespace ferrox::internal {

void INVRM_GRxMaterialDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
                                    INVRM_EntityDriverContext& context) const {
  INVSchema_GRxMaterial& material = Entity(entity);
  const INVRM_GRxColorDriver colours;
  // The order of this list is the stored order.
  for (auto* colour : {&material.Ambient, &material.Diffuse, &material.Specular, &material.Emission}) {
    *colour = new INVSchema_GRxColor();
    colours.Paste(view, *colour, context);
  }
  material.Shininess = INVRM_ByteReader::ReadFloat(view);
}

}  // namespace ferrox::internal
