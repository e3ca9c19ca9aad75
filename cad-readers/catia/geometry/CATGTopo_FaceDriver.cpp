// The face driver: the face's surface (a copy for every face after the
// first on one surface), the wires of its loops, and every edge of them
// completed with its p-curve on the surface and, where a good one can be
// made, its curve of space.
#include <Adaptor3d_CurveOnSurface.hxx>
#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <BSplCLib.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2dConvert.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom2dAPI_ProjectPointOnCurve.hxx>
#include <GeomLib.hxx>
#include <TopExp.hxx>
#include <TopoDS_Vertex.hxx>
#include <array>
#include <Geom_BSplineSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <BndLib_Add2dCurve.hxx>
#include <Bnd_Box2d.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TopAbs.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_HShape.hxx>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "geometry/CATGGeom_Helper.h"
#include "geometry/CATGGeom_PCurveParameterFinder.h"
#include "geometry/CATGTopo_Helper.h"
#include "geometry/CATGTopo_ProjectedPCurve.h"
#include "geometry/CATG_Driver.h"
#include "kit/Algo/Algo_Face.h"
#include "kit/Algo/Algo_Surface.h"
#include "kit/Generator/BaseGGeom_MDPCurve.h"
#include "kit/Generator/BaseGGeom_MDSurface.h"
#include "kit/ModelData/ModelData_Factory.h"

namespace ferrox::internal {
namespace {

struct EdgeUse
{
    const CATSchema_Edge* edge = nullptr;
    const CATSchema_PCurve* pcurve = nullptr;
    const CATSchema_EdgeCurve* edgeCurve = nullptr;
    bool forward = true;
};

// The curve as a B-spline whose parameter runs over [first, last].
Handle(Geom2d_Curve) MoveOnto(const Handle(Geom2d_Curve)& curve, double first, double last)
{
    if (std::abs(curve->FirstParameter() - first) <= 1e-12 && std::abs(curve->LastParameter() - last) <= 1e-12) {
        return curve;
    }
    Handle(Geom2d_BSplineCurve) spline = Geom2dConvert::CurveToBSplineCurve(curve);
    spline = Handle(Geom2d_BSplineCurve)::DownCast(spline->Copy());
    TColStd_Array1OfReal knots(1, spline->NbKnots());
    spline->Knots(knots);
    BSplCLib::Reparametrize(first, last, knots);
    spline->SetKnots(knots);
    return spline;
}

// A range for the edge: an unbounded one cannot be used.
bool Bounded(const Handle(Geom2d_Curve)& curve)
{
    return !Precision::IsInfinite(curve->FirstParameter()) && !Precision::IsInfinite(curve->LastParameter());
}

// An end whose parameter the file does not give is found from its vertex:
// the vertex put on the surface, then onto the mapped p-curve (whose
// parameter is the p-curve's own); false when the vertex lies farther than
// ten tolerances from the curve.
bool FindMissingEnds(const TopoDS_Edge& edge, const BaseGGeom_MDSurface& surface, const Handle(Geom_Surface)& own,
                     const Handle(Geom2d_Curve)& curve, std::array<double, 2>& ends, double tolerance)
{
    if (ends[0] != CATGGeom_Helper::NoParameter && ends[1] != CATGGeom_Helper::NoParameter) {
        return true;
    }
    TopoDS_Vertex first;
    TopoDS_Vertex last;
    TopExp::Vertices(edge, first, last);
    const Handle(Geom2d_Curve) mapped = surface.Transformer().TransformPCurve(ModelData_Factory::Create(curve)).Curve();
    for (int i = 0; i < 2; ++i) {
        if (ends[i] != CATGGeom_Helper::NoParameter) {
            continue;
        }
        const TopoDS_Vertex& vertex = i == 0 ? first : last;
        if (vertex.IsNull() || mapped.IsNull()) {
            return false;
        }
        const gp_Pnt point = BRep_Tool::Pnt(vertex);
        GeomAPI_ProjectPointOnSurf onSurface(point, own);
        if (onSurface.NbPoints() == 0) {
            return false;
        }
        double u = 0.0;
        double v = 0.0;
        onSurface.LowerDistanceParameters(u, v);
        Geom2dAPI_ProjectPointOnCurve onCurve(gp_Pnt2d(u, v), mapped);
        if (onCurve.NbPoints() == 0) {
            return false;
        }
        const double t = onCurve.LowerDistanceParameter();
        const gp_Pnt2d found = mapped->Value(t);
        if (own->Value(found.X(), found.Y()).Distance(point) > 10.0 * tolerance) {
            return false;
        }
        ends[i] = t;
    }
    return true;
}

// Whether an edge use's stretch of its p-curve can bound a face: a closed
// periodic p-curve is run at most once; the mapped p-curve stays within
// OpenCASCADE's infinite parameters (2e100), and on a surface periodic in
// a direction it spans at most MaxTurns periods of it. Anything else comes
// from garbled parameters, and OpenCASCADE's algorithms would walk every
// turn (a circle's edge of 10^13 turns takes minutes) or overflow at every
// point they evaluate.
constexpr double MaxTurns = 1000.0;

bool RunsOnce(const Handle(Geom2d_Curve)& curve, const std::array<double, 2>& ends)
{
    if (!curve->IsPeriodic() || ends[0] == CATGGeom_Helper::NoParameter || ends[1] == CATGGeom_Helper::NoParameter) {
        return true;
    }
    const double period = curve->Period();
    return std::abs(ends[1] - ends[0]) <= period + 1e-9 * (1.0 + period);
}

bool LiesInTheDomain(const Handle(Geom2d_Curve)& mapped, const Handle(Geom_Surface)& surface)
{
    Bnd_Box2d box;
    BndLib_Add2dCurve::Add(mapped, mapped->FirstParameter(), mapped->LastParameter(), 0.0, box);
    if (box.IsVoid()) {
        return true;
    }
    double u1, v1, u2, v2;
    box.Get(u1, v1, u2, v2);
    const double infinite = Precision::Infinite();
    if (!(u1 > -infinite && u2 < infinite && v1 > -infinite && v2 < infinite)) {
        return false;
    }
    return (!surface->IsUPeriodic() || u2 - u1 <= MaxTurns * surface->UPeriod()) &&
           (!surface->IsVPeriodic() || v2 - v1 <= MaxTurns * surface->VPeriod());
}

} // namespace

void CATGTopo_Helper::Make3dCurveForEdge(const TopoDS_Edge& edge, const Handle(Geom_Surface)& surface)
{
    double first = 0.0;
    double last = 0.0;
    if (!BRep_Tool::Curve(edge, first, last).IsNull()) {
        return;
    }
    const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, surface, TopLoc_Location(), first, last);
    if (pcurve.IsNull() || Precision::IsInfinite(first) || Precision::IsInfinite(last)) {
        return;
    }
    Handle(Geom2dAdaptor_Curve) curveAdaptor = new Geom2dAdaptor_Curve(pcurve, first, last);
    Handle(GeomAdaptor_Surface) surfaceAdaptor = new GeomAdaptor_Surface(surface);
    Adaptor3d_CurveOnSurface adaptor(curveAdaptor, surfaceAdaptor);
    int pcurveKnots = 0;
    if (const auto spline = Handle(Geom2d_BSplineCurve)::DownCast(pcurve); !spline.IsNull()) {
        pcurveKnots = spline->NbKnots();
    }
    Handle(Geom_Surface) basis = surface;
    for (int depth = 0; depth < 1000 && basis->IsKind(STANDARD_TYPE(Geom_OffsetSurface)); ++depth) {
        basis = Handle(Geom_OffsetSurface)::DownCast(basis)->BasisSurface();
    }
    int surfaceKnots = 0;
    if (const auto spline = Handle(Geom_BSplineSurface)::DownCast(basis); !spline.IsNull()) {
        surfaceKnots = std::max(spline->NbUKnots(), spline->NbVKnots());
    }
    if (surface->IsKind(STANDARD_TYPE(Geom_OffsetSurface))) {
        surfaceKnots += 10;
    }
    Handle(Geom_Curve) curve;
    double maxDeviation = 0.0;
    double averageDeviation = 0.0;
    GeomLib::BuildCurve3d(1e-5, adaptor, first, last, curve, maxDeviation, averageDeviation, GeomAbs_C1, 5,
                          std::max(pcurveKnots, surfaceKnots) + 30);
    if (curve.IsNull()) {
        return;
    }
    const double d1 = adaptor.Value(first).Distance(curve->Value(first));
    const double d2 = adaptor.Value(last).Distance(curve->Value(last));
    const double deviation = std::max({d1, d2, maxDeviation, BRep_Tool::Tolerance(edge)});
    if (!(deviation <= 0.001)) {
        return;
    }
    BRep_Builder builder;
    builder.UpdateEdge(edge, curve, TopLoc_Location(), 0.0);
    builder.Range(edge, first, last, true);
    builder.SameParameter(edge, false);
}

namespace {

// The first knot lying within 1e-7 of the value, in knot order; the value
// itself when none does.
double SnapToKnots(double value, const TColStd_Array1OfReal& knots)
{
    for (int k = knots.Lower(); k <= knots.Upper(); ++k) {
        if (std::abs(knots(k) - value) < 1e-7) {
            return knots(k);
        }
    }
    return value;
}

} // namespace

Handle(Geom_Surface) CATGTopo_Helper::TrimNURBSByFaceLimits(const CATSchema_Face& face,
                                                            const CATSchema_Surface* surface,
                                                            const Handle(Geom_Surface)& built)
{
    // The schema's offsets lead to their second surface link (at most 1,000
    // of them, as deep as the generator pastes).
    for (std::size_t depth = 0; dynamic_cast<const CATSchema_OffsetSurface*>(surface) != nullptr; ++depth) {
        std::vector<const CATSchema_Surface*> links;
        for (const CATSchema_Entity* link : surface->LinkedEntities()) {
            if (const auto* linked = dynamic_cast<const CATSchema_Surface*>(link)) {
                links.push_back(linked);
            }
        }
        if (links.size() < 2 || depth >= 1000) {
            return built;
        }
        surface = links[1];
    }
    if (dynamic_cast<const CATSchema_NURBSSurface*>(surface) == nullptr) {
        return built;
    }
    if (built.IsNull()) {
        return built;
    }
    const Handle(Geom_OffsetSurface) offset = Handle(Geom_OffsetSurface)::DownCast(built);
    const Handle(Geom_BSplineSurface) basis =
        Handle(Geom_BSplineSurface)::DownCast(offset.IsNull() ? built : offset->BasisSurface());
    if (basis.IsNull()) {
        return built;
    }
    Bnd_Box2d box;
    bool anyLoop = false;
    for (const CATSchema_Entity* link : face.LinkedEntities()) {
        const auto* loop = dynamic_cast<const CATSchema_Loop*>(link);
        if (loop == nullptr) {
            continue;
        }
        if (!loop->limits) {
            return built;
        }
        const CATSchema_SurLimits& limits = loop->limits->limits;
        const CATSchema_SurParam low{limits.uMin, limits.vMin, limits.hasPatches, limits.lowUPatch, limits.lowVPatch};
        const CATSchema_SurParam high{limits.uMax, limits.vMax, limits.hasPatches, limits.highUPatch,
                                      limits.highVPatch};
        for (const CATSchema_SurParam& corner : {low, high}) {
            const gp_Pnt2d point = CATGGeom_Helper::ConvertSurParam(corner, surface);
            if (!CATGGeom_Helper::Finite({point.X(), point.Y()})) {
                return built;
            }
            box.Add(point);
        }
        anyLoop = true;
    }
    // A face without loops keeps its surface whole: an empty box is no cut.
    if (!anyLoop || box.IsVoid()) {
        return built;
    }
    double u1 = 0.0, u2 = 0.0, v1 = 0.0, v2 = 0.0;
    basis->Bounds(u1, u2, v1, v2);
    double uMin = 0.0, vMin = 0.0, uMax = 0.0, vMax = 0.0;
    box.Get(uMin, vMin, uMax, vMax);
    constexpr double Snap = 1e-7;
    if (std::abs(u1 - uMin) <= Snap && std::abs(v1 - vMin) <= Snap && std::abs(u2 - uMax) <= Snap &&
        std::abs(v2 - vMax) <= Snap) {
        return built;
    }
    if (u1 > uMin + Snap || v1 > vMin + Snap || uMax - Snap > u2 || vMax - Snap > v2) {
        return built;
    }
    uMin = SnapToKnots(uMin, basis->UKnots());
    uMax = SnapToKnots(uMax, basis->UKnots());
    vMin = SnapToKnots(vMin, basis->VKnots());
    vMax = SnapToKnots(vMax, basis->VKnots());
    const Handle(Geom_BSplineSurface) cut = Handle(Geom_BSplineSurface)::DownCast(basis->Copy());
    cut->CheckAndSegment(uMin, uMax, vMin, vMax, 1e-9, 1e-9);
    if (!offset.IsNull()) {
        return Handle(Geom_Surface)(new Geom_OffsetSurface(cut, offset->Offset(), false));
    }
    return Handle(Geom_Surface)(cut);
}

template <>
void CATG_Driver<CATSchema_Face>::Paste(const CATSchema_Face& face, Handle(Standard_Transient)& result,
                                        Base_GDriverContext& context)
{
    BRep_Builder builder;
    TopoDS_Face made;
    builder.MakeFace(made);
    if (face.sense == -1) {
        made.Orientation(TopAbs::Reverse(made.Orientation()));
    }
    const auto* surfaceEntity = CATG_FirstLinked<CATSchema_Surface>(face);
    boost::intrusive_ptr<Base_Binder> binder;
    Handle(Standard_Transient) pasted;
    const Handle(BaseGGeom_MDSurface) surface =
        CATG_PasteLinked(context, surfaceEntity, pasted, &binder) ? Handle(BaseGGeom_MDSurface)::DownCast(pasted)
                                                                   : Handle(BaseGGeom_MDSurface)();
    if (surface.IsNull() || surface->Surface().IsNull()) {
        CATG_Report(context, surfaceEntity, "Failed to convert surface");
        return;
    }
    const Handle(Geom_Surface) original = surface->Surface().Surface();
    const int uses = surface->UseCount().fetch_add(1);
    const Handle(Geom_Surface) own = CATGTopo_Helper::TrimNURBSByFaceLimits(
        face, surfaceEntity, uses < 1 ? original : Handle(Geom_Surface)::DownCast(original->Copy()));
    builder.UpdateFace(made, own, TopLoc_Location(), 1e-7);
    const bool reversed = surface->IsReversed();

    std::vector<const CATSchema_Loop*> loops;
    for (const CATSchema_Entity* link : face.LinkedEntities()) {
        if (const auto* loop = dynamic_cast<const CATSchema_Loop*>(link)) {
            loops.push_back(loop);
        }
    }
    if (loops.empty()) {
        CATG_Report(context, &face, "Failed to convert face");
        return;
    }
    bool wireAdded = false;
    for (const CATSchema_Loop* loop : loops) {
        Handle(Standard_Transient) wire;
        TopoDS_Shape shape;
        if (!CATG_PasteLinked(context, loop, wire) || (shape = CATG_ShapeOf(wire)).IsNull()) {
            CATG_Report(context, loop, "Failed to convert loop");
            continue;
        }
        if (reversed) {
            shape.Orientation(TopAbs::Reverse(shape.Orientation()));
        }
        builder.Add(made, shape);
        wireAdded = true;
    }
    if (!wireAdded) {
        CATG_Report(context, &face, "Failed to convert face");
        return;
    }

    // The edge uses: the k-th edge of a loop with its k-th p-curve. A loop
    // with fewer p-curves than edges fails the face.
    std::vector<EdgeUse> uses_;
    bool failed = false;
    for (const CATSchema_Loop* loop : loops) {
        std::vector<const CATSchema_Edge*> edges;
        std::vector<const CATSchema_PCurve*> pcurves;
        for (const CATSchema_Entity* link : loop->LinkedEntities()) {
            if (const auto* edge = dynamic_cast<const CATSchema_Edge*>(link)) {
                edges.push_back(edge);
            } else if (const auto* pcurve = dynamic_cast<const CATSchema_PCurve*>(link)) {
                pcurves.push_back(pcurve);
            }
        }
        for (std::size_t k = 0; k < edges.size(); ++k) {
            EdgeUse use;
            use.edge = edges[k];
            use.pcurve = k < pcurves.size() ? pcurves[k] : nullptr;
            const auto& edgeLinks = edges[k]->LinkedEntities();
            use.edgeCurve = edgeLinks.empty() ? nullptr : dynamic_cast<const CATSchema_EdgeCurve*>(edgeLinks[0]);
            use.forward = (k < loop->edges.size() && loop->edges[k].sense == -1) == reversed;
            uses_.push_back(use);
        }
    }

    // Each use's p-curve, trimmed to its vertices and mapped into the
    // surface's parameters; the two uses of a seam are attached together.
    struct Attached
    {
        TopoDS_Edge edge;
        Handle(Geom2d_Curve) forward;
        Handle(Geom2d_Curve) reversed;
        int count = 0;
    };
    std::vector<const CATSchema_Edge*> order;
    std::map<const CATSchema_Edge*, Attached> attached;
    for (const EdgeUse& use : uses_) {
        Base_GDriverContext edgeContext(context.Generator());
        Handle(Standard_Transient) edgeResult;
        const TopoDS_Shape edgeShape =
            CATG_PasteLinked(edgeContext, use.edge, edgeResult) ? CATG_ShapeOf(edgeResult) : TopoDS_Shape();
        if (edgeShape.IsNull() || edgeShape.ShapeType() != TopAbs_EDGE) {
            CATG_Report(context, use.edge, "Failed to convert edge");
            failed = true;
            break;
        }
        Handle(Standard_Transient) pcurveResult;
        const Handle(BaseGGeom_MDPCurve) pcurve =
            CATG_PasteLinked(context, use.pcurve, pcurveResult) ? Handle(BaseGGeom_MDPCurve)::DownCast(pcurveResult)
                                                                : Handle(BaseGGeom_MDPCurve)();
        Handle(Geom2d_Curve) h;
        if (pcurve.IsNull() || pcurve->Curve().IsNull()) {
            // A p-curve given by functions that cannot be approximated (its
            // record has said so already) leaves the edge's curve on this
            // face to a projection of its curve of space, as the repair
            // would add it, and the face is kept. A seam needs both of its
            // curves from the file.
            const bool once = std::count_if(uses_.begin(), uses_.end(),
                                            [&](const EdgeUse& other) { return other.edge == use.edge; }) == 1;
            if (once && dynamic_cast<const CATSchema_PCurveEquation*>(use.pcurve) != nullptr) {
                h = CATGTopo_ProjectedPCurve(TopoDS::Edge(edgeShape), own, CATG_Tolerance(context));
            }
            if (h.IsNull()) {
                CATG_Report(context, use.pcurve, "Failed to convert pcurve");
                failed = true;
                break;
            }
        } else {
            Handle(Geom2d_Curve) w = Handle(Geom2d_Curve)::DownCast(pcurve->Curve().Curve()->Copy());
            auto ends = CATGGeom_PCurveParameterFinder::FindVerticiesParameters(*use.edge, *use.pcurve, use.edgeCurve);
            if (!FindMissingEnds(TopoDS::Edge(edgeShape), *surface, own, w, ends, CATG_Tolerance(context)) ||
                !RunsOnce(w, ends)) {
                CATG_Report(context, use.pcurve, "Failed to convert pcurve");
                failed = true;
                break;
            }
            w = CATGGeom_Helper::TrimPCurve(use.pcurve, w, ends[0], ends[1]);
            h = surface->Transformer().TransformPCurve(ModelData_Factory::Create(w)).Curve();
            if (h.IsNull() || !Bounded(h) || !LiesInTheDomain(h, own)) {
                // No vertex parameters were found: an unbounded curve gives the
                // edge no range; nor do parameters far outside the surface's
                // or winding round it.
                CATG_Report(context, use.pcurve, "Failed to convert pcurve");
                failed = true;
                break;
            }
        }
        auto [entry, inserted] = attached.try_emplace(use.edge);
        if (inserted) {
            order.push_back(use.edge);
            entry->second.edge = TopoDS::Edge(edgeShape);
        }
        ++entry->second.count;
        (use.forward ? entry->second.forward : entry->second.reversed) = h;
    }
    if (!failed) {
        const double tolerance = CATG_Tolerance(context);
        for (const CATSchema_Edge* key : order) {
            Attached& use = attached[key];
            if (use.count >= 2 && !use.forward.IsNull() && !use.reversed.IsNull()) {
                // A seam: the forward use's p-curve first, the other moved
                // onto its range.
                const double first = use.forward->FirstParameter();
                const double last = use.forward->LastParameter();
                const Handle(Geom2d_Curve) second = MoveOnto(use.reversed, first, last);
                builder.UpdateEdge(use.edge, use.forward, second, own, TopLoc_Location(), tolerance);
                builder.Range(use.edge, own, TopLoc_Location(), first, last);
                CATGTopo_Helper::Make3dCurveForEdge(use.edge, own);
                continue;
            }
            Handle(Geom2d_Curve) h = use.forward.IsNull() ? use.reversed : use.forward;
            // An edge that another face gave its curve of space keeps that
            // curve's range: the p-curve, which runs from the edge's first
            // vertex to its last as well, is moved onto it. The p-curves of
            // one edge on different faces may be parametrised apart (two
            // p-lines over [-6.06, -2.02] and [-2.02, 2.02]), and an edge
            // whose ranges differ is no longer valid once repaired.
            double first3d = 0.0;
            double last3d = 0.0;
            if (!BRep_Tool::Curve(use.edge, first3d, last3d).IsNull() && first3d < last3d) {
                h = MoveOnto(h, first3d, last3d);
            }
            if (Algo_Surface::AddPCurve(use.edge, h, own, {0.1, 0.1},
                                        static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&face)), false)) {
                CATGTopo_Helper::Make3dCurveForEdge(use.edge, own);
                continue;
            }
            Handle(Geom2d_Curve) basis = h;
            if (const auto trimmed = Handle(Geom2d_TrimmedCurve)::DownCast(h); !trimmed.IsNull()) {
                basis = trimmed->BasisCurve();
            }
            builder.UpdateEdge(use.edge, basis, own, TopLoc_Location(), tolerance);
            builder.Range(use.edge, own, TopLoc_Location(), h->FirstParameter(), h->LastParameter());
        }
    }
    if (failed) {
        CATG_Report(context, &face, "Failed to convert face");
        return;
    }
    if (uses > 0) {
        Algo_Face::CopySurface(made, binder, original, own,
                               Base_HandledEntity(const_cast<CATSchema_Face*>(&face)));
    }
    result = new TopoDS_HShape(made);
}

} // namespace ferrox::internal
