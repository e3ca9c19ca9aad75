/*
 * Leads a visitor through the identity head and then the entity tag, whose own Accept goes on to
 * the record it links to, so a walk from here can reach other records of the section.
 */
#pragma once

#include <cstdint>

#include "INVSchema_Entity.h"
#include "INVSchema_MIxEntityTag.h"
#include "INVSchema_RSeIDed.h"

namespace ferrox::internal {

// The wrapper of one ACIS entity in a B-rep segment.
class INVSchema_RSeAcisEntityWrapper : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "RSeAcisEntityWrapper";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      if (Identity) {
        Identity->Accept(visitor);
      }
      if (EntityTag) {
        EntityTag->Accept(visitor);
      }
    }
    visitor.VisitLeave(*this);
  }

  boost::intrusive_ptr<INVSchema_RSeIDed> Identity;
  // The three values are not visited separately; a visitor reads them from the wrapper.
  std::uint32_t Value1 = 0;
  std::uint8_t Value2 = 0;
  boost::intrusive_ptr<INVSchema_MIxEntityTag> EntityTag;
  std::uint32_t Value3 = 0;
};

}  // namespace ferrox::internal
