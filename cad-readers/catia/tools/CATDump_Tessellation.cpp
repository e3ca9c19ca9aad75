/*
 * Turns a tessellation's entity tree into two JSON reports, one of its records and one of its
 * meshes. For the records, a visitor passed to the root's Accept builds nested nodes as entities
 * are entered and left, up to a fixed number. For the meshes, a walker gathers them first, then
 * one pass groups them by appearance and totals points and triangles, and a second pass fills one
 * triangulation of that size, which is written as binary STL. Both passes must skip the same
 * meshes and count triangles alike, since the first sizes what the second fills.
 */
#include "CATDump_Tessellation.h"

#include <Poly_Triangulation.hxx>
#include <RWStl.hxx>

#include <algorithm>
#include <map>
#include <vector>

#include "base/CATRM_InvalidSource.h"
#include "cgr/CATCGRSchema_Entities.h"
#include "testsupport/CATTest_MeshWalker.h"

using namespace ferrox::internal;
using nlohmann::ordered_json;

namespace {

// Each VisitEnter overload hands its own class name to Enter, so the name in the JSON comes from
// the overload that was called, not from a runtime type query. Enter and Leave must be called in
// balance: every Enter pushes one flag onto myOpened and every Leave pops one, also for an entity
// whose Enter returned false.
class TreeVisitor : public CATBase_CGREntityVisitor
{
public:
    // Limits the recorded entities. A tree of exactly 100000 is complete and stays unmarked; one
    // entity more sets truncated.
    static constexpr std::size_t MaxVisits = 100000;

    // An array, so that the outermost entity is appended the same way as a child.
    ordered_json root = ordered_json::array();
    bool truncated = false;

    bool VisitEnter(const CATCGRSchema_2DTo3DRep&) override { return Enter("CATCGRSchema_2DTo3DRep"); }
    void VisitLeave(const CATCGRSchema_2DTo3DRep&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_Axis3DSystemRep&) override { return Enter("CATCGRSchema_Axis3DSystemRep"); }
    void VisitLeave(const CATCGRSchema_Axis3DSystemRep&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_BagRep&) override { return Enter("CATCGRSchema_BagRep"); }
    void VisitLeave(const CATCGRSchema_BagRep&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_BagRepBase&) override { return Enter("CATCGRSchema_BagRepBase"); }
    void VisitLeave(const CATCGRSchema_BagRepBase&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_BagRepWithToleranceScale&) override { return Enter("CATCGRSchema_BagRepWithToleranceScale"); }
    void VisitLeave(const CATCGRSchema_BagRepWithToleranceScale&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_BoundingGP3D&) override { return Enter("CATCGRSchema_BoundingGP3D"); }
    void VisitLeave(const CATCGRSchema_BoundingGP3D&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_CATMatReference&) override { return Enter("CATCGRSchema_CATMatReference"); }
    void VisitLeave(const CATCGRSchema_CATMatReference&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_CylinderGP3D&) override { return Enter("CATCGRSchema_CylinderGP3D"); }
    void VisitLeave(const CATCGRSchema_CylinderGP3D&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_Cylinder3DRep&) override { return Enter("CATCGRSchema_Cylinder3DRep"); }
    void VisitLeave(const CATCGRSchema_Cylinder3DRep&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_Custom3DRep&) override { return Enter("CATCGRSchema_Custom3DRep"); }
    void VisitLeave(const CATCGRSchema_Custom3DRep&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_Edge3D&) override { return Enter("CATCGRSchema_Edge3D"); }
    void VisitLeave(const CATCGRSchema_Edge3D&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_Edges&) override { return Enter("CATCGRSchema_Edges"); }
    void VisitLeave(const CATCGRSchema_Edges&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_ExtendedPrimitiveSet&) override { return Enter("CATCGRSchema_ExtendedPrimitiveSet"); }
    void VisitLeave(const CATCGRSchema_ExtendedPrimitiveSet&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_Face&) override { return Enter("CATCGRSchema_Face"); }
    void VisitLeave(const CATCGRSchema_Face&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_Faces&) override { return Enter("CATCGRSchema_Faces"); }
    void VisitLeave(const CATCGRSchema_Faces&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_Filter3DBagRep&) override { return Enter("CATCGRSchema_Filter3DBagRep"); }
    void VisitLeave(const CATCGRSchema_Filter3DBagRep&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_Fixed3DArrowGP&) override { return Enter("CATCGRSchema_Fixed3DArrowGP"); }
    void VisitLeave(const CATCGRSchema_Fixed3DArrowGP&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_Fixed3D2ArrowGP&) override { return Enter("CATCGRSchema_Fixed3D2ArrowGP"); }
    void VisitLeave(const CATCGRSchema_Fixed3D2ArrowGP&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_FixedPlaneGP&) override { return Enter("CATCGRSchema_FixedPlaneGP"); }
    void VisitLeave(const CATCGRSchema_FixedPlaneGP&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_GraphicAttributeSet&) override { return Enter("CATCGRSchema_GraphicAttributeSet"); }
    void VisitLeave(const CATCGRSchema_GraphicAttributeSet&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_Line3D&) override { return Enter("CATCGRSchema_Line3D"); }
    void VisitLeave(const CATCGRSchema_Line3D&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_Line3DGP&) override { return Enter("CATCGRSchema_Line3DGP"); }
    void VisitLeave(const CATCGRSchema_Line3DGP&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_Line3DRep&) override { return Enter("CATCGRSchema_Line3DRep"); }
    void VisitLeave(const CATCGRSchema_Line3DRep&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_LineAttributes&) override { return Enter("CATCGRSchema_LineAttributes"); }
    void VisitLeave(const CATCGRSchema_LineAttributes&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_Marker3D&) override { return Enter("CATCGRSchema_Marker3D"); }
    void VisitLeave(const CATCGRSchema_Marker3D&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_Marker3DGP&) override { return Enter("CATCGRSchema_Marker3DGP"); }
    void VisitLeave(const CATCGRSchema_Marker3DGP&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_MonoWireRep&) override { return Enter("CATCGRSchema_MonoWireRep"); }
    void VisitLeave(const CATCGRSchema_MonoWireRep&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_Point3DRep&) override { return Enter("CATCGRSchema_Point3DRep"); }
    void VisitLeave(const CATCGRSchema_Point3DRep&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_PolygonalLOD&) override { return Enter("CATCGRSchema_PolygonalLOD"); }
    void VisitLeave(const CATCGRSchema_PolygonalLOD&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_PolygonalRep&) override { return Enter("CATCGRSchema_PolygonalRep"); }
    void VisitLeave(const CATCGRSchema_PolygonalRep&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_Polyline&) override { return Enter("CATCGRSchema_Polyline"); }
    void VisitLeave(const CATCGRSchema_Polyline&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_Representation&) override { return Enter("CATCGRSchema_Representation"); }
    void VisitLeave(const CATCGRSchema_Representation&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_RGBAColor&) override { return Enter("CATCGRSchema_RGBAColor"); }
    void VisitLeave(const CATCGRSchema_RGBAColor&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_Semantic3DBagRep&) override { return Enter("CATCGRSchema_Semantic3DBagRep"); }
    void VisitLeave(const CATCGRSchema_Semantic3DBagRep&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_SimplePrimitiveSet&) override { return Enter("CATCGRSchema_SimplePrimitiveSet"); }
    void VisitLeave(const CATCGRSchema_SimplePrimitiveSet&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_SurfaceAttributes&) override { return Enter("CATCGRSchema_SurfaceAttributes"); }
    void VisitLeave(const CATCGRSchema_SurfaceAttributes&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_Vis3DFixedSizeNodeGroupRep&) override { return Enter("CATCGRSchema_Vis3DFixedSizeNodeGroupRep"); }
    void VisitLeave(const CATCGRSchema_Vis3DFixedSizeNodeGroupRep&) override { Leave(); }
    bool VisitEnter(const CATCGRSchema_VertexBuffer&) override { return Enter("CATCGRSchema_VertexBuffer"); }
    void VisitLeave(const CATCGRSchema_VertexBuffer&) override { Leave(); }

private:
    bool Enter(const char* name)
    {
        // At the cap nothing is added to the tree, but a false flag is still pushed so that the
        // matching Leave knows there is no node to close.
        if (myVisits >= MaxVisits) {
            truncated = true;
            myOpened.push_back(false);
            return false;
        }
        ++myVisits;
        // With no node open the entity goes into root, otherwise into the children of the
        // innermost open node, which Enter created together with that node.
        ordered_json& list = myPath.empty() ? root : (*myPath.back())["children"];
        list.push_back({{"class", name}, {"children", ordered_json::array()}});
        // The pointer holds only while the node is open. A later sibling can make this list
        // reallocate, but by then the node has been left and its pointer popped; the lists that
        // hold the open ancestors do not grow in the meantime.
        myPath.push_back(&list.back());
        myOpened.push_back(true);
        return true;
    }
    void Leave()
    {
        // A refused entity has no node on myPath; popping for it would close its parent too early
        // and hang later entities in the wrong place.
        if (myOpened.back()) {
            // The empty array has to exist while the node is open, because Enter appends to it. If
            // nothing arrived it is dropped, and a leaf prints its class alone.
            if ((*myPath.back())["children"].empty()) {
                myPath.back()->erase("children");
            }
            myPath.pop_back();
        }
        myOpened.pop_back();
    }

    std::size_t myVisits = 0;
    // The open nodes from outermost to innermost. They point into root, which owns them.
    std::vector<ordered_json*> myPath;
    // One flag for each Enter not yet left. With two recorded entities open and a third refused it
    // holds true, true, false, while myPath holds two nodes.
    std::vector<bool> myOpened;
};

} // namespace

ordered_json CATDump_RecordTree(const CATCGRSchema_Entity& root)
{
    TreeVisitor visitor;
    root.Accept(visitor);
    // The node of the accepted root is the first element; the result is null when no overload was
    // entered. Truncation needs recorded nodes first, so the flag below is added to an object.
    ordered_json out = visitor.root.empty() ? ordered_json(nullptr) : visitor.root[0];
    if (visitor.truncated) {
        out["truncated"] = true;
    }
    return out;
}

ordered_json CATDump_Meshes(const CATCGRSchema_Entity& root, const std::string& stlPath)
{
    test::CATTest_MeshWalker walker;
    walker.Walk(root);
    // A list searched in order keeps the groups as first met and needs only equality between
    // appearances, at the cost of a scan for each mesh.
    std::vector<std::pair<ferrox::ModelData_Appearance, std::size_t>> groups;
    std::size_t nodes = 0, triangles = 0;
    for (const auto& mesh : walker.meshes) {
        if (!mesh.faceSet) {
            continue;
        }
        // ValidTriangles is a flat list of corner indices, three to a triangle.
        const std::size_t count = mesh.faceSet->ValidTriangles().size() / 3;
        auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == mesh.appearance; });
        if (found == groups.end()) {
            // Appending can reallocate the vector, so the iterator is taken anew instead of
            // reused.
            groups.emplace_back(mesh.appearance, 0);
            found = groups.end() - 1;
        }
        found->second += count;
        nodes += mesh.faceSet->NumberOfPoints();
        triangles += count;
    }
    // The size is fixed here from the totals of the first pass; the last argument says that no UV
    // nodes are stored.
    Handle(Poly_Triangulation) stl = new Poly_Triangulation(static_cast<int>(nodes), static_cast<int>(triangles), false);
    // Poly_Triangulation numbers nodes and triangles from 1. Both counters run on across the
    // meshes.
    int node = 1, triangle = 1;
    for (const auto& mesh : walker.meshes) {
        if (!mesh.faceSet) {
            continue;
        }
        // Corner indices count from 0 within their own mesh, so they are shifted by the mesh's
        // first node. If the first mesh has 4 points, the second starts at 5 and its corner 2
        // becomes node 7.
        const int first = node;
        for (const gp_XYZ& p : mesh.faceSet->Coord()->Get()) {
            stl->SetNode(node++, gp_Pnt(p));
        }
        const auto corners = mesh.faceSet->ValidTriangles();
        // Stops before an incomplete last triple, in step with the division by 3 above: 7 corners
        // give 2 triangles in both places. Adding 2 to k, not subtracting it from the size, keeps
        // an empty list from wrapping around.
        for (std::size_t k = 0; k + 2 < corners.size(); k += 3) {
            stl->SetTriangle(triangle++, Poly_Triangle(first + static_cast<int>(corners[k]),
                                                       first + static_cast<int>(corners[k + 1]),
                                                       first + static_cast<int>(corners[k + 2])));
        }
    }
    if (!RWStl::WriteBinary(stl, OSD_Path(stlPath.c_str()))) {
        RaiseInvalidSource("Cannot write " + stlPath);
    }
    ordered_json list = ordered_json::array();
    for (const auto& [appearance, count] : groups) {
        // Stays null for a group without a colour; otherwise it becomes an array of red, green,
        // blue and alpha.
        ordered_json color = nullptr;
        if (appearance.HasColor()) {
            const auto c = appearance.Color();
            color = {c.R(), c.G(), c.B(), c.A()};
        }
        list.push_back({{"color", color}, {"triangles", count}});
    }
    // The mesh count includes meshes without a face set, which were left out of the groups and the
    // STL; the triangle count covers only what was written.
    return {{"file", stlPath},      {"groups", list},           {"meshes", walker.meshes.size()},
            {"triangles", triangles}, {"skipped", walker.skipped}, {"capped", walker.capped}};
}
