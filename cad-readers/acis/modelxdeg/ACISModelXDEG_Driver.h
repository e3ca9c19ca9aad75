#pragma once

#include <BRepTools_ReShape.hxx>

#include "entities/ACISTopo_Body.h"
#include "kit/Generator/Base_GDriverApplier.h"
#include "kit/Generator/Base_GeneratorImplV2.h"

namespace ferrox::internal {

// The generator's driver for ACIS entities: a vertex becomes a
// TopoDS_Vertex, an edge one TopoDS_Edge (shared by its coedges, running
// from the ACIS start vertex to the end vertex), a face a TopoDS_Face on its
// surface with one wire per loop, and a body its solid, shell or compound,
// repaired by ShapeFix and placed by its transform. Each result is a
// TopoDS_HShape. A face's result is the face as built; the replacements that
// the repair and the transform made are recorded in the reshape record.
//
// What cannot be built is left out with a warning "ACIS: face <id> left
// out: <reason>" (or edge, or body), and the rest is still converted: a body
// with a face left out becomes a shell. No exception leaves the driver.
class ACISModelXDEG_Driver : public Base_GDriverApplier<Base_TransientEntity> {
public:
  // resabs: the data's point tolerance, the initial tolerance of the
  // shapes built.
  ACISModelXDEG_Driver(double resabs, const Handle(BRepTools_ReShape)& reshape);

  void operator()(const Base_TransientEntity& entity, Handle(Standard_Transient)& result,
                  Base_GDriverContext& context) override;

  // The largest tolerance the repair may give an edge or a vertex, in the
  // data's units (the vertices of real intcurve edges lie up to 5.4e-4
  // centimetre off their curves).
  static constexpr double kMaxTolerance = 1e-2;

private:
  // A tolerant edge's or vertex's tolerance, kept between the data's
  // resolution and the largest tolerance the repair may give.
  double OwnTolerance(double tolerance) const;
  Handle(Standard_Transient) BuildBody(const opencascade::handle<ACISTopo_Body>& body, Base_GDriverContext& context);

  double myTolerance;
  Handle(BRepTools_ReShape) myReshape;
};

}  // namespace ferrox::internal
