#pragma once

#include <gp_Trsf.hxx>

#include <cstddef>

#include "kit/ModelData/ModelData_Model.h"

namespace tsnx {
class Asset;
}

namespace ferrox {

// Fills the optimiser's scene model from a kit model, for the optimiser's
// writers: one node under the root per part instance path (named after the
// instance, else the part), whose mesh holds the part's triangle sets of the
// polygonal representation the level mask selects (the finest of them, else
// the part's finest; a part with only a B-rep is meshed at medium
// granularity first), placed by the instances above it and then by outer.
// The placements, which may scale or mirror, are applied to the points
// (a mirror turns the windings back), so every node keeps the identity.
// Each distinct appearance becomes one material with its colour as the base
// colour (clamped into [0, 1], NaN giving 1); a set without one takes its
// part's, else the nearest instance's or assembly's above it. A part whose
// content cannot be read is left out, with the level-4 line "Failed to read
// the content of <part name>: <text>".
class Exchange_AssetWriterBridge {
public:
  // The number of triangles the asset holds (0: nothing to write). Throws
  // Base_Exception for a structure deeper than 1024 levels.
  static std::size_t Fill(const ModelData_Model& model, unsigned levelMask, const gp_Trsf& outer,
                          tsnx::Asset& asset);
};

}  // namespace ferrox
