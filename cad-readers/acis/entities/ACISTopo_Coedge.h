#pragma once

#include <cstdint>
#include <string>

#include "base/ACISBase_Entity.h"

namespace ferrox::internal {

// A coedge: its edge's use in a loop, a ring through Next and Previous, with the
// coedge of the face across the edge as Partner. Reversed: it runs against its edge.
class ACISTopo_Coedge : public ACISBase_Entity {
  DEFINE_STANDARD_RTTIEXT(ACISTopo_Coedge, ACISBase_Entity)
public:
  static const std::string kClassName;
  const std::string& ClassName() const override { return kClassName; }
  void Accept(ACISBase_EntityVisitor& visitor) const override;
  void Pointers(ACISBase_PointerFields& fields) override;

  ACISBase_Pointer Next;
  ACISBase_Pointer Previous;
  ACISBase_Pointer Partner;
  ACISBase_Pointer Edge;
  ACISBase_Pointer Owner;
  ACISBase_Pointer PCurve;
  bool Reversed = false;
  std::int32_t Value = 0;
};

}  // namespace ferrox::internal
