#pragma once

#include <cstdint>

#include "INVSchema_Entity.h"
#include "INVSchema_SMxDisplayListLOD.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

// The drawing of one body or face, named by its sub-shape identifier.
class INVSchema_SMxBodyDLEntity : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "SMxBodyDLEntity";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      if (LOD) {
        LOD->Accept(visitor);
      }
    }
    visitor.VisitLeave(*this);
  }

  boost::intrusive_ptr<INVSchema_SMxDisplayListLOD> LOD;
  std::uint32_t SubshapeId = 0;
  std::uint32_t Value1 = 0;
  Base_UTF16String Name;
};

}  // namespace ferrox::internal
