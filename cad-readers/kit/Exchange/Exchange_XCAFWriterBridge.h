#pragma once

#include <TDocStd_Document.hxx>
#include <TopoDS_Shell.hxx>

#include <cstddef>
#include <functional>

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Exchange_FacetedShell.h"
#include "kit/ModelData/ModelData_Model.h"

namespace ferrox {

// Fills an XCAF document for OpenCASCADE's mesh writers from a kit model:
// each part becomes one shape of faces made from the triangle sets of its
// polygonal representation selected by the level mask (the finest of them,
// else its finest; a part with only a B-rep is meshed at medium granularity
// first), with the sets' colours; assemblies and instances become
// assemblies and components with their names, colours and placements. An
// instance whose placement scales or mirrors (which OpenCASCADE's locations
// cannot hold) places a transformed copy of its part instead. Colours are
// clamped into [0, 1], NaN giving 1.
class FERROX_EXPORT Exchange_XCAFWriterBridge {
public:
  // The number of triangles the document holds (0: nothing to write).
  static std::size_t FillMeshes(const ModelData_Model& model, unsigned levelMask,
                                const Handle(TDocStd_Document)& document);

  // The same for OpenCASCADE's STEP writer, of the parts' B-reps in
  // millimetres: bodies with their names, colours of parts, bodies and
  // faces, instances with names, colours and placements. A part without a
  // B-rep gives its triangles as planar faces (Exchange_FacetedShell), or,
  // given `defer`, the shell `defer` makes of them (the STEP writer's
  // stand-ins of faceted shells whose records it writes itself); one with
  // neither is skipped with a warning naming it. The number of shapes the
  // document holds (0: nothing to write).
  using Deferral = std::function<TopoDS_Shell(Exchange_FacetedShell::Facets)>;
  static std::size_t FillBReps(const ModelData_Model& model, const Handle(TDocStd_Document)& document,
                               const Deferral& defer = {});
};

}  // namespace ferrox
