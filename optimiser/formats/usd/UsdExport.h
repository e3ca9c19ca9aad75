#pragma once
// The USD writer: a layer file (text) with its texture files beside it, or a
// USDZ package holding both. The given asset is never modified.
#include "gltf/ExportMetadata.h"

#include <string>

namespace tsnx {

class Asset;
struct UsdExportFiles;

// path is the layer path without its last letter ("model.usd"): binary
// appends "c", text "a". Texture files go into folder.
bool exportUSD(const Asset& asset, const std::string& path, const std::string& folder, bool binary, UsdExportFiles* files,
               ExportMetadata* metadata);
bool exportUSDZ(const Asset& asset, const std::string& path, ExportMetadata* metadata);

} // namespace tsnx
