#pragma once

#include <array>
#include <cstdint>

#include "INVSchema_Entity.h"
#include "INVSchema_SMxBodyDLLODSet.h"

namespace ferrox::internal {

// The builder of a body display list: an inline identity head, five words,
// the level-of-detail set and two doubles.
class INVSchema_SMxBodyDLBuilder : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "SMxBodyDLBuilder";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      if (LODSet) {
        LODSet->Accept(visitor);
      }
    }
    visitor.VisitLeave(*this);
  }

  std::uint32_t Id = 0;
  std::uint16_t Value = 0;
  std::array<std::uint32_t, 5> Words{};
  boost::intrusive_ptr<INVSchema_SMxBodyDLLODSet> LODSet;
  std::array<double, 2> Reals{};
};

}  // namespace ferrox::internal
