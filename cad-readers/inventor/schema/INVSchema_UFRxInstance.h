#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "INVSchema_AcGeMatrix3d.h"
#include "INVSchema_Entity.h"
#include "INVSchema_Node.h"
#include "base/INVBase_EntityVisitor.h"

namespace ferrox::internal {

// One occurrence an assembly places: its name, its placement (null when the
// document stores none) and the node naming the document it places (never
// null).
class INVSchema_UFRxInstance : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "UFRxInstance";
  ~INVSchema_UFRxInstance() override {
    Node.reset();
    Placement.reset();
  }
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this) && Node) Node->Accept(visitor);
    visitor.VisitLeave(*this);
  }

  std::string Name;
  boost::intrusive_ptr<INVSchema_AcGeMatrix3d> Placement;
  boost::intrusive_ptr<INVSchema_Node> Node;
};

}  // namespace ferrox::internal
