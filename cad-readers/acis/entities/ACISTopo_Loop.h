#pragma once

#include <cstdint>
#include <string>

#include "base/ACISBase_Entity.h"

namespace ferrox::internal {

// A loop of a face: a chain of loops through Next, and its first coedge.
class ACISTopo_Loop : public ACISBase_Entity {
  DEFINE_STANDARD_RTTIEXT(ACISTopo_Loop, ACISBase_Entity)
public:
  static const std::string kClassName;
  const std::string& ClassName() const override { return kClassName; }
  void Accept(ACISBase_EntityVisitor& visitor) const override;
  void Pointers(ACISBase_PointerFields& fields) override;

  ACISBase_Pointer Next;
  ACISBase_Pointer Coedge;
  ACISBase_Pointer Face;
};

}  // namespace ferrox::internal
