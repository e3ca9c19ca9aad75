#pragma once

#include <cstdint>
#include <string>

#include "ACISGeom_Subtype.h"
#include "base/ACISBase_Entity.h"

namespace ferrox::internal {

// A coedge's curve in the parameters of its face's surface. Kind 0: the
// curve of its own block (Subtype.Curve2d), where Reversed says that it
// runs against that curve, p(s) = curve(−s); the block also names the
// surface, which is the face's. Kinds 1 and 2 (negative: reversed): the
// first or second curve in the parameters of the intcurve that Curve
// names. The offset is added to the curve's (u, v).
class ACISGeom_PCurve : public ACISBase_Entity {
  DEFINE_STANDARD_RTTIEXT(ACISGeom_PCurve, ACISBase_Entity)
public:
  static const std::string kClassName;
  const std::string& ClassName() const override { return kClassName; }
  void Pointers(ACISBase_PointerFields& fields) override;

  std::int32_t Kind = 0;
  bool Reversed = false;
  ACISGeom_Subtype Subtype;
  ACISBase_Pointer Curve;
  double UOffset = 0.0;
  double VOffset = 0.0;
};

}  // namespace ferrox::internal
