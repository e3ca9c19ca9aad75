#pragma once

#include <string>

#include "INVSchema_Entity.h"
#include "base/INVBase_EntityVisitor.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

// A document an assembly places: no record, but made by the assembly parser
// from the document references. Path is the referenced document's path as
// stored (UTF-8; the conversion takes a ".iam" extension in any letter case
// for an assembly); Name is what the conversion names the element it makes.
class INVSchema_Node : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "Node";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
  }

  std::string Path;
  Base_UTF16String Name;
};

}  // namespace ferrox::internal
