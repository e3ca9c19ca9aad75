#pragma once
// STL files: ASCII and binary reading into one unwelded triangle mesh, and
// binary writing of an asset's geometry merged into one world-space mesh.
#include "asset/Asset.h"

#include <array>
#include <istream>
#include <string>

namespace tsnx {

// Reads the file into a fresh asset: one mesh (material 0) under one new
// child of the root. False, with its error lines, when the file cannot be
// opened or its ASCII text does not follow the grammar (the facets read so
// far stay).
bool importSTL(const std::string& path, Asset& asset);
// The same from a stream; name is what the node is called when the solid
// has no name. The stream must be seekable.
bool importSTL(std::istream& in, const std::string& name, Asset& asset);
// Writes a binary STL file of the asset (the asset is not changed).
bool exportSTL(const Asset& asset, const std::string& path, const std::string& directory);

// Binary when (length - 84) / 50 equals the count at offset 80; the stream
// is left at offset 0.
bool isBinarySTL(std::istream& in);
bool readSTLBinary(std::istream& in, Mesh& mesh);
bool readSTLAscii(std::istream& in, Mesh& mesh);
// Appends facet k (normal, then the three vertices); a zero normal is
// replaced by the unit normal of the vertex order.
void addSTLFacet(const std::array<float, 12>& facet, std::uint32_t k, tsn::UIntVector& indices,
                 tsn::DoubleVector& positions, tsn::UIntVector& normalIndices, tsn::DoubleVector& normals);

} // namespace tsnx
