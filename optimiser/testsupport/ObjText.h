#pragma once
// The faces of an OBJ text as the tests read tsnx's exports back: positions,
// each face's zero-based position corners (negative indices count back from
// the last vertex so far), and how many normals and texture coordinates the
// text lists.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tsntest {

struct ObjFaces {
    std::vector<double> positions; // x, y, z per vertex
    std::vector<std::vector<std::uint32_t>> faces;
    std::size_t normals = 0, texCoords = 0;
};

ObjFaces parseObjFaces(const std::string& text);

// The faces fanned from their first corner into triangles, three indices each.
std::vector<std::uint32_t> fanTriangles(const ObjFaces& obj);

} // namespace tsntest
