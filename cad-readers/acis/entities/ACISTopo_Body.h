#pragma once

#include <cstdint>
#include <string>

#include "base/ACISBase_Entity.h"

namespace ferrox::internal {

// A body: its first lump, a wire, and the transform applied to all of it.
class ACISTopo_Body : public ACISBase_Entity {
  DEFINE_STANDARD_RTTIEXT(ACISTopo_Body, ACISBase_Entity)
public:
  static const std::string kClassName;
  const std::string& ClassName() const override { return kClassName; }
  void Accept(ACISBase_EntityVisitor& visitor) const override;
  void Pointers(ACISBase_PointerFields& fields) override;

  ACISBase_Pointer Lump;
  ACISBase_Pointer Wire;
  ACISBase_Pointer Transform;
};

}  // namespace ferrox::internal
