#pragma once
// The process-wide registry of model file formats, the shared steps every
// freshly read asset goes through, and the export dispatch that prepares an
// asset for a writer and restores it afterwards.
#include "registry/FileFormat.h"

#include <string>
#include <vector>

namespace tsnx {

// Fills the registry once with the fourteen formats; later calls do nothing.
void registerFileFormats();
// The first format one of whose extensions ends the lower-cased name
// (directories included; model.tar.GLB finds GLB); null for none.
IFileFormat* findFileFormatByExtension(const std::string& name);
// The first format whose stdin MIME set holds the lower-cased type.
IFileFormat* findFileFormatByMimeType(const std::string& mimeType);
void getFileFormats(std::vector<IFileFormat*>& out);

// The reader, then the post-import steps ("Basic consistency checks
// failed." when they fail).
tsn::Status importAsset(IFileFormat& format, const std::string& path, Asset& asset);
tsn::Status importAssetFromStream(IFileFormat& format, Asset& asset);
bool postProcessImport(const IFileFormat& format, Asset& asset);
// Centres when export:centerModel is on, creates the directory,
// triangulates non-triangular meshes for the time of the call (not for OBJ
// and cache files, which keep polygons), calls the writer with
// directory/stem and restores the root and the meshes, also when the
// writer throws.
tsn::Status exportAsset(IFileFormat& format, Asset& asset, const std::string& directory, const std::string& stem,
                        const std::string& extension, tsn::Metrics* metrics);

} // namespace tsnx
