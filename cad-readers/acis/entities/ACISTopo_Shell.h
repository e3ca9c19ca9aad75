#pragma once

#include <cstdint>
#include <string>

#include "base/ACISBase_Entity.h"

namespace ferrox::internal {

// A shell of a lump: a chain of shells through Next, and its first face.
class ACISTopo_Shell : public ACISBase_Entity {
  DEFINE_STANDARD_RTTIEXT(ACISTopo_Shell, ACISBase_Entity)
public:
  static const std::string kClassName;
  const std::string& ClassName() const override { return kClassName; }
  void Accept(ACISBase_EntityVisitor& visitor) const override;
  void Pointers(ACISBase_PointerFields& fields) override;

  ACISBase_Pointer Next;
  ACISBase_Pointer Subshell;
  ACISBase_Pointer Face;
  ACISBase_Pointer Wire;
  ACISBase_Pointer Lump;
};

}  // namespace ferrox::internal
