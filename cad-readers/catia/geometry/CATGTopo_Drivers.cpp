// The topology drivers: vertices, edges, loops, shells, volumes, lumps and
// bodies, each built from the shapes of its linked entities, which are
// shared (the generator answers a second paste with the first's object).
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopAbs.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_HShape.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>

#include "geometry/CATGGeom_PointOnEdgeCurveDriver.h"
#include "geometry/CATGTopo_IsoEdges.h"
#include "geometry/CATG_Driver.h"
#include "kit/Base/Base_LeftOut.h"

namespace ferrox::internal {
namespace {

bool PasteShape(Base_GDriverContext& context, const CATSchema_Entity* entity, TopoDS_Shape& shape)
{
    Handle(Standard_Transient) pasted;
    if (!CATG_PasteLinked(context, entity, pasted)) {
        return false;
    }
    shape = CATG_ShapeOf(pasted);
    return !shape.IsNull();
}

// Whether a shape can stand in a body: an edge outside every face (of a
// loop or an edge linked by the body itself) has no curve until a face
// gives it one, and OpenCASCADE's shape fix follows the missing curve.
bool StandsInABody(const TopoDS_Shape& shape)
{
    for (TopExp_Explorer it(shape, TopAbs_EDGE, TopAbs_FACE); it.More(); it.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(it.Current());
        if (!BRep_Tool::Degenerated(edge) && !BRep_Tool::IsGeometric(edge)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool CATG_IsBodyLinkWithoutShape(const CATSchema_Entity& link)
{
    return dynamic_cast<const CATSchema_VertexInVolume*>(&link) != nullptr ||
           dynamic_cast<const CATSchema_Wire*>(&link) != nullptr;
}

// The vertex lies at the mean of its points on edge curves.
template <>
void CATG_Driver<CATSchema_Vertex>::Paste(const CATSchema_Vertex& vertex, Handle(Standard_Transient)& result,
                                          Base_GDriverContext& context)
{
    gp_XYZ sum(0.0, 0.0, 0.0);
    int count = 0;
    const auto& links = vertex.LinkedEntities();
    if (!links.empty() && links[0] != nullptr) {
        for (const CATSchema_Entity* link : links[0]->LinkedEntities()) {
            const auto* point = dynamic_cast<const CATSchema_PointOnEdgeCurve*>(link);
            if (point == nullptr) {
                continue;
            }
            if (const auto position = CATGGeom_PointOnEdgeCurveDriver::Paste(*point, context)) {
                sum += position->XYZ();
                ++count;
            }
        }
    }
    if (count == 0) {
        CATG_Report(context, &vertex, "Failed to convert vertex");
        return;
    }
    BRep_Builder builder;
    TopoDS_Vertex made;
    builder.MakeVertex(made);
    builder.UpdateVertex(made, gp_Pnt(sum / count), CATG_Tolerance(context));
    result = new TopoDS_HShape(made);
}

// Both vertices are pasted even when the first fails; an edge with fewer
// than two vertex links fails. The curves come from the faces.
template <>
void CATG_Driver<CATSchema_Edge>::Paste(const CATSchema_Edge& edge, Handle(Standard_Transient)& result,
                                        Base_GDriverContext& context)
{
    std::vector<const CATSchema_Vertex*> vertices;
    for (const CATSchema_Entity* link : edge.LinkedEntities()) {
        if (const auto* vertex = dynamic_cast<const CATSchema_Vertex*>(link); vertex != nullptr && vertices.size() < 2) {
            vertices.push_back(vertex);
        }
    }
    BRep_Builder builder;
    TopoDS_Edge made;
    builder.MakeEdge(made);
    bool complete = vertices.size() == 2;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        TopoDS_Shape shape;
        if (!PasteShape(context, vertices[i], shape)) {
            CATG_Report(context, vertices[i], "Failed to convert point");
            complete = false;
            continue;
        }
        if (i == 1) {
            shape.Orientation(TopAbs::Reverse(shape.Orientation()));
        }
        builder.Add(made, shape);
    }
    if (!complete) {
        CATG_Report(context, &edge, "Failed to convert edge");
        return;
    }
    builder.UpdateEdge(made, CATG_Tolerance(context));
    result = new TopoDS_HShape(made);
}

// Edge entries missing for a position count as used unchanged.
template <>
void CATG_Driver<CATSchema_Loop>::Paste(const CATSchema_Loop& loop, Handle(Standard_Transient)& result,
                                        Base_GDriverContext& context)
{
    BRep_Builder builder;
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    std::size_t j = 0;
    bool added = false;
    for (const CATSchema_Entity* link : loop.LinkedEntities()) {
        const auto* edge = dynamic_cast<const CATSchema_Edge*>(link);
        if (edge == nullptr) {
            continue;
        }
        TopoDS_Shape shape;
        if (!PasteShape(context, edge, shape)) {
            CATG_Report(context, edge, "Failed to convert edge");
        } else {
            if (j < loop.edges.size() && loop.edges[j].sense == -1) {
                shape.Orientation(TopAbs::Reverse(shape.Orientation()));
            }
            builder.Add(wire, shape);
            added = true;
        }
        ++j;
    }
    if (!added) {
        CATG_Report(context, &loop, "Failed to convert loop");
        result.Nullify();
        return;
    }
    result = new TopoDS_HShape(wire);
}

// A face ends REVERSED in the shell unless its orientation entry is -1
// (INTERNAL and EXTERNAL faces keep theirs); a missing entry is not -1.
template <>
void CATG_Driver<CATSchema_Shell>::Paste(const CATSchema_Shell& shell, Handle(Standard_Transient)& result,
                                         Base_GDriverContext& context)
{
    BRep_Builder builder;
    TopoDS_Shell made;
    builder.MakeShell(made);
    const auto& links = shell.LinkedEntities();
    for (std::size_t i = 0; i < links.size(); ++i) {
        const auto* face = dynamic_cast<const CATSchema_Face*>(links[i]);
        if (face == nullptr) {
            continue;
        }
        TopoDS_Shape shape;
        if (!PasteShape(context, face, shape)) {
            CATG_Report(context, face, "CATIA Shell linked object conversion failed");
            Base_LeftOut::Count(Base_LeftOut::Faces, 1);
            continue;
        }
        const bool notReversed = shape.Orientation() != TopAbs_REVERSED;
        const bool entryReversed = i < shell.orientations.size() && shell.orientations[i] == -1;
        if (notReversed != entryReversed) {
            shape.Orientation(TopAbs::Reverse(shape.Orientation()));
        }
        builder.Add(made, shape);
    }
    result = new TopoDS_HShape(made);
}

template <>
void CATG_Driver<CATSchema_Volume>::Paste(const CATSchema_Volume& volume, Handle(Standard_Transient)& result,
                                          Base_GDriverContext& context)
{
    BRep_Builder builder;
    TopoDS_Solid made;
    builder.MakeSolid(made);
    for (const CATSchema_Entity* link : volume.LinkedEntities()) {
        const auto* shell = dynamic_cast<const CATSchema_Shell*>(link);
        if (shell == nullptr) {
            continue;
        }
        TopoDS_Shape shape;
        if (!PasteShape(context, shell, shape)) {
            CATG_Report(context, shell, "CATIA Volume linked object conversion failed");
            continue;
        }
        builder.Add(made, shape);
    }
    result = new TopoDS_HShape(made);
}

// The lump answers its first linked entity's very object; a lump without
// links fails on itself.
template <>
void CATG_Driver<CATSchema_Lump>::Paste(const CATSchema_Lump& lump, Handle(Standard_Transient)& result,
                                        Base_GDriverContext& context)
{
    const auto& links = lump.LinkedEntities();
    if (links.empty() || links[0] == nullptr) {
        CATG_Report(context, &lump, "CATIA Body linked object conversion failed");
        return;
    }
    Handle(Standard_Transient) pasted;
    if (!CATG_PasteLinked(context, links[0], pasted)) {
        CATG_Report(context, links[0], "CATIA Body linked object conversion failed");
        return;
    }
    result = pasted;
}

// Links to vertices in volume and to wires build nothing (no driver makes
// shapes of them) and are passed over without a message; the part's B-rep
// provider reports them once per part and kind.
template <>
void CATG_Driver<CATSchema_Body>::Paste(const CATSchema_Body& body, Handle(Standard_Transient)& result,
                                        Base_GDriverContext& context)
{
    BRep_Builder builder;
    TopoDS_Compound made;
    builder.MakeCompound(made);
    for (const CATSchema_Entity* link : body.LinkedEntities()) {
        if (link == nullptr || CATG_IsBodyLinkWithoutShape(*link)) {
            continue;
        }
        TopoDS_Shape shape;
        if (!PasteShape(context, link, shape) || !StandsInABody(shape)) {
            CATG_Report(context, link, "CATIA Body linked object conversion failed");
            continue;
        }
        builder.Add(made, shape);
    }
    // With every face in place, the edges along iso lines of analytic faces
    // get exact curves.
    CATGTopo_IsoEdges::MakeExact(made);
    result = new TopoDS_HShape(made);
}

} // namespace ferrox::internal
