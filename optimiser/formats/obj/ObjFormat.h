#pragma once
// Wavefront OBJ files with their MTL material libraries: reading into an
// asset (one mesh and one root child per shape, one material per MTL
// material, textures loaded from the model's folder) and writing an asset
// as OBJ, MTL and texture files.
#include "asset/Asset.h"
#include "obj/ObjParse.h"

#include <cstdint>
#include <map>
#include <memory>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace tsnx {

// False, with "Cannot load OBJ: ..." on the error stream, when the parse
// fails; the asset is then not touched.
bool importOBJ(const std::string& path, Asset& asset);
// The same from a stream, with MTL libraries from the reader and textures
// from baseDirectory (ending in "/" or empty).
bool importOBJ(std::istream& in, FlaggingMaterialReader& materials, const std::string& baseDirectory, Asset& asset);
// Converts a parse result; baseDirectory ends in "/" or is empty.
void buildAssetFromOBJ(const ObjParseResult& parse, Asset& asset, const std::string& baseDirectory);
// The parse's warning text as the import shows it: "OBJ loader detected
// issue:\n" and its complete lines, the d/Tr clash said once.
std::string describeObjWarnings(const std::string& warnings);

// Writes path (ending in ".obj"), the MTL file beside it and the textures
// into directory. Reorders the asset's triangles when export:optimizeFaceOrder
// is on; scales the root temporarily for export:scaling.
bool exportOBJ(Asset& asset, const std::string& path, const std::string& directory);
// Index i: the material's name, or "material_<i>" when empty, with a count
// appended to repeats (wood, wood1, wood2).
std::vector<std::string> makeUniqueMaterialNames(const Asset& asset);
// The quad of two triangles sharing an edge, (A[a2], B[uB], A[a1], A[uA]);
// false when they share fewer than two corners.
bool mergeTrianglesToQuad(const std::uint32_t a[3], const std::uint32_t b[3], std::uint32_t quad[4]);
// A file-name part made of an MTL keyword: path separators, "." and ".."
// and control characters become "_".
std::string sanitizeFileStem(const std::string& stem);
// Line breaks and other control characters become "_".
std::string sanitizeMtlName(const std::string& name);

} // namespace tsnx
