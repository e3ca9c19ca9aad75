#pragma once
// Triangles of the faces of one parsed OBJ shape, with the face each
// triangle comes from. The parse keeps polygons as they are written; this
// splits them the way tinyobjloader's own triangulation does (a quad along
// its shorter diagonal, larger polygons by the library's ear clipping), so
// the triangles are those of a triangulating parse and the polygon ids let
// the OBJ writer put quads back together.
#include <tiny_obj_loader.h>

#include <cstdint>
#include <vector>

namespace tsnx {

struct ObjShapeTriangles {
    std::vector<tinyobj::index_t> corners;  // three per triangle
    std::vector<int> materialIds;           // one per triangle, -1 for none
    std::vector<std::uint32_t> polygonIds;  // one per triangle: the face number in the shape
    bool hasPolygons = false;               // some face had more than three corners
};

// positions: the file's position values, three per "v" line. Faces with
// fewer than three corners give no triangle.
void triangulateObjShape(const tinyobj::mesh_t& mesh, const std::vector<double>& positions, ObjShapeTriangles& out);

} // namespace tsnx
