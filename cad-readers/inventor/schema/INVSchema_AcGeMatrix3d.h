#pragma once

#include "INVSchema_Entity.h"
#include "base/INVBase_EntityVisitor.h"
#include "kit/Base/Base_Array2D.h"

namespace ferrox::internal {

// A 4 x 4 matrix, row-major; rows 0 to 2 are an affine placement whose
// column 3 is the translation. Empty until pasted.
class INVSchema_AcGeMatrix3d : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "AcGeMatrix3d";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
  }

  Base_Array2D<double> Matrix;
};

}  // namespace ferrox::internal
