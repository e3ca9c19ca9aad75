#pragma once
// The web export: a folder a web server can serve as a 3D viewer page, with
// the fixed viewer files and the scene as "scene.gltf".
#include "asset/Asset.h"
#include "base/Metrics.h"
#include "gltf/ExportMetadata.h"

#include <cstdint>
#include <string>

namespace tsnx {

// Writes index.html, scripts/viewer.js, scripts/babylon.js,
// scripts/pep.min.js, images/environment.dds, LICENSE.txt and README.txt
// into folder (the sub-folders are made). A file that cannot be written
// gets an error line; the others are still written. False (with an error
// line) only in a build made without the viewer files.
bool writeWebViewerFiles(const std::string& folder);

// Writes the bytes to path, replacing a file there; an error line
// "Unable to write file "<path>": <reason>" when that fails.
void writeFileData(const std::string& path, const void* data, std::uint64_t length);

// The viewer files and the scene ("scene.gltf" with its binary and texture
// files, with the settings of a glTF export) in folder ("." when empty).
// False when the folder cannot be made or the scene cannot be written.
// metadata (may be null) receives the scene's path and one record per image.
bool exportWebScene(const Asset& asset, const std::string& folder, tsn::Metrics* metrics,
                    ExportMetadata* metadata = nullptr);

} // namespace tsnx
