#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "entities/ACISGeom_IntCurve.h"
#include "entities/ACISGeom_PCurve.h"
#include "entities/ACISGeom_SplineSurface.h"
#include "rm/ACIS_Reader_Private.h"
#include "testsupport/ACISTest_Writer.h"

namespace ferrox::internal {
namespace {

using Writer = ACISTest_Writer;
using XYZ = Writer::XYZ;

std::shared_ptr<ACISBase_Model> ReadData(const Writer::Bytes& bytes) {
  std::istringstream stream(std::string(bytes.begin(), bytes.end()));
  ACIS_Reader_Private reader;
  reader.ReadFile(stream);
  return reader.Model();
}

template <typename T>
opencascade::handle<T> At(const ACISBase_Model& model, std::int32_t number) {
  return opencascade::handle<T>::DownCast(model.Entities().at(static_cast<std::size_t>(number)));
}

// A grid of nu × nv poles with the u index varying fastest: pole (i, j) is
// (i, j, i * 10 + j).
std::vector<XYZ> Grid(int nu, int nv) {
  std::vector<XYZ> poles;
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) poles.push_back({double(i), double(j), double(i * 10 + j)});
  return poles;
}

// A spline-surface record whose block the callback writes between its
// opening and closing braces.
template <typename Body>
std::int32_t SplineSurface(Writer& w, const std::string& subtype, Body body) {
  w.Begin("spline-surface").Head().Logical(false).Open(subtype);
  body(w);
  w.Close().Bound().Bound().Bound().Bound();
  return w.End();
}

TEST(ACISRM_SubtypeReaderTest, SurfacePolesAndTheEndMultiplicityRule) {
  Writer w;
  // Degree 3 with the knots 0 (3) and 1 (3): 6 − 3 + 1 = 4 poles each way.
  const auto patch = SplineSurface(w, "exactsur", [](Writer& w) {
    w.Name("nubs").SurfaceData(3, 3, {{0, 3}, {1, 3}}, {{0, 3}, {1, 3}}, Grid(4, 4));
  });
  // A grid of 3 × 2 poles (degrees 2 and 1) and a rational one.
  const auto grid = SplineSurface(w, "exactsur", [](Writer& w) {
    w.Name("nubs").SurfaceData(2, 1, {{0, 2}, {1, 2}}, {{0, 1}, {1, 1}}, Grid(3, 2));
  });
  const auto rational = SplineSurface(w, "exactsur", [](Writer& w) {
    w.Name("nurbs").SurfaceData(1, 1, {{0, 1}, {1, 1}}, {{0, 1}, {1, 1}}, Grid(2, 2), {1, 2, 3, 4});
  });
  const auto model = ReadData(w.Finish());
  ASSERT_TRUE(model);
  const auto& p = *At<ACISGeom_SplineSurface>(*model, patch)->Subtype.Surface;
  EXPECT_EQ(p.UCount, 4);
  EXPECT_EQ(p.VCount, 4);
  EXPECT_EQ(p.UMultiplicities, (std::vector<int>{3, 3}));
  const auto& g = *At<ACISGeom_SplineSurface>(*model, grid)->Subtype.Surface;
  ASSERT_EQ(g.UCount, 3);
  ASSERT_EQ(g.VCount, 2);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g.Poles[j * g.UCount + i].Z(), i * 10 + j);
  const auto& r = *At<ACISGeom_SplineSurface>(*model, rational)->Subtype.Surface;
  EXPECT_TRUE(r.Rational);
  EXPECT_EQ(r.Weights, (std::vector<double>{1, 2, 3, 4}));
}

TEST(ACISRM_SubtypeReaderTest, BlocksAreNumberedInBraceOrderAndSharedByRef) {
  Writer w;
  // Block 0 holds block 1 (a nested support curve, then "nullbs") and the
  // last B-spline at its own level; a pcurve's block is number 2.
  const auto first = SplineSurface(w, "loftsur", [](Writer& w) {
    w.Name("nubs").SurfaceData(1, 1, {{0, 1}, {1, 1}}, {{0, 1}, {1, 1}}, Grid(2, 2));
    w.Open("support").Name("nubs").CurveData(1, {{0, 1}, {1, 1}}, {{0, 0, 0}, {1, 0, 0}}).Close();
    w.Name("nullbs");
    w.Name("nubs").SurfaceData(1, 1, {{0, 1}, {2, 1}}, {{0, 1}, {1, 1}}, Grid(2, 2));
  });
  w.Begin("pcurve").Head().Integer(0).Open("exp_par_cur").Name("nullbs").Close().End();
  const auto byRef = SplineSurface(w, "ref", [](Writer& w) { w.Integer(0); });
  const auto nested = SplineSurface(w, "ref", [](Writer& w) { w.Integer(1); });
  const auto empty = SplineSurface(w, "sweepsur", [](Writer& w) { w.Name("nullbs"); });
  const auto model = ReadData(w.Finish());
  ASSERT_TRUE(model);
  const auto& own = At<ACISGeom_SplineSurface>(*model, first)->Subtype;
  ASSERT_TRUE(own.Surface);
  EXPECT_EQ(own.Surface->UKnots.back(), 2.0);  // the last one at its own level
  EXPECT_EQ(At<ACISGeom_SplineSurface>(*model, byRef)->Subtype.Surface, own.Surface);
  EXPECT_EQ(At<ACISGeom_SplineSurface>(*model, byRef)->Subtype.Name, "loftsur");
  EXPECT_FALSE(At<ACISGeom_SplineSurface>(*model, nested)->Subtype.Surface);
  const auto& none = At<ACISGeom_SplineSurface>(*model, empty)->Subtype;
  EXPECT_FALSE(none.Surface);
  EXPECT_EQ(none.Name, "sweepsur");

  // Block 3 does not exist before the ref that names it: 0, 1, the
  // pcurve's 2 are all there are.
  Writer bad;
  SplineSurface(bad, "exactsur", [](Writer& w) { w.Open("support").Close(); });
  bad.Begin("pcurve").Head().Integer(0).Open("exp_par_cur").Close().End();
  SplineSurface(bad, "ref", [](Writer& w) { w.Integer(3); });
  EXPECT_FALSE(ReadData(bad.Finish()));
}

// Blocks keep their curve and surface wherever they are written: a pcurve
// holds a parameter-space curve's block (0) with a spline surface's (1)
// inside, which holds an intcurve's (2); a surface written inside an
// intcurve's block (4) is its own block too. Later records find each by
// ref.
TEST(ACISRM_SubtypeReaderTest, BlocksWrittenInOtherRecordsAndBlocksAreFoundByRef) {
  Writer w;
  w.Begin("pcurve").Head().Integer(0).Logical(true).Open("exp_par_cur").Name("nubs");
  w.Integer(1).Enumeration(0).Integer(2).Double(0).Integer(1).Double(2).Integer(1);
  w.Double(0).Double(0).Double(2).Double(0).Double(0);  // two poles in the plane
  w.Name("spline").Logical(false).Open("cyl_spl_sur").Integer(22502);
  w.Name("intcurve").Logical(false).Open("exact_int_cur").Integer(22502).Enumeration(0).Name("nubs");
  w.CurveData(1, {{0, 1}, {4, 1}}, {{0, 0, 2}, {4, 0, 2}});
  w.Name("null_surface").Name("null_surface").Name("nullbs").Name("nullbs").Close();
  w.Logical(true).Vector({-1, 0, 0}).Position({0, 0, 2}).Enumeration(0).Name("nubs");
  w.SurfaceData(1, 1, {{0, 1}, {1, 1}}, {{0, 1}, {1, 1}}, Grid(2, 2));
  w.Close().Close().Double(0).Double(0).End();
  w.Begin("intcurve-curve").Head().Logical(false).Open("exact_int_cur").Name("nubs");
  w.CurveData(1, {{0, 1}, {1, 1}}, {{7, 7, 7}, {8, 8, 8}});
  w.Name("spline").Logical(false).Open("exact_spl_sur").Name("nubs");
  w.SurfaceData(2, 1, {{0, 2}, {1, 2}}, {{0, 1}, {1, 1}}, Grid(3, 2));
  w.Close().Close().Bound().Bound();
  const auto hostCurve = w.End();
  const auto surface = SplineSurface(w, "ref", [](Writer& w) { w.Integer(1); });
  const auto inner = SplineSurface(w, "ref", [](Writer& w) { w.Integer(4); });
  w.Begin("intcurve-curve").Head().Logical(false).Open("ref").Integer(2).Close().Bound().Bound();
  const auto curve = w.End();
  w.Begin("intcurve-curve").Head().Logical(false).Open("ref").Integer(0).Close().Bound().Bound();
  const auto planar = w.End();
  const auto model = ReadData(w.Finish());
  ASSERT_TRUE(model);
  const auto& cylinder = At<ACISGeom_SplineSurface>(*model, surface)->Subtype;
  EXPECT_EQ(cylinder.Name, "cyl_spl_sur");
  ASSERT_TRUE(cylinder.Surface);
  EXPECT_EQ(cylinder.Surface->UCount, 2);
  const auto& nested = At<ACISGeom_SplineSurface>(*model, inner)->Subtype;
  ASSERT_TRUE(nested.Surface);
  EXPECT_EQ(nested.Surface->UDegree, 2);
  const auto& host = At<ACISGeom_IntCurve>(*model, hostCurve)->Subtype;
  ASSERT_TRUE(host.Curve);
  EXPECT_EQ(host.Curve->Poles.front().X(), 7);
  EXPECT_FALSE(host.Surface);  // the surface is its nested block's
  const auto& exact = At<ACISGeom_IntCurve>(*model, curve)->Subtype;
  ASSERT_TRUE(exact.Curve);
  EXPECT_EQ(exact.Curve->Poles.back().X(), 4);
  EXPECT_FALSE(At<ACISGeom_IntCurve>(*model, planar)->Subtype.Curve);

  // A block in a record the reader steps over that does not read as one
  // (its ref names no block) is numbered by its braces and refuses nothing.
  Writer odd;
  odd.Begin("pcurve").Head().Integer(0).Open("exp_par_cur").Open("ref").Integer(9).Close().Close().End();
  SplineSurface(odd, "exactsur", [](Writer& w) {
    w.Name("nubs").SurfaceData(1, 1, {{0, 1}, {1, 1}}, {{0, 1}, {1, 1}}, Grid(2, 2));
  });
  const auto second = SplineSurface(odd, "ref", [](Writer& w) { w.Integer(1); });
  const auto oddModel = ReadData(odd.Finish());
  ASSERT_TRUE(oddModel);
  EXPECT_TRUE(At<ACISGeom_SplineSurface>(*oddModel, second)->Subtype.Surface);
}

TEST(ACISRM_SubtypeReaderTest, IntcurvesTakeTheFirstCurve) {
  Writer w;
  w.Begin("intcurve-curve").Head().Logical(true).Open("intcur");
  w.Name("nubs").CurveData(2, {{0, 2}, {1, 1}, {2, 2}}, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}});
  w.Name("nurbs").CurveData(1, {{0, 1}, {1, 1}}, {{5, 5, 5}, {6, 6, 6}}, {1, 1});
  w.Close().Bound(-2.0).Bound(0.0);
  const auto curve = w.End();
  const auto model = ReadData(w.Finish());
  ASSERT_TRUE(model);
  const auto entity = At<ACISGeom_IntCurve>(*model, curve);
  EXPECT_TRUE(entity->Reversed);
  ASSERT_TRUE(entity->Subtype.Curve);
  EXPECT_EQ(entity->Subtype.Curve->Degree, 2);
  EXPECT_EQ(entity->Subtype.Curve->Poles.size(), 4u);  // 2 + 1 + 2 − 2 + 1
  EXPECT_TRUE(entity->Range.Low.Set);
  EXPECT_EQ(entity->Range.Low.Value, -2.0);
}

// Pcurves as the CAD system writes them: kind 0 with its reversal and its
// own block (a polynomial curve of poles (u, v), then the surface), then
// the offset; kind −1 naming an intcurve, with an offset of one period.
// A block after a pcurve's own is still numbered for later refs.
TEST(ACISRM_SubtypeReaderTest, PCurvesGiveTheirCurveInTheParameters) {
  Writer w;
  w.Begin("pcurve").Head().Integer(0).Logical(true).Open("exp_par_cur").Name("nubs");
  w.Integer(1).Enumeration(0).Integer(2).Double(-0.185).Integer(1).Double(0.0).Integer(1);
  w.Double(-0.294).Double(0.171).Double(-0.324).Double(0.159).Double(6.3e-9);
  w.Name("plane").Position({0, 2.46, 0}).Vector({0, 1, 0}).Vector({-2.54, 0, 0}).Logical(false);
  w.Bound().Bound().Bound().Bound().Close().Double(0.0).Double(0.0);
  const auto own = w.End();
  const auto line = w.StraightCurve({0, 0, 0}, {1, 0, 0});
  w.Begin("pcurve").Head().Integer(-1).Pointer(line).Double(-6.283185307179586).Double(0.0);
  const auto shared = w.End();
  const auto spline = SplineSurface(w, "ref", [](Writer& w) { w.Integer(0); });
  // An intcurve with its curve in space, its two surfaces, its curve in the
  // first one's parameters (without a fit tolerance, as the files have it)
  // and none in the second's.
  w.Begin("intcurve-curve").Head().Logical(false).Open("par_int_cur").Integer(22000).Enumeration(0);
  w.Name("nubs").CurveData(1, {{0, 1}, {1, 1}}, {{0, 0, 0}, {1, 0, 0}});
  w.Name("spline").Logical(false).Open("ref").Integer(0).Close().Bound().Bound().Bound().Bound();
  w.Name("null_surface").Name("nubs").Integer(1).Enumeration(0).Integer(2).Double(0).Integer(1).Double(1).Integer(1);
  w.Double(0.25).Double(0.5).Double(0.75).Double(0.5).Name("nullbs");
  w.Logical(false).Logical(false).Close().Bound().Bound();
  const auto intcurve = w.End();
  const auto model = ReadData(w.Finish());
  ASSERT_TRUE(model);

  const auto first = At<ACISGeom_PCurve>(*model, own);
  EXPECT_EQ(first->Kind, 0);
  EXPECT_TRUE(first->Reversed);
  EXPECT_EQ(first->Subtype.Name, "exp_par_cur");
  EXPECT_FALSE(first->Subtype.Curve);
  ASSERT_TRUE(first->Subtype.Curve2d);
  const ACISGeom_BSplineCurve& curve = *first->Subtype.Curve2d;
  EXPECT_EQ(curve.Degree, 1);
  EXPECT_EQ(curve.Knots, (std::vector<double>{-0.185, 0.0}));
  ASSERT_EQ(curve.Poles.size(), 2u);
  EXPECT_EQ(curve.Poles[1].X(), -0.324);
  EXPECT_EQ(curve.Poles[1].Y(), 0.159);
  EXPECT_EQ(curve.Poles[1].Z(), 0.0);
  EXPECT_EQ(curve.FitTolerance, 6.3e-9);

  const auto second = At<ACISGeom_PCurve>(*model, shared);
  EXPECT_EQ(second->Kind, -1);
  EXPECT_EQ(second->Curve.Number, line);
  EXPECT_FALSE(second->Subtype.Curve2d);
  EXPECT_EQ(second->UOffset, -6.283185307179586);
  EXPECT_EQ(second->VOffset, 0.0);
  // Block 0 is the pcurve's own, which holds no surface.
  EXPECT_FALSE(At<ACISGeom_SplineSurface>(*model, spline)->Subtype.Surface);

  const auto& onSurfaces = At<ACISGeom_IntCurve>(*model, intcurve)->Subtype;
  ASSERT_TRUE(onSurfaces.Curve);
  EXPECT_EQ(onSurfaces.Curve->Poles.back().X(), 1.0);
  ASSERT_TRUE(onSurfaces.SurfaceCurves[0]);
  EXPECT_EQ(onSurfaces.SurfaceCurves[0]->Poles.front().X(), 0.25);
  EXPECT_EQ(onSurfaces.SurfaceCurves[0]->Poles.back().X(), 0.75);
  EXPECT_FALSE(onSurfaces.SurfaceCurves[1]);
}

// A helix block as the CAD system writes it (no B-spline): its fields
// after the name; a block whose fields do not read gives no helix.
TEST(ACISRM_SubtypeReaderTest, HelixBlocksGiveTheirHelix) {
  for (const bool complete : {true, false}) {
    SCOPED_TRACE(complete);
    Writer w;
    w.Begin("intcurve-curve").Head().Logical(false).Open("helix_int_cur").Integer(22110);
    w.Logical(true).Double(0.0).Logical(true).Double(1.5707963267948981);
    w.Position({55.813093234593396, 28.845340231010574, 0.635}).Vector({0, 0, -0.3175}).Vector({0.3175, 0, 0});
    if (complete) w.Vector({0, -1.4664696837416342, 0}).Double(0.0).Vector({0, -1, 0});
    w.Name("null_surface").Name("null_surface").Name("nullbs").Name("nullbs");
    w.Close().Bound().Bound();
    const auto curve = w.End();
    const auto model = ReadData(w.Finish());
    ASSERT_TRUE(model);
    const auto entity = At<ACISGeom_IntCurve>(*model, curve);
    EXPECT_EQ(entity->Subtype.Name, "helix_int_cur");
    EXPECT_FALSE(entity->Subtype.Curve);
    ASSERT_EQ(entity->Subtype.Helix != nullptr, complete);
    if (!complete) continue;
    const ACISGeom_Helix& helix = *entity->Subtype.Helix;
    EXPECT_EQ(helix.Low, 0.0);
    EXPECT_EQ(helix.High, 1.5707963267948981);
    EXPECT_EQ(helix.Centre.Y(), 28.845340231010574);
    EXPECT_EQ(helix.Major.Z(), -0.3175);
    EXPECT_EQ(helix.Minor.X(), 0.3175);
    EXPECT_EQ(helix.Pitch.Y(), -1.4664696837416342);
    EXPECT_EQ(helix.Axis.Y(), -1.0);
  }
}

TEST(ACISRM_SubtypeReaderTest, BadBSplinesGiveNoneAndDeepBlocksAreRefused) {
  struct Case {
    const char* what;
    void (*write)(Writer&);
  };
  const Case cases[] = {
      {"degree 26", [](Writer& w) { w.Name("nubs").SurfaceData(26, 1, {{0, 26}, {1, 26}}, {{0, 1}, {1, 1}}, Grid(2, 2)); }},
      {"knot count beyond the tokens",
       [](Writer& w) {
         w.Name("nubs").Integer(1).Integer(1).Enumeration(0).Enumeration(0).Enumeration(0).Enumeration(0);
         w.Integer(0x7FFFFFFF).Integer(2);
       }},
      {"fewer poles than the knots need",
       [](Writer& w) { w.Name("nubs").SurfaceData(1, 1, {{0, 1}, {1, 1}, {2, 1}}, {{0, 1}, {1, 1}}, Grid(2, 2)); }},
      {"knots not increasing",
       [](Writer& w) { w.Name("nubs").SurfaceData(1, 1, {{1, 1}, {0, 1}}, {{0, 1}, {1, 1}}, Grid(2, 2)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Writer w;
    const auto record = SplineSurface(w, "exactsur", c.write);
    const auto model = ReadData(w.Finish());
    ASSERT_TRUE(model);
    EXPECT_FALSE(At<ACISGeom_SplineSurface>(*model, record)->Subtype.Surface);
  }

  for (const int depth : {64, 65}) {
    SCOPED_TRACE(depth);
    Writer w;
    SplineSurface(w, "exactsur", [depth](Writer& w) {
      for (int d = 1; d < depth; ++d) w.Open("nested");
      for (int d = 1; d < depth; ++d) w.Close();
    });
    EXPECT_EQ(ReadData(w.Finish()) != nullptr, depth == 64);
  }
}

}  // namespace
}  // namespace ferrox::internal
