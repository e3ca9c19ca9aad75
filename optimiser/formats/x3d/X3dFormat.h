#pragma once
// X3D 3.0 export: one Shape with the appearance of the first material (base
// colour and normal map files beside the document) and a binaryGeometry
// element whose corners are raw float files in "binGeo" beside the document.
#include "asset/Asset.h"

#include <ostream>
#include <string>

namespace tsnx {

// Writes a flattened copy of the asset to path (".x3d" included); texture
// files go into directory. False, with an error line, when the asset has no
// mesh or its normal or UV corners do not match its triangle corners, and
// when the document or a binary file cannot be written.
bool exportX3D(const Asset& asset, const std::string& path, const std::string& directory);

// The binaryGeometry element of the asset's first mesh into document (whose
// number format the caller sets), its binary files into binaryFolder.
bool writeX3DBinaryGeometry(std::ostream& document, const std::string& binaryFolder, Asset& asset);

} // namespace tsnx
