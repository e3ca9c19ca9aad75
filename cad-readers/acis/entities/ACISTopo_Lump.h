#pragma once

#include <cstdint>
#include <string>

#include "base/ACISBase_Entity.h"

namespace ferrox::internal {

// A lump of a body: a chain of lumps through Next, and its first shell.
class ACISTopo_Lump : public ACISBase_Entity {
  DEFINE_STANDARD_RTTIEXT(ACISTopo_Lump, ACISBase_Entity)
public:
  static const std::string kClassName;
  const std::string& ClassName() const override { return kClassName; }
  void Accept(ACISBase_EntityVisitor& visitor) const override;
  void Pointers(ACISBase_PointerFields& fields) override;

  ACISBase_Pointer Next;
  ACISBase_Pointer Shell;
  ACISBase_Pointer Body;
};

}  // namespace ferrox::internal
