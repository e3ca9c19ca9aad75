/*
 * Holds three doubles, zero until set; as a leaf it ignores what VisitEnter returns and calls
 * VisitLeave straight after it.
 */
#pragma once

#include "INVSchema_Entity.h"
#include "base/INVBase_EntityVisitor.h"

namespace ferrox::internal {

class INVSchema_AcGePoint3d : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "AcGePoint3d";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
  }

  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
};

}  // namespace ferrox::internal
