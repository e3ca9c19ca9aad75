#pragma once

#include <string>
#include <vector>

#include "schema/DS3DXMLSchema_BaseEntity.h"
#include "schema/DS3DXMLSchema_Reference3D.h"

namespace ferrox::internal {

// One placement of a reference inside another ("Instance3D"). The relative
// matrix holds m0..m11 in document order: three columns of the linear part,
// then the translation; 12 numbers in a well-formed file.
class DS3DXMLSchema_Instance3D : public DS3DXMLSchema_BaseEntity {
public:
  void Accept(DS3DXMLBase_EntityVisitor& visitor) const override {
    DS3DXMLSchema_Visit(*this, visitor, [&] {
      if (instanceOf) instanceOf->Accept(visitor);
    });
  }

  std::string name;
  std::vector<double> relativeMatrix;
  const DS3DXMLSchema_Reference3D* aggregatedBy = nullptr;
  const DS3DXMLSchema_Reference3D* instanceOf = nullptr;
};

}  // namespace ferrox::internal
