#pragma once

#include <cstdint>
#include <string>

#include "base/ACISBase_Entity.h"

namespace ferrox::internal {

// An edge: its vertices at its curve's parameters, one of its coedges, and its curve (none for
// a degenerate edge). Reversed: it runs against its curve.
class ACISTopo_Edge : public ACISBase_Entity {
  DEFINE_STANDARD_RTTIEXT(ACISTopo_Edge, ACISBase_Entity)
public:
  static const std::string kClassName;
  const std::string& ClassName() const override { return kClassName; }
  void Accept(ACISBase_EntityVisitor& visitor) const override;
  void Pointers(ACISBase_PointerFields& fields) override;

  ACISBase_Pointer Start;
  ACISBase_Pointer End;
  ACISBase_Pointer Coedge;
  ACISBase_Pointer Curve;
  double StartParameter = 0.0;
  double EndParameter = 0.0;
  bool Reversed = false;
  std::string Convexity;
  // A tolerant edge's or vertex's own tolerance; 0 where the file gives
  // none (the data's absolute resolution applies).
  double Tolerance = 0.0;
};

}  // namespace ferrox::internal
