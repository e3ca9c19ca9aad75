#pragma once

#include <TDocStd_Document.hxx>

#include <cstddef>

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
class Exchange_XCAFWriterBridge {
public:
  // The number of triangles the document holds (0: nothing to write).
  static std::size_t FillMeshes(const ModelData_Model& model, unsigned levelMask,
                                const Handle(TDocStd_Document)& document);
};

}  // namespace ferrox
