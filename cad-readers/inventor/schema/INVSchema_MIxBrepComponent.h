/*
 * Shows a visitor the identity head, if set, and then three type codes; the entries and labels are
 * not walked and must be read from the component itself.
 */
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "INVSchema_Entity.h"
#include "INVSchema_RSeIDed.h"
#include "INVSchema_RSeTypeCode.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

// A B-rep component: a pair list and two labels, texts up to release 2022
// and numbers after it.
class INVSchema_MIxBrepComponent : public INVSchema_Entity {
public:
  using Label = std::variant<std::uint32_t, Base_UTF16String>;
  static constexpr const char* kClassName = "MIxBrepComponent";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      if (Identity) {
        Identity->Accept(visitor);
      }
      // Held by value, the type codes need no null check, and each one is a visit of its own.
      ListType.Accept(visitor);
      KeyType.Accept(visitor);
      ValueType.Accept(visitor);
    }
    visitor.VisitLeave(*this);
  }

  boost::intrusive_ptr<INVSchema_RSeIDed> Identity;
  INVSchema_RSeTypeCode ListType;
  INVSchema_RSeTypeCode KeyType;
  INVSchema_RSeTypeCode ValueType;
  std::vector<std::uint64_t> Entries;
  // Starts as the number alternative, so check which alternative is held before reading a label.
  Label FirstLabel = std::uint32_t(0);
  Label SecondLabel = std::uint32_t(0);
};

}  // namespace ferrox::internal
