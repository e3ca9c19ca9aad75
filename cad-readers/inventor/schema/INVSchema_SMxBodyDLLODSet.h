#pragma once

#include <vector>

#include "INVSchema_Entity.h"
#include "INVSchema_RSeTypeCode.h"
#include "INVSchema_SMxBodyLODEntry.h"

namespace ferrox::internal {

// The levels of detail of a body display list, a typed list of entries.
class INVSchema_SMxBodyDLLODSet : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "SMxBodyDLLODSet";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      ListType.Accept(visitor);
      ElementType.Accept(visitor);
      for (const auto& entry : Entries) {
        if (entry) {
          entry->Accept(visitor);
        }
      }
    }
    visitor.VisitLeave(*this);
  }

  INVSchema_RSeTypeCode ListType;
  INVSchema_RSeTypeCode ElementType;
  std::vector<boost::intrusive_ptr<INVSchema_SMxBodyLODEntry>> Entries;
};

}  // namespace ferrox::internal
