#pragma once

#include <string>
#include <vector>

#include "cgr/CATCGRSchema_Entities.h"

namespace ferrox::internal {

// The tessellation classes that only 3DXML representation documents hold:
// named material references, edge sets of polylines with their line
// attributes. They are read and visited; the conversion turns none of them
// into geometry.

// A named material ("CATMatReference"), the target of material links.
class CATCGRSchema_CATMatReference : public CATCGRSchema_Entity {
public:
  void Accept(CATBase_CGREntityVisitor& visitor) const override;
  std::string name;
};

// A line's look: thickness, line type and colour.
class CATCGRSchema_LineAttributes : public CATCGRSchema_Entity {
public:
  void Accept(CATBase_CGREntityVisitor& visitor) const override;
  double thickness = 1.0;
  std::string lineType;
  CATCGRSchema_Ptr<CATCGRSchema_RGBAColor> color;
};

// A polyline's vertices in the order written.
class CATCGRSchema_Polyline : public CATCGRSchema_Entity {
public:
  void Accept(CATBase_CGREntityVisitor& visitor) const override;
  std::vector<CATCGRSchema_Point> vertices;
};

// A polygonal representation's set of polylines, listed after its faces.
// Destroying it releases the line attributes first, then the polylines from
// the last to the first.
class CATCGRSchema_Edges : public CATCGRSchema_PrimitiveSet {
public:
  ~CATCGRSchema_Edges() override;
  void Accept(CATBase_CGREntityVisitor& visitor) const override;
  std::vector<CATCGRSchema_Ptr<CATCGRSchema_Polyline>> polylines;
  CATCGRSchema_Ptr<CATCGRSchema_LineAttributes> lineAttributes;
};

}  // namespace ferrox::internal
