#pragma once

#include <memory>
#include <vector>

#include "INVSchema_Entity.h"
#include "INVSchema_UFRxInstance.h"
#include "base/INVBase_EntityVisitor.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

// An assembly document's root: the occurrences it places, in the order the
// document stores them, and the folder the document was saved in (where the
// stored paths of the placed documents are relative to).
class INVSchema_UFRxAssembly : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "UFRxAssembly";
  ~INVSchema_UFRxAssembly() override {
    Directory = Base_UTF16String();
    while (!Instances.empty()) Instances.pop_back();
  }
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      for (const auto& instance : Instances) instance->Accept(visitor);
    }
    visitor.VisitLeave(*this);
  }

  std::vector<std::shared_ptr<INVSchema_UFRxInstance>> Instances;
  Base_UTF16String Directory;
};

}  // namespace ferrox::internal
