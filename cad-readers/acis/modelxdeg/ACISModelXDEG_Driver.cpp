// The generator's driver for ACIS vertices, edges, faces and bodies.
#include "ACISModelXDEG_Driver.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <ShapeBuild_ReShape.hxx>
#include <ShapeFix_Shape.hxx>
#include <ShapeFix_Wire.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_HShape.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstring>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ACISModelXDEG_Filling.h"
#include "ACISModelXDEG_Geometry.h"
#include "ACISModelXDEG_PCurves.h"
#include "ACISModelXDEG_StoredPCurve.h"
#include "ACISModelXDEG_WireCrossings.h"
#include "ACISModelXDEG_Refusal.h"
#include "entities/ACISGeom_PCurve.h"
#include "entities/ACISGeom_Point.h"
#include "entities/ACISGeom_SplineSurface.h"
#include "entities/ACISGeom_Transform.h"
#include "entities/ACISTopo_Body.h"
#include "entities/ACISTopo_Coedge.h"
#include "entities/ACISTopo_Edge.h"
#include "entities/ACISTopo_Face.h"
#include "entities/ACISTopo_Loop.h"
#include "entities/ACISTopo_Lump.h"
#include "entities/ACISTopo_Shell.h"
#include "entities/ACISTopo_Vertex.h"
#include "kit/Base/Base_LeftOut.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Generator/Base_GDriverContext.h"

namespace ferrox::internal {

namespace {

template <class T>
opencascade::handle<T> Target(const ACISBase_Pointer& pointer) {
  return opencascade::handle<T>::DownCast(pointer.Target);
}

// Faces and bodies are counted as left out; an edge left out costs the
// faces it bounds, which are counted themselves.
void LeftOut(const char* what, std::int32_t id, const std::string& reason) {
  if (std::strcmp(what, "face") == 0) Base_LeftOut::Count(Base_LeftOut::Faces, 1);
  if (std::strcmp(what, "body") == 0) Base_LeftOut::Count(Base_LeftOut::Bodies, 1);
  Base_Logger& logger = Base_Logger::GlobalInstance();
  if (logger.CanAccept(Base_Logger::Warning)) {
    std::ostringstream text;
    text << "ACIS: " << what << ' ' << id << " left out: " << reason;
    logger.ForcedLog(Base_Logger::Warning, Base_UTF16String(text.str().c_str()), {__FILE__, __func__, __LINE__});
  }
}

void Warn(const std::string& text) {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  if (logger.CanAccept(Base_Logger::Warning)) {
    logger.ForcedLog(Base_Logger::Warning, Base_UTF16String(("ACIS: " + text).c_str()), {__FILE__, __func__, __LINE__});
  }
}

std::string FailureText(const Standard_Failure& failure) {
  const char* text = failure.GetMessageString();
  return text != nullptr && *text != '\0' ? text : failure.DynamicType()->Name();
}

// The entities of a chain through next, each once. A ring (a loop's
// coedges) must come back to its first entity; any other chain ends with a
// null pointer, and a chain that runs back into itself is refused. Every
// entity is met at most once, so no chain is followed more steps than there
// are entities of its class.
template <class T>
std::vector<opencascade::handle<T>> Chain(const ACISBase_Pointer& first, ACISBase_Pointer T::*next, bool ring,
                                          const char* what) {
  std::vector<opencascade::handle<T>> items;
  std::unordered_set<const T*> seen;
  for (auto item = Target<T>(first); !item.IsNull(); item = Target<T>(item.get()->*next)) {
    if (!seen.insert(item.get()).second) {
      if (ring && item.get() == items.front().get()) return items;
      throw ACISModelXDEG_Refusal(std::string("the chain of its ") + what + " runs back into itself");
    }
    items.push_back(item);
  }
  if (ring && !items.empty()) throw ACISModelXDEG_Refusal(std::string("the ring of its ") + what + " does not close");
  return items;
}

TopoDS_Shape Paste(const Base_TransientEntity& entity, Base_GDriverContext& context) {
  if (entity.IsNull()) return {};
  Handle(Standard_Transient) result;
  boost::intrusive_ptr<Base_Binder> binder;
  Base_GDriverContext inner(context.Generator());
  if (!context.Generator().Impl()->Paste(entity, result, binder, inner, true)) return {};
  const Handle(TopoDS_HShape) shape = Handle(TopoDS_HShape)::DownCast(result);
  return shape.IsNull() ? TopoDS_Shape() : shape->Shape();
}

// An edge as a face's coedge uses it.
struct EdgeUse {
  TopoDS_Edge shape;
  Handle(ACISTopo_Coedge) coedge;
  Handle(ACISTopo_Edge) edge;
};

// How far beyond its edge's tolerance a p-curve may lie from the edge's
// curve and still be used; the tolerance then covers the distance found
// with a margin, for what lies between the samples (a tolerant edge's
// p-curve reaches its tolerance).
constexpr double kPCurveSlack = 2.0;
constexpr double kPCurveMargin = 1.1;

// Grows a vertex's tolerance to cover its distance from the point of its
// edge's curve.
void CoverVertex(const TopoDS_Vertex& vertex, const gp_Pnt& curvePoint) {
  const double distance = BRep_Tool::Pnt(vertex).Distance(curvePoint);
  if (distance > BRep_Tool::Tolerance(vertex)) BRep_Builder().UpdateVertex(vertex, distance * 1.001);
}

// The p-curves the file gives for the edges of a face, each where it keeps
// near the edge's tolerance of the edge's curve (the edge's tolerance grown
// to cover the distance found). An edge used twice by the face (a seam)
// needs its two p-curves at once and is left to the repair, as are edges
// whose p-curve is not read or does not keep so.
void AddPCurves(const std::vector<EdgeUse>& uses, const ACISGeom_Surface& surface, const Handle(Geom_Surface)& geometry,
                const TopoDS_Face& face) {
  BRep_Builder builder;
  for (const EdgeUse& use : uses) {
    const auto pcurve = Target<ACISGeom_PCurve>(use.coedge->PCurve);
    const auto acisCurve = Target<ACISGeom_Curve>(use.edge->Curve);
    if (pcurve.IsNull() || acisCurve.IsNull() || BRep_Tool::Degenerated(use.shape)) continue;
    int count = 0;
    for (const EdgeUse& other : uses) count += other.shape.IsSame(use.shape) ? 1 : 0;
    if (count != 1) continue;
    try {
      const bool reversed = use.coedge->Reversed != use.edge->Reversed;
      const Handle(Geom2d_Curve) curve2d =
          ACISModelXDEG_StoredPCurve::Make(*pcurve, surface, reversed, ACISModelXDEG_Geometry::ParameterScale(*acisCurve));
      if (curve2d.IsNull()) continue;
      double first = 0.0, last = 0.0;
      const Handle(Geom_Curve) curve = BRep_Tool::Curve(use.shape, first, last);
      if (curve.IsNull()) continue;
      const double tolerance = BRep_Tool::Tolerance(use.shape);
      const double deviation = ACISModelXDEG_StoredPCurve::Deviation(curve, first, last, curve2d, geometry);
      if (!(deviation <= tolerance * kPCurveSlack) ||
          deviation * kPCurveMargin > ACISModelXDEG_Driver::kMaxTolerance) {
        continue;
      }
      builder.UpdateEdge(use.shape, curve2d, face, std::max(tolerance, deviation * kPCurveMargin));
    } catch (const ACISModelXDEG_Refusal&) {
    } catch (const Standard_Failure&) {
    }
  }
}

}  // namespace

ACISModelXDEG_Driver::ACISModelXDEG_Driver(double resabs, const Handle(BRepTools_ReShape)& reshape)
    : myTolerance(resabs > 0.0 && resabs < kMaxTolerance ? resabs : 1e-6), myReshape(reshape) {}

double ACISModelXDEG_Driver::OwnTolerance(double tolerance) const {
  return std::isfinite(tolerance) && tolerance > myTolerance ? std::min(tolerance, kMaxTolerance) : myTolerance;
}

void ACISModelXDEG_Driver::operator()(const Base_TransientEntity& entity, Handle(Standard_Transient)& result,
                                      Base_GDriverContext& context) {
  result.Nullify();
  BRep_Builder builder;

  if (const auto vertex = Handle(ACISTopo_Vertex)::DownCast(entity); !vertex.IsNull()) {
    const auto point = Target<ACISGeom_Point>(vertex->Point);
    if (point.IsNull() || !ACISModelXDEG_Geometry::IsCoordinate(point->Position)) return;
    TopoDS_Vertex shape;
    builder.MakeVertex(shape, gp_Pnt(point->Position), OwnTolerance(vertex->Tolerance));
    result = new TopoDS_HShape(shape);
    return;
  }

  if (const auto edge = Handle(ACISTopo_Edge)::DownCast(entity); !edge.IsNull()) {
    try {
      const TopoDS_Shape start = Paste(edge->Start.Target, context);
      const TopoDS_Shape end = Paste(edge->End.Target, context);
      if (start.IsNull() || end.IsNull()) throw ACISModelXDEG_Refusal("a vertex without a point, or with a point out of range");
      TopoDS_Edge shape;
      const auto curve = Target<ACISGeom_Curve>(edge->Curve);
      if (curve.IsNull()) {
        // A degenerate edge (at a cone's apex): no curve, one vertex at
        // both ends; the repair gives it its curve on the face.
        builder.MakeEdge(shape);
        builder.Add(shape, start.Oriented(TopAbs_FORWARD));
        builder.Add(shape, start.Oriented(TopAbs_REVERSED));
        builder.Degenerated(shape, true);
        result = new TopoDS_HShape(shape);
        return;
      }
      double scale = 1.0;
      const Handle(Geom_Curve) geometry = ACISModelXDEG_Geometry::MakeCurve(*curve, scale, myTolerance);
      // An edge reversed against its curve has its start vertex at −t0 and
      // its end vertex at −t1: it is made over [−t1, −t0] and reversed, so
      // that it runs from the start vertex to the end vertex.
      const double t0 = edge->StartParameter * scale, t1 = edge->EndParameter * scale;
      const double first = edge->Reversed ? -t1 : t0, last = edge->Reversed ? -t0 : t1;
      TopoDS_Vertex firstVertex = TopoDS::Vertex(edge->Reversed ? end : start);
      TopoDS_Vertex lastVertex = TopoDS::Vertex(edge->Reversed ? start : end);
      // Parameters are bounded: OpenCASCADE brings parameters of periodic
      // curves into their period step by step, which takes forever for
      // values far outside it.
      const bool periodic = geometry->IsPeriodic();
      const double period = periodic ? geometry->Period() : 0.0;
      const double bound = periodic ? 1000.0 * period : ACISModelXDEG_Geometry::kMaxCoordinate;
      if (!std::isfinite(first) || !std::isfinite(last) || !(last > first) || std::abs(first) > bound ||
          std::abs(last) > bound || (periodic && last - first > period * (1.0 + 1e-9))) {
        std::ostringstream text;
        text << "parameters " << edge->StartParameter << " and " << edge->EndParameter << " out of range";
        throw ACISModelXDEG_Refusal(text.str());
      }
      builder.MakeEdge(shape, geometry, OwnTolerance(edge->Tolerance));
      builder.Add(shape, firstVertex.Oriented(TopAbs_FORWARD));
      builder.Add(shape, lastVertex.Oriented(TopAbs_REVERSED));
      builder.Range(shape, first, last);
      CoverVertex(firstVertex, geometry->Value(first));
      CoverVertex(lastVertex, geometry->Value(last));
      if (edge->Reversed) shape.Reverse();
      result = new TopoDS_HShape(shape);
    } catch (const ACISModelXDEG_Refusal& refusal) {
      LeftOut("edge", edge->Id(), refusal.what());
    } catch (const Standard_Failure& failure) {
      LeftOut("edge", edge->Id(), FailureText(failure));
    }
    return;
  }

  if (const auto face = Handle(ACISTopo_Face)::DownCast(entity); !face.IsNull()) {
    try {
      const auto surface = Target<ACISGeom_Surface>(face->Surface);
      if (surface.IsNull()) throw ACISModelXDEG_Refusal("no surface");
      const auto loops = Chain(face->Loop, &ACISTopo_Loop::Next, false, "loops");
      std::vector<TopoDS_Wire> wires;
      std::vector<TopoDS_Edge> firstLoop;
      std::vector<EdgeUse> uses;
      for (const auto& loop : loops) {
        const auto coedges = Chain(loop->Coedge, &ACISTopo_Coedge::Next, true, "coedges");
        if (coedges.empty()) throw ACISModelXDEG_Refusal("a loop without coedges");
        TopoDS_Wire wire;
        builder.MakeWire(wire);
        for (const auto& coedge : coedges) {
          const auto edge = Target<ACISTopo_Edge>(coedge->Edge);
          const TopoDS_Shape edgeShape = Paste(edge, context);
          if (edgeShape.IsNull()) {
            throw ACISModelXDEG_Refusal("edge " + std::to_string(edge.IsNull() ? -1 : edge->Id()) + " left out");
          }
          uses.push_back({TopoDS::Edge(edgeShape), coedge, edge});
          const TopoDS_Shape inLoop = coedge->Reversed ? edgeShape.Reversed() : edgeShape;
          if (wires.empty()) firstLoop.push_back(TopoDS::Edge(inLoop));
          builder.Add(wire, inLoop);
        }
        wire.Closed(BRep_Tool::IsClosed(wire));
        wires.push_back(wire);
      }
      // A vertex blend, a spline surface given by its boundary curves with
      // no stored B-spline, is the surface that fills the face's one loop;
      // the loop then says which side is outward.
      const auto spline = Handle(ACISGeom_SplineSurface)::DownCast(surface);
      const bool byBoundary = !spline.IsNull() && !spline->Subtype.Surface && spline->Subtype.Name == "VBL_SURF";
      bool inward = false;
      Handle(Geom_Surface) geometry;
      if (byBoundary && loops.size() == 1) {
        geometry = ACISModelXDEG_Filling::Fill(firstLoop, myTolerance, inward);
      } else {
        geometry = ACISModelXDEG_Geometry::MakeSurface(*surface, inward);
      }
      TopoDS_Face shape;
      if (loops.empty()) {
        // A face bounded by its surface alone (a whole sphere or torus).
        shape = BRepBuilderAPI_MakeFace(geometry, myTolerance).Face();
      } else {
        builder.MakeFace(shape, geometry, myTolerance);
      }
      // Outer loops run counter-clockwise about the face's outward normal,
      // which is the surface's normal unless the face or the surface is
      // reversed; wires added to a reversed face are composed with it.
      const bool reversed = byBoundary && loops.size() == 1 ? inward : face->Reversed != inward;
      if (reversed) shape.Orientation(TopAbs_REVERSED);
      for (const TopoDS_Wire& wire : wires) builder.Add(shape, wire);
      if (!byBoundary) AddPCurves(uses, *surface, geometry, shape);
      result = new TopoDS_HShape(shape);
    } catch (const ACISModelXDEG_Refusal& refusal) {
      LeftOut("face", face->Id(), refusal.what());
    } catch (const Standard_Failure& failure) {
      LeftOut("face", face->Id(), FailureText(failure));
    }
    return;
  }

  if (const auto body = Handle(ACISTopo_Body)::DownCast(entity); !body.IsNull()) {
    try {
      result = BuildBody(body, context);
    } catch (const ACISModelXDEG_Refusal& refusal) {
      LeftOut("body", body->Id(), refusal.what());
    } catch (const Standard_Failure& failure) {
      LeftOut("body", body->Id(), FailureText(failure));
    }
  }
}

Handle(Standard_Transient) ACISModelXDEG_Driver::BuildBody(const Handle(ACISTopo_Body)& body,
                                                           Base_GDriverContext& context) {
  BRep_Builder builder;
  const auto transform = Target<ACISGeom_Transform>(body->Transform);
  if (!transform.IsNull() && transform->Shear) throw ACISModelXDEG_Refusal("a transform with shear");
  const auto lumps = Chain(body->Lump, &ACISTopo_Lump::Next, false, "lumps");
  if (lumps.empty()) throw ACISModelXDEG_Refusal(body->Wire.IsNull() ? "no lumps" : "a wire body");

  // The faces as built, in the order of the walk, and a shape per lump:
  // a solid when all its shells are closed, else its shell (or a compound
  // of its shells).
  std::vector<TopoDS_Shape> faces;
  std::vector<std::int32_t> faceIds;
  std::vector<TopoDS_Shape> lumpShapes;
  for (const auto& lump : lumps) {
    std::vector<TopoDS_Shell> shells;
    bool closed = true;
    for (const auto& shell : Chain(lump->Shell, &ACISTopo_Shell::Next, false, "shells")) {
      TopoDS_Shell shellShape;
      builder.MakeShell(shellShape);
      int count = 0;
      for (const auto& face : Chain(shell->Face, &ACISTopo_Face::Next, false, "faces")) {
        const TopoDS_Shape faceShape = Paste(face, context);
        if (faceShape.IsNull()) continue;
        builder.Add(shellShape, faceShape);
        faces.push_back(faceShape);
        faceIds.push_back(face->Id());
        ++count;
      }
      if (count == 0) continue;
      const bool shellClosed = BRep_Tool::IsClosed(shellShape);
      shellShape.Closed(shellClosed);
      closed = closed && shellClosed;
      shells.push_back(shellShape);
    }
    if (shells.empty()) continue;
    if (closed) {
      TopoDS_Solid solid;
      builder.MakeSolid(solid);
      for (const auto& shell : shells) builder.Add(solid, shell);
      lumpShapes.push_back(solid);
    } else if (shells.size() == 1) {
      lumpShapes.push_back(shells.front());
    } else {
      TopoDS_Compound compound;
      builder.MakeCompound(compound);
      for (const auto& shell : shells) builder.Add(compound, shell);
      lumpShapes.push_back(compound);
    }
  }
  if (lumpShapes.empty()) throw ACISModelXDEG_Refusal("no face could be built");
  TopoDS_Shape raw = lumpShapes.front();
  if (lumpShapes.size() > 1) {
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (const auto& shape : lumpShapes) builder.Add(compound, shape);
    raw = compound;
  }

  // The repair: curves on surfaces, seams on periodic surfaces, same
  // parameter and tolerances, shell orientations. Beside the curves on
  // surfaces the file gives (put on with the faces), most are projected
  // first, on all cores.
  ACISModelXDEG_PCurves::Project(raw, myTolerance);
  const bool crossings = ACISModelXDEG_WireCrossings::Found(raw, myTolerance);
  const Handle(ShapeBuild_ReShape) fixContext = new ShapeBuild_ReShape();
  ShapeFix_Shape fix;
  fix.Init(raw);
  if (!crossings) {
    fix.FixWireTool()->FixSelfIntersectingEdgeMode() = 0;
    fix.FixWireTool()->FixIntersectingEdgesMode() = 0;
  }
  fix.SetContext(fixContext);
  fix.SetPrecision(myTolerance);
  fix.SetMinTolerance(myTolerance);
  fix.SetMaxTolerance(kMaxTolerance);
  fix.Perform();
  TopoDS_Shape fixed = fix.Shape();
  // The repair orients a solid of one shell by classifying a point far
  // outside it, as orienting would again; a solid with inner shells is
  // oriented here, each shell against the others. Orienting classifies a
  // point against the solid; where OpenCASCADE fails on that, the solid is
  // kept as the repair left it (its shells oriented by the repair), with a
  // warning.
  for (TopExp_Explorer it(fixed, TopAbs_SOLID); it.More(); it.Next()) {
    TopoDS_Solid solid = TopoDS::Solid(it.Current());
    if (solid.NbChildren() < 2) continue;
    try {
      BRepLib::OrientClosedSolid(solid);
    } catch (const Standard_Failure& failure) {
      Warn("body " + std::to_string(body->Id()) + " kept as repaired: orienting its solid failed (" +
           FailureText(failure) + ")");
    }
  }

  TopLoc_Location location;
  if (!transform.IsNull()) {
    const gp_XYZ x = transform->XAxis * transform->Scale, y = transform->YAxis * transform->Scale,
                 z = transform->ZAxis * transform->Scale, t = transform->Translation;
    gp_Trsf trsf;
    trsf.SetValues(x.X(), y.X(), z.X(), t.X(), x.Y(), y.Y(), z.Y(), t.Y(), x.Z(), y.Z(), z.Z(), t.Z());
    if (trsf.Form() != gp_Identity) location = TopLoc_Location(trsf);
  }

  // Every face's final shape, found by ResultingShape through the record.
  // The repair rebuilds faces whose edges it changed without recording
  // them, but keeps the surface of the face it reached, and every face was
  // built on a surface of its own: so a face's final shape is the final
  // face on that surface, a compound of them when the repair split it, and
  // none when it removed it.
  std::unordered_map<const Geom_Surface*, std::vector<TopoDS_Shape>> finalFaces;
  for (TopExp_Explorer it(fixed, TopAbs_FACE); it.More(); it.Next()) {
    TopLoc_Location surfaceLocation;
    const Handle(Geom_Surface)& surface = BRep_Tool::Surface(TopoDS::Face(it.Current()), surfaceLocation);
    std::vector<TopoDS_Shape>& found = finalFaces[surface.get()];
    bool known = false;
    for (const TopoDS_Shape& shape : found) known = known || shape.IsSame(it.Current());
    if (!known) found.push_back(it.Current());
  }
  const auto onSurface = [&finalFaces](const TopoDS_Shape& face) -> const std::vector<TopoDS_Shape>* {
    TopLoc_Location surfaceLocation;
    const Handle(Geom_Surface)& surface = BRep_Tool::Surface(TopoDS::Face(face), surfaceLocation);
    const auto found = finalFaces.find(surface.get());
    return found == finalFaces.end() ? nullptr : &found->second;
  };
  // Faces the repair leaves invalid are named: they mesh with holes or not
  // at all. Checking every body would cost a fifth to a third of its
  // conversion, so the check runs where the repair reports a failure or
  // leaves a shell open.
  bool suspect = fix.Status(ShapeExtend_FAIL);
  for (TopExp_Explorer it(fixed, TopAbs_SHELL); it.More() && !suspect; it.Next()) {
    suspect = !BRep_Tool::IsClosed(it.Current());
  }
  std::optional<BRepCheck_Analyzer> check;
  if (suspect) check.emplace(fixed);
  const bool valid = !check || check->IsValid();
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const TopoDS_Shape& face = faces[f];
    // The repair's own record first (it may replace a face by one on a
    // new surface, and that one again), then the final faces on the
    // surface reached.
    TopoDS_Shape reached = face;
    for (int step = 0; step < 16 && !reached.IsNull(); ++step) {
      const TopoDS_Shape next = fixContext->Value(reached);
      if (!next.IsNull() && next.IsSame(reached)) break;
      reached = next;
    }
    const std::vector<TopoDS_Shape>* found = nullptr;
    if (!reached.IsNull() && reached.ShapeType() == TopAbs_FACE) found = onSurface(reached);
    if (found == nullptr && !reached.IsNull()) found = onSurface(face);
    TopoDS_Shape value;
    if (found != nullptr && found->size() == 1) {
      value = found->front();
    } else if (found != nullptr) {
      TopoDS_Compound pieces;
      builder.MakeCompound(pieces);
      for (const TopoDS_Shape& piece : *found) builder.Add(pieces, piece);
      value = pieces;
    }
    if (!valid && found != nullptr) {
      bool invalid = false;
      for (const TopoDS_Shape& piece : *found) invalid = invalid || !check->IsValid(piece);
      if (invalid) Warn("face " + std::to_string(faceIds[f]) + " invalid after the repair");
    }
    if (!value.IsNull() && !location.IsIdentity()) value = value.Moved(location);
    if (value.IsNull()) {
      myReshape->Remove(face);
    } else if (!value.IsEqual(face)) {
      myReshape->Replace(face, value);
    }
  }
  if (!location.IsIdentity()) fixed = fixed.Moved(location);
  return new TopoDS_HShape(fixed);
}

}  // namespace ferrox::internal
