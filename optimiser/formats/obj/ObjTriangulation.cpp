/*
 * Turns each face of a parsed shape into triangles and appends them to parallel lists of corners,
 * materials and face numbers. Triangles pass straight through, quads are cut along one diagonal,
 * and larger polygons go to splitPolygon, which returns corner numbers that the caller maps back
 * to the face. Positions only decide where to cut: the index triples in the result are copied
 * unchanged from the mesh, so normals and UVs stay with their corners.
 */
#include "obj/ObjTriangulation.h"

#include <cstdio>
#include <sstream>
#include <string>

namespace tsnx {
namespace {

bool validPosition(int index, const std::vector<double>& positions) {
    // Tests the last of the three values, so a cut-off final vertex is rejected too: with 9
    // values, index 2 reads up to value 8 and passes, while index 3 would need value 11.
    return index >= 0 && 3 * std::size_t(index) + 2 < positions.size();
}

double squaredDistance(int a, int b, const std::vector<double>& positions) {
    double sum = 0.0;
    for (std::size_t k = 0; k < 3; ++k) {
        const double d = positions[3 * std::size_t(b) + k] - positions[3 * std::size_t(a) + k];
        sum += d * d;
    }
    return sum;
}

// Corner numbers (within the face) of the triangles of a polygon with more
// than four corners, from the library's own triangulation of that polygon
// alone; a fan when a corner has no position (those triangles are dropped
// later with the file's other invalid indices).
std::vector<std::size_t> splitPolygon(const tinyobj::index_t* face, std::size_t n, const std::vector<double>& positions) {
    std::vector<std::size_t> triangles;
    bool valid = true;
    for (std::size_t k = 0; k < n && valid; ++k) valid = validPosition(face[k].vertex_index, positions);
    if (valid) {
        std::ostringstream text;
        char line[96];
        for (std::size_t k = 0; k < n; ++k) {
            const double* p = positions.data() + 3 * std::size_t(face[k].vertex_index);
            // 17 significant digits identify a double exactly. A number takes at most 24
            // characters, so the line fits the buffer.
            std::snprintf(line, sizeof line, "v %.17g %.17g %.17g\n", p[0], p[1], p[2]);
            text << line;
        }
        text << 'f';
        for (std::size_t k = 0; k < n; ++k) text << ' ' << (k + 1);
        text << '\n';
        std::istringstream in(text.str());
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warnings, errors;
        if (tinyobj::LoadObj(&attrib, &shapes, &materials, &warnings, &errors, &in, nullptr, true, false)) {
            for (const tinyobj::shape_t& shape : shapes) {
                for (const tinyobj::index_t& corner : shape.mesh.indices) {
                    // The text lists the corners as its only vertices, in face order, so the
                    // library's zero-based vertex index is the corner number within the face.
                    triangles.push_back(std::size_t(corner.vertex_index));
                }
            }
        }
        if (!triangles.empty()) return triangles;
    }
    for (std::size_t k = 1; k + 1 < n; ++k) triangles.insert(triangles.end(), {0, k, k + 1});
    return triangles;
}

} // namespace

void triangulateObjShape(const tinyobj::mesh_t& mesh, const std::vector<double>& positions, ObjShapeTriangles& out) {
    out = ObjShapeTriangles();
    out.corners.reserve(mesh.indices.size());
    std::size_t first = 0;
    for (std::size_t f = 0; f < mesh.num_face_vertices.size(); ++f) {
        const std::size_t n = mesh.num_face_vertices[f];
        if (first + n > mesh.indices.size()) break;
        const tinyobj::index_t* face = mesh.indices.data() + first;
        first += n;
        if (n < 3) continue;
        const int material = f < mesh.material_ids.size() ? mesh.material_ids[f] : -1;
        // Faces skipped above are counted too, so the id is the face's number in the mesh, not a
        // count of faces that gave triangles.
        const std::uint32_t polygon = std::uint32_t(f);
        auto addTriangle = [&](std::size_t a, std::size_t b, std::size_t c) {
            out.corners.insert(out.corners.end(), {face[a], face[b], face[c]});
            out.materialIds.push_back(material);
            out.polygonIds.push_back(polygon);
        };
        if (n == 3) {
            addTriangle(0, 1, 2);
            continue;
        }
        out.hasPolygons = true;
        if (n == 4) {
            // The shorter diagonal; without four positions, the first one.
            bool valid = true;
            for (std::size_t k = 0; k < 4; ++k) valid = valid && validPosition(face[k].vertex_index, positions);
            // For corners (0,0), (2,0), (3,1), (0,1) the squared diagonals are 10 and 5, so the
            // cut runs from corner 1 to corner 3. Equal diagonals take that cut as well.
            if (!valid || squaredDistance(face[0].vertex_index, face[2].vertex_index, positions) <
                              squaredDistance(face[1].vertex_index, face[3].vertex_index, positions)) {
                addTriangle(0, 1, 2);
                addTriangle(0, 2, 3);
            } else {
                addTriangle(0, 1, 3);
                addTriangle(1, 2, 3);
            }
            continue;
        }
        const std::vector<std::size_t> triangles = splitPolygon(face, n, positions);
        for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
            addTriangle(triangles[t], triangles[t + 1], triangles[t + 2]);
        }
    }
}

} // namespace tsnx
