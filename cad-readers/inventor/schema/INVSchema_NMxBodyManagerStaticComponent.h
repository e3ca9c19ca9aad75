/*
 * Walks two type codes and then the body entries in list order, passing over null ones, provided
 * VisitEnter returns true.
 */
#pragma once

#include <vector>

#include "INVSchema_Entity.h"
#include "INVSchema_NMxStaticBodyEntry.h"
#include "INVSchema_RSeTypeCode.h"

namespace ferrox::internal {

// The body manager's static component: a typed list of static body entries.
class INVSchema_NMxBodyManagerStaticComponent : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "NMxBodyManagerStaticComponent";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      ListType.Accept(visitor);
      ElementType.Accept(visitor);
      for (const auto& entry : BodyEntries) {
        if (entry) {
          entry->Accept(visitor);
        }
      }
    }
    visitor.VisitLeave(*this);
  }

  // Releases the entries from last to first: three entries go in the order 2, 1, 0. An entry that
  // is still referenced elsewhere outlives the list.
  ~INVSchema_NMxBodyManagerStaticComponent() override {
    while (!BodyEntries.empty()) {
      BodyEntries.pop_back();
    }
  }

  INVSchema_RSeTypeCode ListType;
  INVSchema_RSeTypeCode ElementType;
  std::vector<boost::intrusive_ptr<INVSchema_NMxStaticBodyEntry>> BodyEntries;
};

}  // namespace ferrox::internal
