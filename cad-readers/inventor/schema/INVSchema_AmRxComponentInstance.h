#pragma once

#include <cstdint>

#include "INVSchema_AcGeMatrix3d.h"
#include "INVSchema_Entity.h"

namespace ferrox::internal {

// The placement of a component in an assembly, filed by its placement id.
class INVSchema_AmRxComponentInstance : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "AmRxComponentInstance";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this) && Transform) {
      Transform->Accept(visitor);
    }
    visitor.VisitLeave(*this);
  }

  boost::intrusive_ptr<INVSchema_AcGeMatrix3d> Transform;
  std::uint32_t PlacementId = 0;
};

}  // namespace ferrox::internal
