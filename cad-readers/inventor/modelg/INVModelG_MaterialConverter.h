#pragma once

#include <initializer_list>

#include "kit/ModelData/ModelData_Material.h"
#include "schema/INVSchema_GRxMaterial.h"

namespace ferrox::internal {

// An Inventor material as the kit's: its ambient, diffuse, specular and
// emission colours channel by channel (an absent colour gives zeros), and
// its shininess unchanged.
class INVModelG_MaterialConverter {
public:
  static ModelData_Material Convert(const INVSchema_GRxMaterial& material);
};

}  // namespace ferrox::internal
