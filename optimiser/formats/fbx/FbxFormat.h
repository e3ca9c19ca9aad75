#pragma once
// The optimiser's FBX reader (binary 7.1 to 7.7 and ASCII, through the
// project's own FBX layer). FBX is import-only.
#include "asset/Asset.h"

#include <string>

namespace tsnx {

// Imports the file into the asset: nodes, meshes, materials, textures, skins
// and animations, Y up and in metres. Returns false after logging the
// reason; the asset is then unchanged.
bool importFBX(const std::string& path, Asset& asset);

} // namespace tsnx
