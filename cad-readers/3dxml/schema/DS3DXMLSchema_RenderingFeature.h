#pragma once

#include <cstdint>
#include <string>

#include "schema/DS3DXMLSchema_BaseEntity.h"

namespace ferrox::internal {

// The rendering data of a material: four colours and their coefficients,
// from an Osm document. Every value is 0.0 until read.
class DS3DXMLSchema_RenderingFeature : public DS3DXMLSchema_BaseEntity {
public:
  struct ColorAttr {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
  };

  void Accept(DS3DXMLBase_EntityVisitor& visitor) const override {
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
  }

  ColorAttr ambientColor;
  ColorAttr diffuseColor;
  ColorAttr specularColor;
  ColorAttr emissiveColor;
  double ambientCoef = 0.0;
  double diffuseCoef = 0.0;
  double specularCoef = 0.0;
  double emissiveCoef = 0.0;
  // A link target that the reader never fills: no entry, the undefined id.
  std::string targetFile;
  std::uint64_t targetId = ~std::uint64_t(0);
};

}  // namespace ferrox::internal
