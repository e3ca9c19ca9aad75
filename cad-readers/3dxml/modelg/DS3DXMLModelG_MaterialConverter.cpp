/*
 * Turns colours read from 3DXML into the kit's four-channel colours and keeps no state. Code that
 * needs a complete colour asks IsValidSource first, because the plain conversion passes an unset
 * component of -1 straight through. The conversion of a rendering feature builds each of its
 * colours with the overload that takes a factor.
 */
#include "modelg/DS3DXMLModelG_MaterialConverter.h"

namespace ferrox::internal {

bool DS3DXMLModelG_MaterialConverter::IsValidSource(const DS3DXMLSchema_RGBAColor& color) {
  return color.red >= 0.0f && color.green >= 0.0f && color.blue >= 0.0f && color.alpha >= 0.0f;
}

ModelData_Color DS3DXMLModelG_MaterialConverter::Convert(const DS3DXMLSchema_RGBAColor& color) {
  ModelData_Color result;
  result.SetValue(0, color.red);
  result.SetValue(1, color.green);
  result.SetValue(2, color.blue);
  result.SetValue(3, color.alpha);
  return result;
}

ModelData_Color DS3DXMLModelG_MaterialConverter::Convert(const DS3DXMLSchema_RenderingFeature::ColorAttr& color,
                                                         double factor) {
  // Red 0.5 with a factor of 0.8 gives 0.4; a product above 1 stays above 1.
  return ModelData_Color(static_cast<float>(color.red * factor), static_cast<float>(color.green * factor),
                         static_cast<float>(color.blue * factor), 1.0f);
}

DS3DXMLModelG_MaterialConverter::Material DS3DXMLModelG_MaterialConverter::Convert(
    const DS3DXMLSchema_RenderingFeature& feature) {
  Material material;
  material.ambient = Convert(feature.ambientColor, feature.ambientCoef);
  material.diffuse = Convert(feature.diffuseColor, feature.diffuseCoef);
  material.specular = Convert(feature.specularColor, feature.specularCoef);
  material.emissive = Convert(feature.emissiveColor, feature.emissiveCoef);
  return material;
}

}  // namespace ferrox::internal
