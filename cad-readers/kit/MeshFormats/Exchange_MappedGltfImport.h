#pragma once

#include <optional>
#include <string>

#include "registry/FileFormatRegistry.h"

namespace tsnx {
class Asset;
}

namespace ferrox {

// Imports a glTF or GLB file (glb true) through a read-only mapping of it:
// the optimiser's glTF import from memory, external buffers resolved beside
// the file, then the registry's steps for a freshly read asset, with the
// registry's statuses. The file is not first copied into a buffer. Nothing
// (and the asset untouched) when the path is not a regular, non-empty file
// that can be mapped; the caller then imports it through the registry.
std::optional<tsn::Status> Exchange_ImportMappedGltf(const tsnx::IFileFormat& format, const std::string& path,
                                                     bool glb, tsnx::Asset& asset);

}  // namespace ferrox
