/*
 * Measures how far a part's stored tessellation lies from a fresh mesh of the rebuilt shape. The
 * walker gathers the stored meshes from the entity tree and their triangles are joined into one
 * array pair, while the rebuilt shape is meshed face by face into a second pair of the same
 * layout. Boxes and distance are computed only when both pairs hold triangles; otherwise the
 * distance keeps its negative default, which the text line turns into "none".
 */
#include "CATCheck_Tessellation.h"

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <vector>

#include "testsupport/SurfaceDistance.h"
#include "testsupport/CATTest_MeshWalker.h"

namespace ferrox::internal {

namespace {

// Vertex n occupies positions[3n] to positions[3n + 2]. The indices are zero-based, count vertices
// rather than doubles, and come three per triangle.
struct Triangles
{
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
};

// OpenCASCADE's mesh of the shape at a deflection of 0.01 and an angular
// deflection of 0.1 (the default 0.5 lets the chords of a fillet of radius
// 5 leave it by 0.15), the triangles of reversed faces turned.
Triangles MeshOf(const TopoDS_Shape& shape)
{
    Triangles mesh;
    // Constructing the temporary runs the mesher, which stores its result in the shape's faces,
    // where the loop below reads it back. The false makes the deflection an absolute length
    // instead of one relative to edge size.
    BRepMesh_IncrementalMesh(shape, 0.01, false, 0.1);
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
        const TopoDS_Face& face = TopoDS::Face(faces.Current());
        TopLoc_Location location;
        const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
        if (triangulation.IsNull()) {
            continue;
        }
        // Taken before this face's nodes are appended: with 12 doubles present, first is 4, so the
        // face's node 1 becomes index 4. Each face brings its own nodes, so vertices on shared
        // edges are repeated.
        const auto first = static_cast<std::uint32_t>(mesh.positions.size() / 3);
        for (int i = 1; i <= triangulation->NbNodes(); ++i) {
            // Nodes are stored in the face's local frame; without the location, moved faces would
            // land in the wrong place.
            const gp_Pnt p = triangulation->Node(i).Transformed(location.Transformation());
            mesh.positions.insert(mesh.positions.end(), {p.X(), p.Y(), p.Z()});
        }
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
        for (int i = 1; i <= triangulation->NbTriangles(); ++i) {
            int a = 0, b = 0, c = 0;
            triangulation->Triangle(i).Get(a, b, c);
            if (reversed) {
                std::swap(b, c);
            }
            for (const int corner : {a, b, c}) {
                // OpenCASCADE numbers nodes from 1, hence the subtraction.
                mesh.indices.push_back(first + static_cast<std::uint32_t>(corner - 1));
            }
        }
    }
    return mesh;
}

// The bounding box of a mesh's positions.
std::array<double, 6> BoxOf(const std::vector<double>& positions)
{
    // The box starts inverted so that the first point replaces all six bounds. An empty list
    // returns it inverted, so callers check for triangles first.
    std::array<double, 6> box{1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
    for (std::size_t i = 0; i + 2 < positions.size(); i += 3) {
        for (int k = 0; k < 3; ++k) {
            box[k] = std::min(box[k], positions[i + k]);
            box[3 + k] = std::max(box[3 + k], positions[i + k]);
        }
    }
    return box;
}

} // namespace

CATCheck_TessellationComparison CATCheck_CompareTessellation(const CATCGRSchema_Entity& root,
                                                             const TopoDS_Shape& rebuilt)
{
    test::CATTest_MeshWalker walker;
    walker.Walk(root);
    Triangles own;
    std::set<const CATCGRSchema_Entity*> representations;
    for (const auto& mesh : walker.meshes) {
        if (!mesh.faceSet) {
            // Skipped before the insertion below, so a representation without any face set is not
            // counted. The set counts a representation once however many meshes it has.
            continue;
        }
        representations.insert(mesh.representation);
        const auto first = static_cast<std::uint32_t>(own.positions.size() / 3);
        for (const gp_XYZ& p : mesh.faceSet->Coord()->Get()) {
            own.positions.insert(own.positions.end(), {p.X(), p.Y(), p.Z()});
        }
        for (const auto corner : mesh.faceSet->ValidTriangles()) {
            own.indices.push_back(first + static_cast<std::uint32_t>(corner));
        }
    }
    const Triangles ours = rebuilt.IsNull() ? Triangles{} : MeshOf(rebuilt);
    CATCheck_TessellationComparison comparison;
    comparison.representations = representations.size();
    comparison.skipped = walker.skipped;
    comparison.triangles = own.indices.size() / 3;
    // The counts are already filled here, so a part with only one side meshed still reports them.
    if (own.indices.empty() || ours.indices.empty()) {
        return comparison;
    }
    comparison.ownBox = BoxOf(own.positions);
    comparison.rebuiltBox = BoxOf(ours.positions);
    comparison.boxes = true;
    comparison.hausdorff =
        tsntest::measureSurfaceDistance(own.positions, own.indices, ours.positions, ours.indices, 20000).hausdorff;
    return comparison;
}

std::string CATCheck_TessellationLine(const CATCGRSchema_Entity& root, const TopoDS_Shape& rebuilt)
{
    const CATCheck_TessellationComparison comparison = CATCheck_CompareTessellation(root, rebuilt);
    char line[256];
    if (comparison.hausdorff < 0.0) {
        std::snprintf(line, sizeof line,
                      "tessellation: representations %zu, skipped %zu, triangles %zu, Hausdorff/diagonal none\n",
                      comparison.representations, comparison.skipped, comparison.triangles);
        return line;
    }
    std::snprintf(line, sizeof line,
                  "tessellation: representations %zu, skipped %zu, triangles %zu, Hausdorff/diagonal %.3e\n",
                  comparison.representations, comparison.skipped, comparison.triangles, comparison.hausdorff);
    return line;
}

} // namespace ferrox::internal
