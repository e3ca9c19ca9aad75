/*
 * Checks how a ruled surface record is turned into a B-spline surface, and that a written and
 * decoded record gives the same result. Two quintic rails are sampled into a record of points and
 * derivatives, the record is pasted through a newly built generator, and the outcome is compared
 * with the rails or with a reference surface. Records with one condition broken must give no
 * surface and leave a single message on the generator. Tests that read those messages keep the
 * generator in a local variable, since it has to outlive the paste.
 */
#include <gtest/gtest.h>

#include <GeomFill.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>

#include <limits>
#include <string>

#include "geometry/CATG_GeneratorBuilder.h"
#include "kit/Generator/BaseGGeom_MDSurface.h"
#include "kit/Generator/Base_Binder.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "schema/CATSchema_Entities.h"
#include "testsupport/CATTest_CgmBRepBuilder.h"

namespace ferrox::internal {
namespace {

// A quintic rail over [0, 1].
Handle(Geom_BezierCurve) Rail(double lift)
{
    // Six poles make a Bezier curve of degree 5. The lift only shifts the rail in Z, so Rail(0.0)
    // and Rail(10.0) differ by (0, 0, 10) at every parameter.
    TColgp_Array1OfPnt poles(1, 6);
    for (int k = 1; k <= 6; ++k) {
        poles(k) = gp_Pnt(4.0 * k, k % 2 == 0 ? 1.0 : -1.0, lift + 0.5 * k * k);
    }
    return new Geom_BezierCurve(poles);
}

// The ruled surface record between the two rails, sampled with their first
// and second derivatives at the spine knots 0, 0.5, 1 (multiplicities 6,
// 3, 6): the quintic rails are rebuilt exactly.
boost::intrusive_ptr<CATSchema_GenericRuledSurface> RuledRecord(const Handle(Geom_Curve)& a,
                                                                const Handle(Geom_Curve)& b)
{
    boost::intrusive_ptr<CATSchema_GenericRuledSurface> ruled(new CATSchema_GenericRuledSurface());
    ruled->sectionKnots.degree = 5;
    ruled->sectionKnots.knots = {0.0, 0.5, 1.0};
    ruled->sectionKnots.multiplicities = {6, 3, 6};
    // The order is knot first, then rail, three coordinates at a time: a at 0, b at 0, a at 0.5
    // and so on. Each list ends with 3 * 2 * 3 = 18 numbers, and the broken records below rely on
    // this layout.
    for (const double t : ruled->sectionKnots.knots) {
        for (const Handle(Geom_Curve)& rail : {a, b}) {
            gp_Pnt p;
            gp_Vec d1, d2;
            rail->D2(t, p, d1, d2);
            ruled->list1.insert(ruled->list1.end(), {p.X(), p.Y(), p.Z()});
            ruled->list2.insert(ruled->list2.end(), {d1.X(), d1.Y(), d1.Z()});
            ruled->list3.insert(ruled->list3.end(), {d2.X(), d2.Y(), d2.Z()});
        }
    }
    ruled->uMin = 0.0;
    ruled->uMax = 1.0;
    ruled->vMin = 0.0;
    ruled->vMax = 2.0;
    // The stored cross range, with rail a at v = 0 and rail b at v = 2. vMin and vMax hold the
    // requested range, so a test can ask for more than is stored by changing those two alone.
    ruled->value1 = 0.0;
    ruled->value2 = 2.0;
    return ruled;
}

// A null return means the paste was refused or the result is not a B-spline surface. The generator
// comes from the caller, who can therefore still read its messages afterwards.
Handle(Geom_BSplineSurface) PasteRuled(const Base_GeneratorV2& generator, const CATSchema_EntityHandle& entity)
{
    Base_GDriverContext context(generator);
    boost::intrusive_ptr<Base_Binder> binder;
    Handle(Standard_Transient) result;
    if (!generator.Impl()->Paste(Base_HandledEntity(entity.get()), result, binder, context, false)) {
        return nullptr;
    }
    const auto made = Handle(BaseGGeom_MDSurface)::DownCast(result);
    EXPECT_EQ(made->UScale(), 1.0);
    EXPECT_EQ(made->VScale(), 1.0);
    return Handle(Geom_BSplineSurface)::DownCast(made->Surface().Surface());
}

// The surface agrees with GeomFill's ruled surface of the two rails within
// 1e-7, degree 5 along them and 1 across, over the stored cross range; a
// requested range beyond it is reached by extension, and the surface keeps
// its points over the stored range.
TEST(CATG_GenericRuledSurface, RailsAreExactAndTheRangeIsExtended)
{
    const Handle(Geom_Curve) a = Rail(0.0);
    const Handle(Geom_Curve) b = Rail(10.0);
    // The reference runs from 0 to 1 across the rails while the converted surface runs from 0 to
    // 2, hence v = 2 * s in the comparison below.
    const Handle(Geom_Surface) oracle = GeomFill::Surface(a, b);
    struct Case
    {
        std::string name;
        double requestedStart, requestedEnd;
        bool extendedBefore, extendedAfter;
    };
    // The first case asks for 5e-7 more than the stored end at 2.0, and so small an excess must
    // not cause an extension. The other cases go past an end by at least 1.
    const Case cases[] = {
        {"as stored", 0.0, 2.0 + 5e-7, false, false},
        {"before", -1.5, 2.0, true, false},
        {"after", 0.0, 3.0, false, true},
        {"both", -1.0, 4.0, true, true},
    };
    for (const Case& c : cases) {
        auto ruled = RuledRecord(a, b);
        ruled->vMin = c.requestedStart;
        ruled->vMax = c.requestedEnd;
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(0.001);
        const Handle(Geom_BSplineSurface) surface = PasteRuled(generator, ruled);
        ASSERT_FALSE(surface.IsNull()) << c.name;
        EXPECT_TRUE(generator.Impl()->Messages().empty()) << c.name;
        EXPECT_EQ(surface->UDegree(), 5) << c.name;
        double u1, u2, v1, v2;
        surface->Bounds(u1, u2, v1, v2);
        EXPECT_EQ(u1, 0.0);
        EXPECT_EQ(u2, 1.0);
        // Only whether an end moved is tested, not how far. For "before", v1 must lie below -1e-9
        // while v2 must stay within 2 + 1e-9.
        EXPECT_EQ(v1 < -1e-9, c.extendedBefore) << c.name << ": " << v1;
        EXPECT_EQ(v2 > 2.0 + 1e-9, c.extendedAfter) << c.name << ": " << v2;
        // The multiplicities 6 + 3 + 6 = 15 less degree 5 and 1 give 9 poles along the rails.
        // Degree and pole count across an extended surface are left open.
        if (!c.extendedBefore && !c.extendedAfter) {
            EXPECT_EQ(surface->VDegree(), 1);
            EXPECT_EQ(surface->NbUPoles(), 9);
        }
        for (int i = 0; i <= 20; ++i) {
            for (int j = 0; j <= 4; ++j) {
                const double u = i / 20.0;
                const double s = j / 4.0;
                EXPECT_LT(surface->Value(u, 2.0 * s).Distance(oracle->Value(u, s)), 1e-7)
                    << c.name << " " << u << " " << s;
            }
        }
        // The extended ends lie on the lines of the rules.
        for (int i = 0; i <= 10; ++i) {
            const double u = i / 10.0;
            // The cross product divided by the rule's length is the distance from the rule's line.
            // Here the rule is (0, 0, 10), so an end 3 off in X would give 30 / 10 = 3, while a
            // shift along Z gives 0.
            const gp_Vec rule(a->Value(u), b->Value(u));
            for (const double v : {v1, v2}) {
                const gp_Vec fromA(a->Value(u), surface->Value(u, v));
                EXPECT_LT(rule.Crossed(fromA).Magnitude() / rule.Magnitude(), 1e-6) << c.name << " " << u;
            }
        }
    }
}

TEST(CATG_GenericRuledSurface, RecordsOutsideTheHermitePatternFail)
{
    const Handle(Geom_Curve) a = Rail(0.0);
    const Handle(Geom_Curve) b = Rail(10.0);
    const auto broken = [&](auto change) {
        auto ruled = RuledRecord(a, b);
        change(*ruled);
        return ruled;
    };
    // Each record breaks one thing: an inner multiplicity other than 3, a degree other than 5,
    // first derivatives missing for both rails at the last knot (12 of 18 numbers), an infinite Y
    // in rail a's second derivative at 0.5, a repeated knot, and an empty cross range.
    const CATSchema_EntityHandle cases[] = {
        broken([](CATSchema_GenericRuledSurface& r) { r.sectionKnots.multiplicities = {6, 1, 6}; }),
        broken([](CATSchema_GenericRuledSurface& r) { r.sectionKnots.degree = 3; }),
        broken([](CATSchema_GenericRuledSurface& r) { r.list2.resize(12); }),
        broken([](CATSchema_GenericRuledSurface& r) { r.list3[7] = std::numeric_limits<double>::infinity(); }),
        broken([](CATSchema_GenericRuledSurface& r) { r.sectionKnots.knots = {0.0, 0.5, 0.5}; }),
        broken([](CATSchema_GenericRuledSurface& r) { r.value2 = r.value1; }),
    };
    for (const CATSchema_EntityHandle& entity : cases) {
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(0.001);
        EXPECT_TRUE(PasteRuled(generator, entity).IsNull());
        // This has to be an ASSERT, because the next lines index the first message.
        ASSERT_EQ(generator.Impl()->Messages().size(), 1u);
        EXPECT_EQ(generator.Impl()->Messages()[0].Text.ToUTF8().String(), "Failed to convert surface");
        EXPECT_EQ(generator.Impl()->Messages()[0].Entity, entity.get());
    }
}


// The ruled surface record written at every version and flag set and read
// back rebuilds the same surface as the record it was written from.
TEST(CATG_GenericRuledSurface, WrittenRecordsRebuildTheSameSurface)
{
    const Handle(Geom_Curve) a = Rail(0.0);
    const Handle(Geom_Curve) b = Rail(10.0);
    auto source = RuledRecord(a, b);
    // The request now goes past the stored end at 2, so the round trip must preserve both ranges
    // for the extension to come out the same.
    source->vMax = 3.0;
    const Handle(Geom_BSplineSurface) expected = PasteRuled(CATG_GeneratorBuilder::Build(0.001), source);
    ASSERT_FALSE(expected.IsNull());
    for (int version : {1108, 1668, 1715, 1718}) {
        for (std::uint64_t flags : {std::uint64_t(0), test::CATTest_CGMWriter::CurrentFlags}) {
            // Versions below 1668 are written with flags 0 only.
            if (version < 1668 && flags != 0) {
                continue;
            }
            SCOPED_TRACE(std::to_string(version) + " " + std::to_string(flags));
            test::CgmBRepBuilder builder;
            builder.writer.version = version;
            builder.writer.flags = flags;
            auto written = RuledRecord(a, b);
            written->vMax = 3.0;
            builder.AddEntity(written, {});
            const auto decoded = builder.Decode();
            ASSERT_FALSE(decoded.at(1)->Undecoded());
            const Handle(Geom_BSplineSurface) surface = PasteRuled(CATG_GeneratorBuilder::Build(0.001), decoded.at(1));
            ASSERT_FALSE(surface.IsNull());
            // The samples at v = 3 lie on the extended part, the others on the stored range.
            for (int i = 0; i <= 10; ++i) {
                for (int j = 0; j <= 3; ++j) {
                    EXPECT_LT(surface->Value(0.1 * i, j).Distance(expected->Value(0.1 * i, j)), 1e-12);
                }
            }
        }
    }
}

} // namespace
} // namespace ferrox::internal
