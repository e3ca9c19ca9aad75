#pragma once

#include "kit/ModelData/ModelData_Color.h"
#include "schema/DS3DXMLSchema_RGBAColor.h"
#include "schema/DS3DXMLSchema_RenderingFeature.h"

namespace ferrox::internal {

// Colours of 3DXML data as the kit's colours.
class DS3DXMLModelG_MaterialConverter {
public:
  // The four colours and the shininess of a rendering feature.
  struct Material {
    ModelData_Color ambient;
    ModelData_Color diffuse;
    ModelData_Color specular;
    ModelData_Color emissive;
    float shininess = 0.0f;
  };

  // Whether all four components are set (zero or more; NaN is not).
  static bool IsValidSource(const DS3DXMLSchema_RGBAColor& color);
  // The components copied unchanged: no test, no clamping.
  static ModelData_Color Convert(const DS3DXMLSchema_RGBAColor& color);
  // (red, green, blue) times the factor, computed in double; alpha 1.
  static ModelData_Color Convert(const DS3DXMLSchema_RenderingFeature::ColorAttr& color, double factor);
  // Each colour times its coefficient; shininess 0.
  static Material Convert(const DS3DXMLSchema_RenderingFeature& feature);
};

}  // namespace ferrox::internal
