#pragma once

#include <optional>
#include <vector>

#include "schema/DS3DXMLSchema_BaseEntity.h"
#include "schema/DS3DXMLSchema_Instance3D.h"
#include "schema/DS3DXMLSchema_RGBAColor.h"

namespace ferrox::internal {

// What the default view changes for one occurrence: its colour, its
// visibility, its placement. The occurrence is the path of instances from
// the top of the product structure; an entry is null when its id named no
// instance. The path stays empty for a property that changes nothing.
class DS3DXMLSchema_DefaultViewProperty : public DS3DXMLSchema_BaseEntity {
public:
  // Red, green, blue, alpha as written; each 1.0 until read.
  using Color = DS3DXMLSchema_RGBAColor;

  void Accept(DS3DXMLBase_EntityVisitor& visitor) const override {
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
  }

  std::vector<const DS3DXMLSchema_Instance3D*> occurrencePath;
  std::optional<Color> color;
  std::vector<double> relativePosition;  // laid out as an instance's relative matrix
  bool visible = true;
};

}  // namespace ferrox::internal
