/*
 * Copies a graphics material's four colours and its shininess into a kit material, without scaling
 * or clamping a value.
 */
#include "INVModelG_MaterialConverter.h"

#include "schema/INVSchema_GRxColor.h"

namespace ferrox::internal {

namespace {

ModelData_Color Colour(const boost::intrusive_ptr<INVSchema_GRxColor>& colour) {
  ModelData_Color out;
  // An absent colour zeroes the fourth channel too, not just the first three.
  for (std::size_t k = 0; k < 4; ++k) out.SetValue(k, colour ? colour->Channels[k] : 0.0f);
  return out;
}

}  // namespace

ModelData_Material INVModelG_MaterialConverter::Convert(const INVSchema_GRxMaterial& material) {
  return ModelData_Material(Colour(material.Ambient), Colour(material.Diffuse), Colour(material.Specular),
                            Colour(material.Emission), material.Shininess);
}

}  // namespace ferrox::internal
