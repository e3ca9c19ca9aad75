/*
 * Passes a visitor down through the switch to the display list it holds, then over the two points,
 * leaving out any link that is null. VisitLeave runs whatever VisitEnter returned, so a visitor
 * can undo there what it set up on entry.
 */
#pragma once

#include "INVSchema_AcGePoint3d.h"
#include "INVSchema_Entity.h"
#include "INVSchema_SMxDisplayListSwitch.h"

namespace ferrox::internal {

// A level of detail of a drawing: its switch and two points.
class INVSchema_SMxDisplayListLOD : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "SMxDisplayListLOD";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      if (Switch) {
        Switch->Accept(visitor);
      }
      if (FirstPoint) {
        FirstPoint->Accept(visitor);
      }
      if (SecondPoint) {
        SecondPoint->Accept(visitor);
      }
    }
    visitor.VisitLeave(*this);
  }

  boost::intrusive_ptr<INVSchema_SMxDisplayListSwitch> Switch;
  boost::intrusive_ptr<INVSchema_AcGePoint3d> FirstPoint;
  boost::intrusive_ptr<INVSchema_AcGePoint3d> SecondPoint;
};

}  // namespace ferrox::internal
