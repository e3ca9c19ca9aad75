/*
 * Builds a surface through a loop of edges with OpenCASCADE's plate filling, then works out on
 * which side of it the loop lies. Fill checks the edge count first, since the later steps rely on
 * a loop that isn't empty, and samples the edges into a polygon whose normal it compares with the
 * surface's. OpenCASCADE failures leave as refusals that carry their text.
 */
#include "ACISModelXDEG_Filling.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepFill_Filling.hxx>
#include <BRep_Tool.hxx>
#include <GeomLProp_SLProps.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include <algorithm>
#include <sstream>
#include <string>

#include "ACISModelXDEG_Refusal.h"

namespace ferrox::internal {

namespace {

constexpr int kSamplesPerEdge = 16;
// The filling's work grows with its constraints; real blends have a few
// boundary edges (6 to 12 in the files met).
constexpr std::size_t kMaxEdges = 64;

// Points along the loop, each edge in its direction in the loop.
std::vector<gp_Pnt> LoopPoints(const std::vector<TopoDS_Edge>& loop) {
  std::vector<gp_Pnt> points;
  for (const TopoDS_Edge& edge : loop) {
    const BRepAdaptor_Curve curve(edge);
    const double first = curve.FirstParameter(), last = curve.LastParameter();
    const bool forward = edge.Orientation() != TopAbs_REVERSED;
    // The end point is left out because the next edge starts there: the last sample lies at 15/16
    // of the edge's range.
    for (int i = 0; i < kSamplesPerEdge; ++i) {
      const double s = static_cast<double>(i) / kSamplesPerEdge;
      points.push_back(curve.Value(forward ? first + (last - first) * s : last - (last - first) * s));
    }
  }
  return points;
}

}  // namespace

Handle(Geom_Surface) ACISModelXDEG_Filling::Fill(const std::vector<TopoDS_Edge>& loop, double tolerance,
                                                 bool& reversed) {
  if (loop.size() < 2) throw ACISModelXDEG_Refusal("a blend boundary of fewer than two edges");
  if (loop.size() > kMaxEdges) {
    throw ACISModelXDEG_Refusal("a blend boundary of " + std::to_string(loop.size()) + " edges, more than " +
                                std::to_string(kMaxEdges));
  }
  try {
    BRepFill_Filling filling(3, 15, 2, false, tolerance, tolerance);
    // With C0 the surface meets the edges in position only, not in tangency; true makes each edge
    // part of the face's bound.
    for (const TopoDS_Edge& edge : loop) filling.Add(edge, GeomAbs_C0, true);
    filling.Build();
    if (!filling.IsDone()) throw ACISModelXDEG_Refusal("its boundary could not be filled");
    const TopoDS_Face filled = filling.Face();
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(filled);
    if (surface.IsNull()) throw ACISModelXDEG_Refusal("its boundary could not be filled");

    // The loop's own normal (Newell's sum over its polygon) against the
    // surface's normal at the point nearest the loop's centre.
    const std::vector<gp_Pnt> points = LoopPoints(loop);
    // For the unit square (0,0), (1,0), (1,1), (0,1) the products add up to (0, 0, 2): twice the
    // area, along the counter-clockwise normal. The modulo closes the polygon.
    gp_XYZ normal(0, 0, 0), centre(0, 0, 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const gp_XYZ a = points[i].XYZ(), b = points[(i + 1) % points.size()].XYZ();
      normal += a.Crossed(b);
      centre += a;
    }
    // A mean of the samples, so each edge weighs the same whatever its length.
    centre /= static_cast<double>(points.size());
    const Handle(ShapeAnalysis_Surface) analysis = new ShapeAnalysis_Surface(surface);
    const gp_Pnt2d uv = analysis->ValueOfUV(gp_Pnt(centre), tolerance);
    GeomLProp_SLProps props(surface, uv.X(), uv.Y(), 1, tolerance);
    // Checked before Normal() is read, which throws where no normal is defined. A refusal here
    // leaves reversed as the caller set it.
    if (!props.IsNormalDefined() || normal.Modulus() < 1e-300) {
      throw ACISModelXDEG_Refusal("the filled surface has no normal at the blend's centre");
    }
    reversed = props.Normal().XYZ() * normal < 0.0;
    return surface;
  } catch (const Standard_Failure& failure) {
    const char* text = failure.GetMessageString();
    throw ACISModelXDEG_Refusal(std::string("filling its boundary failed: ") +
                                (text != nullptr && *text != '\0' ? text : failure.DynamicType()->Name()));
  }
}

}  // namespace ferrox::internal
