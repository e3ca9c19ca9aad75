#pragma once
// Merging of every mesh instance of an asset into one world-space mesh, for
// the writers of single-mesh formats (PLY, STL, OpenCTM). Each instance's
// positions are placed by its node's world matrix, normals by the inverse
// transpose; colours and UV set 0 are kept when every merged mesh has them,
// and the source meshes' materials become per-face material ids when they
// differ. The asset is left with that one mesh under an identity root.
#include "asset/Asset.h"

namespace tsnx {

// Leaves the asset unchanged when no node shows a mesh with triangles.
void mergeInstancesIntoOneMesh(Asset& asset);

} // namespace tsnx
