#pragma once
// The export metadata file: "<model file>.export.json", a compact JSON list of
// the texture images a writer put into or beside the model.
#include "gltf/ExportMetadata.h"

#include <string>

namespace tsnx {

// Writes outputPath + ".export.json"; nothing for an empty outputPath.
// Failures to open or write are silent: the export keeps its own result.
void writeExportMetadata(const ExportMetadata& metadata);

} // namespace tsnx
