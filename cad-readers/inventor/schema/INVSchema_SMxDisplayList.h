/*
 * Holds one display list record and walks a visitor over it: the head item, the two type codes,
 * the elements in list order, then the matrix. When VisitEnter returns false these are passed
 * over, but VisitLeave still runs.
 */
#pragma once

#include <vector>

#include "INVSchema_AcGeMatrix3d.h"
#include "INVSchema_Entity.h"
#include "INVSchema_RSeTypeCode.h"
#include "INVSchema_SMxDisplayListItem.h"

namespace ferrox::internal {

// A display list: its head item, a typed list of element links and an
// optional matrix.
class INVSchema_SMxDisplayList : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "SMxDisplayList";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      if (Item) {
        Item->Accept(visitor);
      }
      ListType.Accept(visitor);
      ElementType.Accept(visitor);
      for (const auto& element : Elements) {
        // Null links stay in the list and are skipped here, so a count of visited elements can be
        // below Elements.size().
        if (element) {
          element->Accept(visitor);
        }
      }
      if (Transform) {
        Transform->Accept(visitor);
      }
    }
    visitor.VisitLeave(*this);
  }

  boost::intrusive_ptr<INVSchema_SMxDisplayListItem> Item;
  INVSchema_RSeTypeCode ListType;
  INVSchema_RSeTypeCode ElementType;
  std::vector<INVSchema_EntityPtr> Elements;
  boost::intrusive_ptr<INVSchema_AcGeMatrix3d> Transform;
};

}  // namespace ferrox::internal
