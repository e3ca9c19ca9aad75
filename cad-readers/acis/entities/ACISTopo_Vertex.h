#pragma once

#include <cstdint>
#include <string>

#include "base/ACISBase_Entity.h"

namespace ferrox::internal {

// A vertex: one of its edges and its point.
class ACISTopo_Vertex : public ACISBase_Entity {
  DEFINE_STANDARD_RTTIEXT(ACISTopo_Vertex, ACISBase_Entity)
public:
  static const std::string kClassName;
  const std::string& ClassName() const override { return kClassName; }
  void Accept(ACISBase_EntityVisitor& visitor) const override;
  void Pointers(ACISBase_PointerFields& fields) override;

  ACISBase_Pointer Edge;
  ACISBase_Pointer Point;
  std::int32_t Value = 0;
  // A tolerant edge's or vertex's own tolerance; 0 where the file gives
  // none (the data's absolute resolution applies).
  double Tolerance = 0.0;
};

}  // namespace ferrox::internal
