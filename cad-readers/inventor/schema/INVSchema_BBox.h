#pragma once

#include "INVSchema_AcGePoint3d.h"
#include "INVSchema_Entity.h"

namespace ferrox::internal {

// A box of two corners; visitors do not see the corners.
class INVSchema_BBox : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "BBox";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
  }

  boost::intrusive_ptr<INVSchema_AcGePoint3d> FirstCorner;
  boost::intrusive_ptr<INVSchema_AcGePoint3d> SecondCorner;
};

}  // namespace ferrox::internal
