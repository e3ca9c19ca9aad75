#include <gtest/gtest.h>

#include <Geom_BSplineSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Plane.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include <optional>
#include <string>
#include <vector>

#include "geometry/CATGTopo_Helper.h"
#include "schema/CATSchema_Entities.h"

namespace ferrox::internal {
namespace {

// A bicubic patch over [0, 3] x [0, 3] with inner knots 1 and 2.
Handle(Geom_BSplineSurface) LidPatch()
{
    TColgp_Array2OfPnt poles(1, 6, 1, 6);
    for (int i = 1; i <= 6; ++i) {
        for (int j = 1; j <= 6; ++j) {
            poles(i, j) = gp_Pnt(10.0 * i, 10.0 * j, (i + j) % 3);
        }
    }
    TColStd_Array1OfReal knots(1, 4);
    TColStd_Array1OfInteger multiplicities(1, 4);
    for (int k = 1; k <= 4; ++k) {
        knots(k) = k - 1.0;
        multiplicities(k) = k == 1 || k == 4 ? 4 : 1;
    }
    return new Geom_BSplineSurface(poles, knots, knots, multiplicities, multiplicities, 3, 3);
}

CATSchema_Loop::Limits LoopLimits(double uMin, double vMin, double uMax, double vMax)
{
    CATSchema_Loop::Limits limits;
    limits.limits.uMin = uMin;
    limits.limits.vMin = vMin;
    limits.limits.uMax = uMax;
    limits.limits.vMax = vMax;
    return limits;
}

// The loops' limits cut the NURBS surface to their box, snapped to the knots
// within 1e-7; a box that is the whole surface or leaves it, a loop without
// limits, a face without loops and any other surface keep the surface as it
// was built.
TEST(CATGTopo_Helper, TrimNURBSByFaceLimitsCutsToTheLoopsBox)
{
    struct Case
    {
        std::string name;
        std::vector<std::optional<CATSchema_Loop::Limits>> loops;
        bool cut;
        double bounds[4]; // expected U1, U2, V1, V2 when cut
    };
    const Case cases[] = {
        {"one loop inside", {LoopLimits(0.5, 1.0, 2.5, 2.0)}, true, {0.5, 2.5, 1.0, 2.0}},
        {"two loops, their common box", {LoopLimits(1.0, 1.0, 2.0, 1.5), LoopLimits(1.5, 0.5, 2.5, 2.0)},
         true, {1.0, 2.5, 0.5, 2.0}},
        {"snapped to the knots", {LoopLimits(1.0 + 5e-8, 0.0, 2.0 - 5e-8, 3.0)}, true, {1.0, 2.0, 0.0, 3.0}},
        {"the whole surface", {LoopLimits(0.0, 5e-8, 3.0, 3.0)}, false, {}},
        {"leaving the surface", {LoopLimits(-0.5, 1.0, 2.0, 2.0)}, false, {}},
        {"a loop without limits", {LoopLimits(1.0, 1.0, 2.0, 2.0), std::nullopt}, false, {}},
        {"no loop", {}, false, {}},
    };
    for (const Case& c : cases) {
        CATSchema_NURBSSurface nurbs;
        CATSchema_Face face;
        std::vector<CATSchema_Loop> loops(c.loops.size());
        face.LinkedEntities().push_back(&nurbs);
        for (std::size_t k = 0; k < loops.size(); ++k) {
            if (c.loops[k]) {
                loops[k].limits = *c.loops[k];
            }
            face.LinkedEntities().push_back(&loops[k]);
        }
        const Handle(Geom_BSplineSurface) built = LidPatch();
        const Handle(Geom_Surface) given = CATGTopo_Helper::TrimNURBSByFaceLimits(face, &nurbs, built);
        if (!c.cut) {
            EXPECT_EQ(given, built) << c.name;
            continue;
        }
        const auto cut = Handle(Geom_BSplineSurface)::DownCast(given);
        ASSERT_FALSE(cut.IsNull()) << c.name;
        EXPECT_NE(cut, built) << c.name;
        double u1, u2, v1, v2;
        cut->Bounds(u1, u2, v1, v2);
        EXPECT_NEAR(u1, c.bounds[0], 1e-12) << c.name;
        EXPECT_NEAR(u2, c.bounds[1], 1e-12) << c.name;
        EXPECT_NEAR(v1, c.bounds[2], 1e-12) << c.name;
        EXPECT_NEAR(v2, c.bounds[3], 1e-12) << c.name;
        // The cut is the same surface, and the built one is left whole.
        const double u = 0.5 * (u1 + u2), v = 0.5 * (v1 + v2);
        EXPECT_LT(cut->Value(u, v).Distance(built->Value(u, v)), 1e-9) << c.name;
        built->Bounds(u1, u2, v1, v2);
        EXPECT_EQ(u2, 3.0);
        EXPECT_EQ(v1, 0.0);

        // On an offset of the NURBS the cut basis is offset again.
        const Handle(Geom_OffsetSurface) offset = new Geom_OffsetSurface(built, 2.0);
        const auto again = Handle(Geom_OffsetSurface)::DownCast(
            CATGTopo_Helper::TrimNURBSByFaceLimits(face, &nurbs, offset));
        ASSERT_FALSE(again.IsNull()) << c.name;
        EXPECT_EQ(again->Offset(), 2.0);
        again->Bounds(u1, u2, v1, v2);
        EXPECT_NEAR(u1, c.bounds[0], 1e-12) << c.name;
        EXPECT_NEAR(v2, c.bounds[3], 1e-12) << c.name;
    }

    // Another surface entity, or a built surface that is no B-spline, is
    // never cut.
    CATSchema_Plane plane;
    CATSchema_NURBSSurface nurbs;
    CATSchema_Loop loop;
    loop.limits = LoopLimits(1.0, 1.0, 2.0, 2.0);
    CATSchema_Face face;
    face.LinkedEntities() = {&plane, &loop};
    const Handle(Geom_BSplineSurface) built = LidPatch();
    EXPECT_EQ(CATGTopo_Helper::TrimNURBSByFaceLimits(face, &plane, built), built);
    const Handle(Geom_Plane) flat = new Geom_Plane(gp::XOY());
    EXPECT_EQ(CATGTopo_Helper::TrimNURBSByFaceLimits(face, &nurbs, flat), flat);
    EXPECT_TRUE(CATGTopo_Helper::TrimNURBSByFaceLimits(face, &nurbs, nullptr).IsNull());
    EXPECT_EQ(CATGTopo_Helper::TrimNURBSByFaceLimits(face, nullptr, built), built);
}

} // namespace
} // namespace ferrox::internal
