#pragma once

#include <cstdint>
#include <string>

#include "base/ACISBase_Entity.h"

namespace ferrox::internal {

// A face of a shell on its surface: a chain of faces through Next, and its first loop.
// Reversed: its normal is the surface's reversed.
class ACISTopo_Face : public ACISBase_Entity {
  DEFINE_STANDARD_RTTIEXT(ACISTopo_Face, ACISBase_Entity)
public:
  static const std::string kClassName;
  const std::string& ClassName() const override { return kClassName; }
  void Accept(ACISBase_EntityVisitor& visitor) const override;
  void Pointers(ACISBase_PointerFields& fields) override;

  ACISBase_Pointer Next;
  ACISBase_Pointer Loop;
  ACISBase_Pointer Shell;
  ACISBase_Pointer Subshell;
  ACISBase_Pointer Surface;
  bool Reversed = false;
  bool DoubleSided = false;
  bool Containment = false;  // read only when double-sided
};

}  // namespace ferrox::internal
