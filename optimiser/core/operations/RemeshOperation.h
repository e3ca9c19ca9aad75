#pragma once
// The optimiser's remesh operation: every mesh of an asset replaced by a
// field-aligned quad (or quad-dominant) mesh of a requested size.
#include "base/Status.h"
#include "remesher/Remesh.h"

namespace tsnx {

class Asset;

// Target kinds: 0 vertex count, 1 face count, 2 vertex percentage, 3 face
// percentage. Fills the request from the kind and number (and the setting
// remeshing:quadDominant); counts must be whole 32-bit numbers above 0,
// percentages above 0. Failures have code 1 and leave the count unset.
tsn::Status checkRemeshTarget(tsn::Status& status, int kind, tsn::RemeshRequest& request, double number);

// Cleans every mesh, checks the target, then remeshes the meshes in order.
// A failing mesh stops the loop with its status ("Remeshing of mesh <i>
// failed." when the remesher gives none); earlier meshes stay remeshed.
tsn::Status remeshAsset(tsn::Status& status, Asset& asset, int kind, double number);

} // namespace tsnx
