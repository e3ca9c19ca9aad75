#pragma once

#include <TDocStd_Document.hxx>

#include <cstddef>

#include "kit/ModelData/ModelData_Model.h"

namespace ferrox {

class STEP_FacetedRecords;

// Fills an XCAF document for OpenCASCADE's mesh writers from a kit model:
// each part becomes one shape of faces made from the triangle sets of its
// polygonal representation selected by the level mask (the finest of them,
// else its finest; a part with only a B-rep is meshed at medium granularity
// first), with the sets' colours; assemblies and instances become
// assemblies and components with their names, colours and placements. An
// instance whose placement scales or mirrors (which OpenCASCADE's locations
// cannot hold) places a transformed copy of its part instead. Colours are
// clamped into [0, 1], NaN giving 1.
class Exchange_XCAFWriterBridge {
public:
  // The number of triangles the document holds (0: nothing to write).
  static std::size_t FillMeshes(const ModelData_Model& model, unsigned levelMask,
                                const Handle(TDocStd_Document)& document);

  // The same for OpenCASCADE's STEP writer, of the parts' B-reps in
  // millimetres: bodies with their names, colours of parts, bodies and
  // faces, instances with names, colours and placements. A part without a
  // B-rep gives its triangles as planar faces (Exchange_FacetedShell), or,
  // given `deferred`, as stand-ins of faceted shells whose records it
  // writes; one with neither is skipped with a warning naming it. The
  // number of shapes the document holds (0: nothing to write).
  static std::size_t FillBReps(const ModelData_Model& model, const Handle(TDocStd_Document)& document,
                               STEP_FacetedRecords* deferred = nullptr);
};

}  // namespace ferrox
