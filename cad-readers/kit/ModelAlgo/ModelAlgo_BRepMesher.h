#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/ModelAlgo/ModelAlgo_BRepMesherParameters.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"

namespace ferrox {

// Meshes the B-rep parts of a model with OpenCASCADE's incremental mesher
// (in parallel): the parts' B-reps are fed from their readers, one task per
// part, and their bodies meshed, one task per body (bodies that share faces
// or edges in one), on the kit's threads (Base_Threads); the parts then get
// their meshes, and the warnings are logged, in the model's order, so the
// result does not depend on the number of threads. Each face gives one
// triangle set with the face's appearance, else its body's, else the
// part's; triangles with two corners at one position (along a surface's
// pole or a cone's apex) are dropped, so a closed solid gives a closed
// mesh, and a face left without triangles is named in a warning. With
// addToParts the
// polygonal representation of the parameters' level is added to each part
// that has a B-rep (a B-rep without triangles gives an empty one and a
// warning naming the part); without, the representation is only returned
// (the writers mesh B-rep-only parts so). Parts without B-rep stay as they
// are; their shapes are not changed either.
class FERROX_EXPORT ModelAlgo_BRepMesher {
public:
  explicit ModelAlgo_BRepMesher(const ModelAlgo_BRepMesherParameters& parameters = ModelAlgo_BRepMesherParameters());

  void Compute(const ModelData_Model& model, bool addToParts = true) const;
  // The polygonal representation of one part's B-rep (empty for a part
  // without one), made whether or not it is added.
  ModelData_PolyRepresentation Compute(const ModelData_Part& part, bool addToPart = true) const;

private:
  ModelAlgo_BRepMesherParameters myParameters;
};

}  // namespace ferrox
