// Geometry the data gives without a stored B-spline: helices from their
// axis, radius vectors and pitch, and a blend surface from its boundary.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TopoDS.hxx>
#include <gp_Pnt.hxx>

#include <cmath>
#include <string>
#include <vector>

#include "entities/ACISGeom_Subtype.h"
#include "modelxdeg/ACISModelXDEG_Filling.h"
#include "modelxdeg/ACISModelXDEG_Helix.h"
#include "modelxdeg/ACISModelXDEG_Refusal.h"

namespace ferrox::internal {
namespace {

gp_Pnt OnHelix(const ACISGeom_Helix& h, double t) {
  return gp_Pnt(h.Centre + h.Major * std::cos(t) + h.Minor * std::sin(t) + h.Pitch * (t / (2.0 * M_PI)));
}

// Fields of helices of a real part (a quarter turn of a thread, axis along
// (−0.5, −0.866, 0), and one along −y), a left-handed helix of several
// turns, and a right-handed one about z.
TEST(ACISModelXDEGByDefinition, HelicesFollowTheirDefinitionWithinTheTolerance) {
  std::vector<ACISGeom_Helix> helices(4);
  helices[0] = {0.0, M_PI / 2, {8.331935314087898, 20.858722810075548, 0.635}, {-1.1e-13, 6.39e-14, -0.635},
                {-0.5499261314031137, 0.3175, 1.27e-13}, {-0.3666174209356492, -0.6350000000004093, 0.0}, 0.0,
                {-0.5, -0.8660254037844384, 0.0}};
  helices[1] = {0.0, M_PI / 2, {55.813093234593396, 28.845340231010574, 0.635}, {0, 0, -0.3175}, {0.3175, 0, 0},
                {0, -1.4664696837416342, 0}, 0.0, {0, -1, 0}};
  helices[2] = {-3.0, 20.0, {0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, -0.5}, 0.0, {0, 0, -1}};
  helices[3] = {0.0, 4 * M_PI, {1, 2, 3}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 3}, 0.0, {0, 0, 1}};
  const double tolerance = 1e-6;
  for (std::size_t n = 0; n < helices.size(); ++n) {
    SCOPED_TRACE(n);
    const ACISGeom_Helix& h = helices[n];
    for (const bool reversed : {false, true}) {
      const Handle(Geom_BSplineCurve) curve = ACISModelXDEG_Helix::Approximate(h, reversed, tolerance);
      ASSERT_FALSE(curve.IsNull());
      // On the helix's own parameter (negated when reversed), so that
      // the edges' parameters hold.
      EXPECT_NEAR(curve->FirstParameter(), reversed ? -h.High : h.Low, 1e-12);
      EXPECT_NEAR(curve->LastParameter(), reversed ? -h.Low : h.High, 1e-12);
      double worst = 0.0;
      for (int i = 0; i <= 500; ++i) {
        const double t = h.Low + (h.High - h.Low) * i / 500.0;
        worst = std::max(worst, curve->Value(reversed ? -t : t).Distance(OnHelix(h, t)));
      }
      EXPECT_LE(worst, tolerance);
    }
  }

  ACISGeom_Helix tapered = helices[1];
  tapered.Taper = 0.1;
  ACISGeom_Helix flat = helices[1];
  flat.Minor = flat.Major;
  ACISGeom_Helix empty = helices[1];
  empty.High = empty.Low;
  ACISGeom_Helix endless = helices[1];
  endless.High = 1e9;
  const std::pair<ACISGeom_Helix, const char*> refused[] = {
      {tapered, "tapered helix"},
      {flat, "helix of radius 0"},
      {empty, "helix with a parameter range out of bounds"},
      {endless, "helix with a parameter range out of bounds"},
  };
  for (const auto& [helix, reason] : refused) {
    try {
      ACISModelXDEG_Helix::Approximate(helix, false, tolerance);
      ADD_FAILURE() << reason;
    } catch (const ACISModelXDEG_Refusal& refusal) {
      EXPECT_EQ(std::string(refusal.what()), reason);
    }
  }
}

// A loop of three quarter arcs around a sphere's octant (the corner of a
// box rounded by three fillets): the filled surface meets the arcs, bulges
// out as the sphere does (a filling through the boundary alone, no
// tangency imposed, stays within 15 % of the radius of it), and its normal
// is found on the side about which the loop runs counter-clockwise,
// whichever way the loop is given.
TEST(ACISModelXDEGByDefinition, BlendSurfacesFillTheirBoundary) {
  const double r = 2.0;
  const auto arc = [r](const gp_Dir& from, const gp_Dir& to) {
    const gp_Ax2 frame(gp_Pnt(0, 0, 0), from.Crossed(to), from);
    return BRepBuilderAPI_MakeEdge(gp_Circ(frame, r), 0.0, M_PI / 2).Edge();
  };
  const gp_Dir x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  // x → y → z → x runs counter-clockwise seen from outside the sphere.
  const std::vector<TopoDS_Edge> outward{arc(x, y), arc(y, z), arc(z, x)};
  std::vector<TopoDS_Edge> inward;
  for (auto it = outward.rbegin(); it != outward.rend(); ++it) inward.push_back(TopoDS::Edge(it->Reversed()));
  for (const bool backwards : {false, true}) {
    SCOPED_TRACE(backwards);
    bool reversed = false;
    const Handle(Geom_Surface) surface = ACISModelXDEG_Filling::Fill(backwards ? inward : outward, 1e-6, reversed);
    ASSERT_FALSE(surface.IsNull());
    const gp_Pnt middle(r / std::sqrt(3.0), r / std::sqrt(3.0), r / std::sqrt(3.0));
    GeomAPI_ProjectPointOnSurf projection(middle, surface);
    ASSERT_TRUE(projection.IsDone() && projection.NbPoints() > 0);
    EXPECT_LT(projection.LowerDistance(), 0.15 * r);
    EXPECT_GT(projection.Point(1).Distance(gp_Pnt(0, 0, 0)), r / std::sqrt(3.0) * std::sqrt(2.0));
    double u = 0, v = 0;
    projection.LowerDistanceParameters(u, v);
    GeomLProp_SLProps props(surface, u, v, 1, 1e-9);
    ASSERT_TRUE(props.IsNormalDefined());
    const double outwards = props.Normal().XYZ() * middle.XYZ() * (reversed ? -1.0 : 1.0);
    EXPECT_EQ(outwards > 0.0, !backwards);
    for (const TopoDS_Edge& edge : outward) {
      double first = 0, last = 0;
      const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
      for (int i = 0; i <= 10; ++i) {
        GeomAPI_ProjectPointOnSurf onBoundary(curve->Value(first + (last - first) * i / 10.0), surface);
        ASSERT_GT(onBoundary.NbPoints(), 0);
        EXPECT_LT(onBoundary.LowerDistance(), 1e-4);
      }
    }
  }
  // One edge bounds nothing; a boundary of very many edges is refused
  // before the filling's work grows with them.
  std::vector<TopoDS_Edge> many;
  for (int i = 0; i < 65; ++i) {
    const double t0 = 2 * M_PI * i / 65, t1 = 2 * M_PI * (i + 1) / 65;
    many.push_back(BRepBuilderAPI_MakeEdge(gp_Pnt(std::cos(t0), std::sin(t0), 0), gp_Pnt(std::cos(t1), std::sin(t1), 0)));
  }
  bool reversed = false;
  EXPECT_THROW(ACISModelXDEG_Filling::Fill({outward[0]}, 1e-6, reversed), ACISModelXDEG_Refusal);
  try {
    ACISModelXDEG_Filling::Fill(many, 1e-6, reversed);
    ADD_FAILURE() << "no refusal";
  } catch (const ACISModelXDEG_Refusal& refusal) {
    EXPECT_EQ(std::string(refusal.what()), "a blend boundary of 65 edges, more than 64");
  }
}

}  // namespace
}  // namespace ferrox::internal
