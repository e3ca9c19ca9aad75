#pragma once

#include <cstdint>
#include <memory>

#include "INVSchema_BBox.h"
#include "INVSchema_Entity.h"
#include "ValueList.h"

namespace ferrox::internal {

// A static body entry: the id body nodes name it by, whether those bodies
// are shown, a kind, two value lists and a bounding box.
class INVSchema_NMxStaticBodyEntry : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "NMxStaticBodyEntry";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      if (Bounds) {
        Bounds->Accept(visitor);
      }
    }
    visitor.VisitLeave(*this);
  }

  std::uint32_t EntryId = 0;
  std::unique_ptr<ValueList> FirstList;
  std::uint32_t Visible = 0;
  std::uint32_t Kind = 0;
  std::unique_ptr<ValueList> SecondList;
  boost::intrusive_ptr<INVSchema_BBox> Bounds;
};

}  // namespace ferrox::internal
