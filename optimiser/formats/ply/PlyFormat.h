#pragma once
// PLY files: reading positions, normals, colours, per-face texture
// coordinates, vertex scalars and faces into one mesh, with the texture a
// "TextureFile" comment names; writing the asset's geometry merged into one
// mesh, binary or ASCII, with its base colour texture beside it.
#include "asset/Asset.h"
#include "ply/PlyFile.h"

#include <istream>
#include <memory>
#include <string>

namespace tsnx {

bool importPLY(const std::string& path, Asset& asset);
// The same from a stream; path names the node and the texture folder.
bool importPLY(std::istream& in, const std::string& path, Asset& asset);
bool exportPLY(const Asset& asset, const std::string& path, const std::string& directory, bool binary);

// Scalars to doubles; with normalise, integer types scaled so that their
// largest positive value becomes 1.
void copyPlyValues(const ply::DataBlock& block, tsn::DoubleVector& values, bool normalise);
// Integers (sign-extended) and truncated reals to unsigned 32-bit indices.
void copyPlyIndices(const ply::DataBlock& block, tsn::UIntVector& indices, bool normalise);
// Three values per vertex to four, the fourth 1.
void expandColorsToRGBA(tsn::DoubleVector& values);
// The first texture a "TextureFile" comment names that loads.
std::shared_ptr<Texture> findPlyTexture(const ply::PlyReader& file, const std::string& directory);

} // namespace tsnx
