#include <gtest/gtest.h>

#include <GeomAPI_PointsToBSplineSurface.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include <cmath>
#include <string>

#include "geometry/CATGGeom_3dCurveDriver.h"
#include "geometry/CATG_GeneratorBuilder.h"
#include "kit/Generator/BaseGGeom_MDSurface.h"
#include "kit/Generator/Base_Binder.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "schema/CATSchema_Entities.h"
#include "testsupport/CATTest_CgmBRepBuilder.h"

namespace ferrox::internal {
namespace {

constexpr double FilletPi = 3.14159265358979323846;

// A rolling-ball fillet along the X axis through (0, 25, 15), of radius
// r(s) = r0 + slope s: sections from P1 = C + r (0, 1, 0) turning by theta
// about X. A slope other than 0 rolls a cone.
boost::intrusive_ptr<CATSchema_GenericFillet> FilletRecord(double r0, double slope, double theta)
{
    boost::intrusive_ptr<CATSchema_GenericFillet> fillet(new CATSchema_GenericFillet());
    fillet->sectionKnots.degree = 5;
    fillet->sectionKnots.knots = {0.0, 10.0, 40.0};
    fillet->sectionKnots.multiplicities = {6, 1, 6};
    for (const double s : fillet->sectionKnots.knots) {
        const double r = r0 + slope * s;
        const gp_XYZ centre(s, 25.0, 15.0);
        const gp_XYZ toEnd(0.0, std::cos(theta), std::sin(theta));
        const gp_XYZ p1 = centre + r * gp_XYZ(0, 1, 0);
        const gp_XYZ p2 = centre + r * toEnd;
        const gp_XYZ p1d = gp_XYZ(1, 0, 0) + slope * gp_XYZ(0, 1, 0);
        const gp_XYZ p2d = gp_XYZ(1, 0, 0) + slope * toEnd;
        fillet->list1.insert(fillet->list1.end(), {p1.X(), p1.Y(), p1.Z(), p2.X(), p2.Y(), p2.Z(), centre.X(),
                                                   centre.Y(), centre.Z(), theta});
        fillet->list2.insert(fillet->list2.end(), {p1d.X(), p1d.Y(), p1d.Z(), p2d.X(), p2d.Y(), p2d.Z(), 1.0, 0.0,
                                                   0.0, 0.0});
        fillet->list3.insert(fillet->list3.end(), 10, 0.0);
    }
    fillet->uMin = 0.0;
    fillet->uMax = 40.0;
    fillet->vMin = 0.0;
    fillet->vMax = 1.0;
    fillet->value1 = r0;
    fillet->value4 = 2.0;
    return fillet;
}

Handle(Geom_BSplineSurface) PasteFillet(const Base_GeneratorV2& generator, const CATSchema_EntityHandle& entity,
                                        std::int16_t type)
{
    CATGGeom_FilletContext context(generator, type);
    boost::intrusive_ptr<Base_Binder> binder;
    Handle(Standard_Transient) result;
    if (!generator.Impl()->Paste(Base_HandledEntity(entity.get()), result, binder, context, false)) {
        return nullptr;
    }
    return Handle(Geom_BSplineSurface)::DownCast(Handle(BaseGGeom_MDSurface)::DownCast(result)->Surface().Surface());
}

// Every point of the rebuilt surface lies on the rolling ball's cylinder or
// cone (distance r(u) from the centre line) within 1e-6, and its V ends are
// the section's ends: P2 for full sections, P2 turned once more for half
// sections (type 3), over [0, r] or [0, 2r], or over [0, L] when the
// fillet's V range is [0, L].
TEST(CATG_GenericFillet, SectionsRebuildTheRollingBallExactly)
{
    struct Case
    {
        std::string name;
        double slope;
        std::int16_t type;
        double theta; // of the stored sections
        double vMax;  // the fillet's V end (L = 2)
        double hi;    // the expected cross range's end
    };
    const Case cases[] = {
        {"cylinder, full sections", 0.0, 0, FilletPi / 2.0, 1.0, 5.0},
        {"cone, full sections", 0.02, 0, FilletPi / 2.0, 1.0, 5.0},
        {"cylinder, half sections", 0.0, 3, FilletPi / 4.0, 1.0, 10.0},
        {"cone, half sections", 0.02, 3, FilletPi / 4.0, 1.0, 10.0},
        {"cylinder over [0, L]", 0.0, 0, FilletPi / 2.0, 2.0, 2.0},
    };
    for (const Case& c : cases) {
        auto fillet = FilletRecord(5.0, c.slope, c.theta);
        fillet->vMax = c.vMax;
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(0.001);
        const Handle(Geom_BSplineSurface) surface = PasteFillet(generator, fillet, c.type);
        ASSERT_FALSE(surface.IsNull()) << c.name;
        EXPECT_TRUE(generator.Impl()->Messages().empty()) << c.name;
        // The stored interior multiplicity 1 is taken as 3; the entity keeps 1.
        EXPECT_EQ(fillet->sectionKnots.multiplicities[1], 1);
        EXPECT_EQ(surface->NbUPoles(), 9) << c.name;
        EXPECT_EQ(surface->NbVPoles(), 5) << c.name;
        EXPECT_EQ(surface->UDegree(), 5);
        EXPECT_EQ(surface->VDegree(), 2);
        // Each half arc opens by pi/4: its middle weight is cos(pi/8).
        EXPECT_NEAR(surface->Weight(4, 2), std::cos(FilletPi / 8.0), 1e-15) << c.name;
        double u1, u2, v1, v2;
        surface->Bounds(u1, u2, v1, v2);
        EXPECT_EQ(v1, 0.0) << c.name;
        EXPECT_EQ(v2, c.hi) << c.name;
        EXPECT_EQ(u2, 40.0);
        double worst = 0.0;
        for (int i = 0; i <= 40; ++i) {
            for (int j = 0; j <= 9; ++j) {
                const double u = i;
                const gp_Pnt p = surface->Value(u, v2 * j / 9.0);
                const double r = 5.0 + c.slope * u;
                worst = std::max(worst, std::abs(std::hypot(p.Y() - 25.0, p.Z() - 15.0) - r));
                EXPECT_NEAR(p.X(), u, 1e-6) << c.name;
            }
            const double s = i;
            const double rs = 5.0 + c.slope * s;
            EXPECT_LT(surface->Value(s, v1).Distance(gp_Pnt(s, 25.0 + rs, 15.0)), 1e-9) << c.name;
            EXPECT_LT(surface->Value(s, v2).Distance(gp_Pnt(s, 25.0, 15.0 + rs)), 1e-9) << c.name;
        }
        EXPECT_LT(worst, 1e-6) << c.name;
    }
}

TEST(CATG_GenericFillet, RecordsTheDriverCannotRebuildFail)
{
    const auto broken = [](auto change) {
        auto fillet = FilletRecord(5.0, 0.0, FilletPi / 2.0);
        change(*fillet);
        return fillet;
    };
    const CATSchema_EntityHandle cases[] = {
        broken([](CATSchema_GenericFillet& f) { f.sectionKnots.multiplicities = {5, 3, 6}; }),
        broken([](CATSchema_GenericFillet& f) { f.sectionKnots.degree = 3; }),
        broken([](CATSchema_GenericFillet& f) { f.list1.resize(20); }),
        broken([](CATSchema_GenericFillet& f) { f.list2[4] = std::nan(""); }),
        broken([](CATSchema_GenericFillet& f) { f.sectionKnots.knots = {0.0, 10.0, 10.0}; }),
        broken([](CATSchema_GenericFillet& f) { f.list1[9] = 2.0 * FilletPi; }), // halves of half a turn
        broken([](CATSchema_GenericFillet& f) { f.value1 = 0.0; }),
    };
    for (const CATSchema_EntityHandle& entity : cases) {
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(0.001);
        EXPECT_TRUE(PasteFillet(generator, entity, 0).IsNull());
        ASSERT_EQ(generator.Impl()->Messages().size(), 1u);
        EXPECT_EQ(generator.Impl()->Messages()[0].Text.ToUTF8().String(), "Failed to convert surface");
    }
}


// The fillet record written at every version and flag set and read back
// rebuilds the same surface as the record it was written from.
TEST(CATG_GenericFillet, WrittenRecordsRebuildTheSameSurface)
{
    const auto source = FilletRecord(5.0, 0.02, FilletPi / 2.0);
    const Handle(Geom_BSplineSurface) expected = PasteFillet(CATG_GeneratorBuilder::Build(0.001), source, 0);
    ASSERT_FALSE(expected.IsNull());
    for (int version : {1108, 1668, 1715, 1718}) {
        for (std::uint64_t flags : {std::uint64_t(0), test::CATTest_CGMWriter::CurrentFlags}) {
            if (version < 1668 && flags != 0) {
                continue;
            }
            SCOPED_TRACE(std::to_string(version) + " " + std::to_string(flags));
            test::CgmBRepBuilder builder;
            builder.writer.version = version;
            builder.writer.flags = flags;
            builder.AddEntity(FilletRecord(5.0, 0.02, FilletPi / 2.0), {});
            const auto decoded = builder.Decode();
            ASSERT_FALSE(decoded.at(1)->Undecoded());
            const Handle(Geom_BSplineSurface) surface =
                PasteFillet(CATG_GeneratorBuilder::Build(0.001), decoded.at(1), 0);
            ASSERT_FALSE(surface.IsNull());
            for (int i = 0; i <= 8; ++i) {
                for (int j = 0; j <= 4; ++j) {
                    EXPECT_LT(surface->Value(5.0 * i, 1.25 * j).Distance(expected->Value(5.0 * i, 1.25 * j)), 1e-12);
                }
            }
        }
    }
}


// An oracle built apart from the driver: 50 x 9 points of the rounding the
// sections were made from, approximated by OpenCASCADE (degrees 3 to 8,
// C2, within 1e-6). The rebuilt surface lies on that approximation within
// 1e-5 at 20 x 20 points, for full and half sections of a cylinder and a
// cone.
TEST(CATG_GenericFillet, TheRebuiltSurfaceAgreesWithAnApproximationOfTheRounding)
{
    const struct
    {
        const char* name;
        double slope;
        std::int16_t type;
        double theta;
    } cases[] = {{"cylinder, full sections", 0.0, 0, FilletPi / 2.0},
                 {"cone, full sections", 0.02, 0, FilletPi / 2.0},
                 {"cylinder, half sections", 0.0, 3, FilletPi / 4.0},
                 {"cone, half sections", 0.02, 3, FilletPi / 4.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TColgp_Array2OfPnt points(1, 50, 1, 9);
        for (int i = 1; i <= 50; ++i) {
            const double s = 40.0 * (i - 1) / 49.0;
            const double r = 5.0 + c.slope * s;
            for (int j = 1; j <= 9; ++j) {
                // Both kinds of sections round the whole quarter.
                const double phi = FilletPi / 2.0 * (j - 1) / 8.0;
                points(i, j) = gp_Pnt(s, 25.0 + r * std::cos(phi), 15.0 + r * std::sin(phi));
            }
        }
        const GeomAPI_PointsToBSplineSurface approximation(points, 3, 8, GeomAbs_C2, 1e-6);
        ASSERT_TRUE(approximation.IsDone());
        const Handle(Geom_BSplineSurface) oracle = approximation.Surface();
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(0.001);
        const Handle(Geom_BSplineSurface) surface = PasteFillet(generator, FilletRecord(5.0, c.slope, c.theta), c.type);
        ASSERT_FALSE(surface.IsNull());
        double u1, u2, v1, v2;
        surface->Bounds(u1, u2, v1, v2);
        double worst = 0.0;
        for (int i = 0; i < 20; ++i) {
            for (int j = 0; j < 20; ++j) {
                const gp_Pnt p = surface->Value(u1 + (u2 - u1) * i / 19.0, v1 + (v2 - v1) * j / 19.0);
                GeomAPI_ProjectPointOnSurf projection(p, oracle);
                ASSERT_GT(projection.NbPoints(), 0) << i << " " << j;
                worst = std::max(worst, projection.LowerDistance());
            }
        }
        EXPECT_LT(worst, 1e-5);
    }
}

} // namespace
} // namespace ferrox::internal
