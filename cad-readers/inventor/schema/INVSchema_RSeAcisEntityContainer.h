#pragma once

#include <cstdint>
#include <vector>

#include "INVSchema_Entity.h"
#include "INVSchema_RSeIDed.h"
#include "INVSchema_RSeTypeCode.h"

namespace ferrox::internal {

// The container of a B-rep segment's ACIS entity records: its elements are
// links by record number, null where the number names no record read.
class INVSchema_RSeAcisEntityContainer : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "RSeAcisEntityContainer";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      if (Identity) {
        Identity->Accept(visitor);
      }
      ElementType.Accept(visitor);
      for (const INVSchema_EntityPtr& element : Elements) {
        if (element) {
          element->Accept(visitor);
        }
      }
    }
    visitor.VisitLeave(*this);
  }

  boost::intrusive_ptr<INVSchema_RSeIDed> Identity;
  std::uint32_t ListType = 0xFFFFFFFFu;
  INVSchema_RSeTypeCode ElementType;
  std::vector<INVSchema_EntityPtr> Elements;
};

}  // namespace ferrox::internal
