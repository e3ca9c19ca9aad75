/*
 * Checks the conversion of spline, NURBS and equation records into 3D curves, p-curves and
 * surfaces, along with the quintic interpolator for points with first and second derivatives. Most
 * tests build an entity in memory, paste it through a new generator and measure the resulting
 * geometry against values known from the input. Refused entities must leave no result and a
 * failure message that points at the entity itself. The last tests also write entities at several
 * versions and flag sets, decode them, and compare the result with a direct conversion of the same
 * data.
 */
#include <gtest/gtest.h>

#include <BSplCLib.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "geometry/CATGGeom_QuinticInterpolator.h"
#include "geometry/CATG_GeneratorBuilder.h"
#include "kit/Generator/BaseGGeom_MDCurve.h"
#include "kit/Generator/BaseGGeom_MDPCurve.h"
#include "kit/Generator/BaseGGeom_MDSurface.h"
#include "kit/Generator/Base_Binder.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "schema/CATSchema_Entities.h"
#include "schema/CATSchema_Functions.h"
#include "testsupport/CATTest_CgmBRepBuilder.h"

namespace ferrox::internal {
namespace {

// Apart from !=, every comparison with NaN is false, so a range test written as x < low || x >
// high lets it pass. It stands here for input that needs a finiteness check.
constexpr double SplineNaN = std::numeric_limits<double>::quiet_NaN();

// Context and binder are new for each call, so nothing but the generator is shared between pastes.
// The messages stay on the generator, which the caller must keep alive to read them.
bool PasteOne(const Base_GeneratorV2& generator, const CATSchema_EntityHandle& entity,
           Handle(Standard_Transient)& result)
{
    Base_GDriverContext context(generator);
    boost::intrusive_ptr<Base_Binder> binder;
    return generator.Impl()->Paste(Base_HandledEntity(entity.get()), result, binder, context, false);
}

// The one message of a failed paste.
std::string SplineFailureOf(const Base_GeneratorV2& generator, const CATSchema_EntityHandle& entity)
{
    Handle(Standard_Transient) result;
    EXPECT_FALSE(PasteOne(generator, entity, result));
    EXPECT_TRUE(result.IsNull());
    // With no message the function returns an empty string, so the caller's text comparison fails
    // instead of back() being called on an empty list.
    const auto& messages = generator.Impl()->Messages();
    if (messages.empty()) {
        return {};
    }
    EXPECT_EQ(messages.back().Entity, entity.get());
    EXPECT_EQ(messages.back().Gravity, Message_Fail);
    return messages.back().Text.ToUTF8().String();
}

// Besides converting, this demands a paste without messages, so it suits valid entities only. It
// returns null when the result is not a 3D curve, and callers check for that. The handle shares
// ownership of the curve, which therefore outlives the local generator.
Handle(Geom_Curve) SplineCurveOf(const CATSchema_EntityHandle& entity)
{
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(0.001);
    Handle(Standard_Transient) result;
    EXPECT_TRUE(PasteOne(generator, entity, result));
    EXPECT_TRUE(generator.Impl()->Messages().empty());
    const auto curve = Handle(BaseGGeom_MDCurve)::DownCast(result);
    return curve.IsNull() ? Handle(Geom_Curve)() : curve->Curve().Curve();
}

// The same contract as SplineCurveOf, for entities that give a curve in the parameter plane.
Handle(Geom2d_Curve) SplinePCurveOf(const CATSchema_EntityHandle& entity)
{
    const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(0.001);
    Handle(Standard_Transient) result;
    EXPECT_TRUE(PasteOne(generator, entity, result));
    EXPECT_TRUE(generator.Impl()->Messages().empty());
    const auto curve = Handle(BaseGGeom_MDPCurve)::DownCast(result);
    return curve.IsNull() ? Handle(Geom2d_Curve)() : curve->Curve().Curve();
}

// Nothing is checked here, so tests can also build knot vectors that do not fit their poles or are
// out of order.
CATSchema_KnotVector SplineKnots(int degree, std::vector<double> knots, std::vector<std::int32_t> multiplicities)
{
    CATSchema_KnotVector vector;
    vector.degree = degree;
    vector.knots = std::move(knots);
    vector.multiplicities = std::move(multiplicities);
    return vector;
}

// The tolerance bounds the length of the difference vector, not each coordinate. A NaN coordinate
// makes the length NaN, the comparison false and the check fail.
void ExpectNearXYZ(const gp_XYZ& actual, const gp_XYZ& expected, double tolerance, const std::string& what)
{
    EXPECT_LT((actual - expected).Modulus(), tolerance) << what << ": (" << actual.X() << ", " << actual.Y() << ", "
                                                        << actual.Z() << ")";
}

// The worked spline: knots 0, 1, 3 with multiplicities 6, 3, 6.
struct WorkedSpline
{
    // Entry k of each list below belongs to knot k. For degree 5 the multiplicities give 6 + 3 + 6
    // - 5 - 1 = 9 poles, three per point, which matches the three vectors known at each point:
    // value, first and second derivative.
    std::vector<double> knots{0.0, 1.0, 3.0};
    std::vector<std::int32_t> multiplicities{6, 3, 6};
    std::vector<gp_Pnt> points{{0, 0, 0}, {1, 2, 0}, {3, 1, 1}};
    std::vector<gp_Vec> first{{1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    std::vector<gp_Vec> second{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
};

// The interpolator's poles, evaluated by BSplCLib on the flat knots apart
// from the interpolator, have the given value and first and second
// derivatives at every knot; one span (6, 6) takes the second point's poles
// from basis columns 4 to 6 of the same span.
TEST(CATGGeom_QuinticInterpolator, PolesInterpolateValuesAndDerivativesAtTheKnots)
{
    const WorkedSpline worked;
    struct Case
    {
        std::vector<double> knots;
        std::vector<std::int32_t> multiplicities;
        std::vector<gp_Pnt> points;
        std::vector<gp_Vec> first;
        std::vector<gp_Vec> second;
        int poles;
    };
    // The last member is the expected pole count, the sum of the multiplicities less 6: 15 - 6 =
    // 9, 12 - 6 = 6 and 18 - 6 = 12.
    const Case cases[] = {
        {worked.knots, worked.multiplicities, worked.points, worked.first, worked.second, 9},
        {{2.0, 5.0}, {6, 6}, {{1, 1, 1}, {4, -2, 0}}, {{0, 3, 0}, {1, 0, 2}}, {{2, 0, 0}, {0, -1, 0}}, 6},
        {{0.0, 0.5, 1.5, 2.0},
         {6, 3, 3, 6},
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}},
         {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
         {{0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 0}},
         12},
    };
    for (const Case& c : cases) {
        int poleCount = 0;
        const Eigen::MatrixXd compact = CATGGeom_QuinticInterpolator::GenerateCompactBasisMatrix(
            c.knots, c.multiplicities, poleCount, 5, 2, c.knots);
        // The count starts at 0 and is filled in by the call, so this also proves that it was
        // written.
        EXPECT_EQ(poleCount, c.poles);
        ASSERT_EQ(compact.rows(), 9 * 0 + 3 * static_cast<Eigen::Index>(c.knots.size()));
        // Three columns are enough because the value and the first two derivatives at a knot
        // depend on three poles only. For the knot with index k, counted from 0, these are poles
        // 3k to 3k + 2, so each knot has a 3 x 3 block of its own.
        ASSERT_EQ(compact.cols(), 3);
        // Its blocks are the full basis's diagonal blocks.
        int fullCount = 0;
        const Eigen::MatrixXd full =
            CATGGeom_QuinticInterpolator::GenerateBasisMatrix(c.knots, c.multiplicities, fullCount, 5, 2, c.knots);
        // The column count must hold before the loop, which reads blocks out of the full matrix by
        // position.
        ASSERT_EQ(full.cols(), c.poles);
        for (Eigen::Index a = 0; a < static_cast<Eigen::Index>(c.knots.size()); ++a) {
            // The compact matrix stacks the blocks in one column of blocks. For a = 1 the full
            // matrix is read at rows and columns 3 to 5, the compact one at rows 3 to 5 and
            // columns 0 to 2.
            EXPECT_LT((full.block(3 * a, 3 * a, 3, 3) - compact.block(3 * a, 0, 3, 3)).norm(), 1e-12);
        }

        const std::vector<gp_Pnt> poles = CATGGeom_QuinticInterpolator::Interpolate(compact, c.points, c.first, c.second);
        ASSERT_EQ(static_cast<int>(poles.size()), c.poles);
        // The OCCT arrays are numbered from 1 and the vectors from 0, hence the shift by one in
        // the copies below.
        TColgp_Array1OfPnt poleArray(1, c.poles);
        for (int k = 0; k < c.poles; ++k) {
            poleArray(k + 1) = poles[static_cast<std::size_t>(k)];
        }
        TColStd_Array1OfReal knotArray(1, static_cast<int>(c.knots.size()));
        TColStd_Array1OfInteger multiplicityArray(1, static_cast<int>(c.knots.size()));
        for (std::size_t k = 0; k < c.knots.size(); ++k) {
            knotArray(static_cast<int>(k) + 1) = c.knots[k];
            multiplicityArray(static_cast<int>(k) + 1) = c.multiplicities[k];
        }
        for (std::size_t k = 0; k < c.knots.size(); ++k) {
            gp_Pnt point;
            gp_Vec d1, d2;
            // Index 0 leaves it to BSplCLib to find the span. At an inner knot the choice of side
            // does not matter: degree 5 less multiplicity 3 leaves the curve twice continuously
            // differentiable there.
            BSplCLib::D2(c.knots[k], 0, 5, false, poleArray, BSplCLib::NoWeights(), knotArray, &multiplicityArray,
                         point, d1, d2);
            const std::string at = "knot " + std::to_string(c.knots[k]);
            ExpectNearXYZ(point.XYZ(), c.points[k].XYZ(), 1e-9, at + " value");
            ExpectNearXYZ(d1.XYZ(), c.first[k].XYZ(), 1e-9, at + " first derivative");
            ExpectNearXYZ(d2.XYZ(), c.second[k].XYZ(), 1e-9, at + " second derivative");
        }
    }
}

TEST(CATGGeom_QuinticInterpolator, OnlyTheHermitePatternIsSolved)
{
    struct Case
    {
        int degree;
        std::vector<std::int32_t> multiplicities;
        bool hermite;
    };
    // The pattern needs degree 5, multiplicity 6 at both ends and 3 at each inner knot. The
    // refused cases have an inner 2, degree 3, a single knot, and a first multiplicity of 5.
    const Case cases[] = {
        {5, {6, 6}, true},   {5, {6, 3, 3, 6}, true}, {5, {6, 2, 6}, false},
        {3, {4, 4}, false},  {5, {6}, false},         {5, {5, 3, 6}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CATGGeom_QuinticInterpolator::IsHermitePattern(c.degree, c.multiplicities), c.hermite)
            << c.degree << " / " << c.multiplicities.size();
    }
    // A matrix without three rows per point gives no poles.
    EXPECT_TRUE(CATGGeom_QuinticInterpolator::Interpolate(Eigen::MatrixXd::Zero(3, 3), std::vector<gp_Pnt>(2),
                                                          std::vector<gp_Vec>(2), std::vector<gp_Vec>(2))
                    .empty());
}

// A rational quadratic quarter of the unit circle and a non-rational cubic
// are built as the file gives them.
TEST(CATG_NURBSDrivers, CurvesKeepTheirPolesWeightsAndKnots)
{
    boost::intrusive_ptr<CATSchema_NURBSCurve> arc(new CATSchema_NURBSCurve());
    arc->knots = SplineKnots(2, {0.0, 1.0}, {3, 3});
    arc->poles = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // The middle weight is the cosine of 45 degrees, which makes the arc exactly circular. At t =
    // 0.5 both coordinates are (0.25 + 0.5 * 0.7071) / (0.5 + 0.5 * 0.7071) = 0.7071, so the
    // distance from the origin is 1. With equal weights the curve would be a parabola.
    arc->weights = {1.0, std::sqrt(0.5), 1.0};
    const auto rational = Handle(Geom_BSplineCurve)::DownCast(SplineCurveOf(arc));
    ASSERT_FALSE(rational.IsNull());
    EXPECT_TRUE(rational->IsRational());
    EXPECT_EQ(rational->Degree(), 2);
    for (const double t : {0.0, 0.3, 0.5, 0.9}) {
        EXPECT_NEAR(rational->Value(t).Distance(gp_Pnt(0, 0, 0)), 1.0, 1e-12) << t;
    }

    boost::intrusive_ptr<CATSchema_NURBSCurve> cubic(new CATSchema_NURBSCurve());
    // The knots call for 4 + 1 + 4 - 3 - 1 = 5 poles. No weights are set, and that alone must make
    // the curve non-rational.
    cubic->knots = SplineKnots(3, {0.0, 2.0, 4.0}, {4, 1, 4});
    cubic->poles = {{0, 0, 0}, {1, 2, 0}, {2, 2, 1}, {3, 0, 1}, {4, 0, 0}};
    const auto plain = Handle(Geom_BSplineCurve)::DownCast(SplineCurveOf(cubic));
    ASSERT_FALSE(plain.IsNull());
    EXPECT_FALSE(plain->IsRational());
    EXPECT_EQ(plain->NbPoles(), 5);
    EXPECT_DOUBLE_EQ(plain->LastParameter(), 4.0);
    // The end multiplicity is the degree plus one, so the curve ends exactly in its last pole.
    ExpectNearXYZ(plain->Value(4.0).XYZ(), gp_XYZ(4, 0, 0), 1e-12, "end");

    boost::intrusive_ptr<CATSchema_PNURBS> pnurbs(new CATSchema_PNURBS());
    // The p-curve reuses the knots and weights of the arc, with the same poles less Z, so it must
    // lie on the unit circle too.
    pnurbs->knots = arc->knots;
    pnurbs->poles = {{1, 0}, {1, 1}, {0, 1}};
    pnurbs->weights = arc->weights;
    const auto planar = Handle(Geom2d_BSplineCurve)::DownCast(SplinePCurveOf(pnurbs));
    ASSERT_FALSE(planar.IsNull());
    EXPECT_TRUE(planar->IsRational());
    EXPECT_NEAR(planar->Value(0.4).Distance(gp_Pnt2d(0, 0)), 1.0, 1e-12);
}

TEST(CATG_NURBSDrivers, SurfacesWithoutWeightRowsAreNonRational)
{
    boost::intrusive_ptr<CATSchema_NURBSSurface> patch(new CATSchema_NURBSSurface());
    patch->uKnots = SplineKnots(3, {0.0, 1.0}, {4, 4});
    patch->vKnots = SplineKnots(2, {0.0, 2.0}, {3, 3});
    // Rows follow U and columns follow V: 4 + 4 - 3 - 1 = 4 poles by 3 + 3 - 2 - 1 = 3 poles.
    patch->poles.Resize(4, 3);
    for (std::size_t u = 0; u < 4; ++u) {
        for (std::size_t v = 0; v < 3; ++v) {
            patch->poles(u, v) = {10.0 * u, 5.0 * v, (u == 1 || u == 2) && v == 1 ? 4.0 : 0.0};
        }
    }
    // The order matters: both passes use the same patch, and the weights added in the second pass
    // are never removed.
    for (const bool weighted : {false, true}) {
        if (weighted) {
            patch->weights.Resize(4, 3);
            for (std::size_t u = 0; u < 4; ++u) {
                for (std::size_t v = 0; v < 3; ++v) {
                    // The weights must differ from one another, since equal weights would cancel
                    // out and leave a polynomial surface. They vary along V only, which is why the
                    // check below accepts a rational surface in either direction.
                    patch->weights(u, v) = v == 1 ? 2.0 : 1.0;
                }
            }
        }
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(0.001);
        Handle(Standard_Transient) result;
        ASSERT_TRUE(PasteOne(generator, patch, result));
        const auto made = Handle(BaseGGeom_MDSurface)::DownCast(result);
        ASSERT_FALSE(made.IsNull());
        EXPECT_EQ(made->UScale(), 1.0);
        EXPECT_EQ(made->VScale(), 1.0);
        EXPECT_FALSE(made->IsReversed());
        const auto surface = Handle(Geom_BSplineSurface)::DownCast(made->Surface().Surface());
        ASSERT_FALSE(surface.IsNull());
        EXPECT_EQ(surface->IsURational() || surface->IsVRational(), weighted);
        EXPECT_EQ(surface->UDegree(), 3);
        EXPECT_EQ(surface->VDegree(), 2);
        EXPECT_EQ(surface->NbUPoles(), 4);
        EXPECT_EQ(surface->NbVPoles(), 3);
        // The upper ends of both ranges meet in the last pole, (10 * 3, 5 * 2, 0). A corner is
        // reached whatever the weights are, so one expected point serves both passes.
        ExpectNearXYZ(surface->Value(1.0, 2.0).XYZ(), gp_XYZ(30, 10, 0), 1e-12, "corner");
        EXPECT_TRUE(generator.Impl()->Messages().empty());
    }
}

// Data the B-spline helper refuses fails on the entity itself.
TEST(CATG_NURBSDrivers, BadDataFailsOnTheEntity)
{
    // Builds a valid quadratic curve and then applies one change, so each entry below differs from
    // the accepted curve in a single respect.
    const auto curve = [](auto change) {
        boost::intrusive_ptr<CATSchema_NURBSCurve> made(new CATSchema_NURBSCurve());
        made->knots = SplineKnots(2, {0.0, 1.0}, {3, 3});
        made->poles = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        change(*made);
        return made;
    };
    // The refused curves have a degree of 0, a degree above OCCT's limit of 25, a NaN coordinate,
    // a zero weight, two weights for three poles, multiplicities that call for 3 + 2 - 2 - 1 = 2
    // poles instead of 3, decreasing knots, and a multiplicity of 0.
    const CATSchema_EntityHandle curves[] = {
        curve([](CATSchema_NURBSCurve&) {}), // kept as the reference below
        curve([](CATSchema_NURBSCurve& c) { c.knots.degree = 0; }),
        curve([](CATSchema_NURBSCurve& c) { c.knots.degree = 26; }),
        curve([](CATSchema_NURBSCurve& c) { c.poles[1].y = SplineNaN; }),
        curve([](CATSchema_NURBSCurve& c) { c.weights = {1.0, 0.0, 1.0}; }),
        curve([](CATSchema_NURBSCurve& c) { c.weights = {1.0, 1.0}; }),
        curve([](CATSchema_NURBSCurve& c) { c.knots.multiplicities = {3, 2}; }),
        curve([](CATSchema_NURBSCurve& c) { c.knots.knots = {1.0, 0.0}; }),
        curve([](CATSchema_NURBSCurve& c) { c.knots.multiplicities = {0, 3}; }),
    };
    // The unchanged curve has to convert first. Otherwise the failures below could come from the
    // common base and not from the changes.
    EXPECT_FALSE(SplineCurveOf(curves[0]).IsNull());
    for (std::size_t k = 1; k < std::size(curves); ++k) {
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(0.001);
        EXPECT_EQ(SplineFailureOf(generator, curves[k]), "Failed to convert curve") << k;
    }

    boost::intrusive_ptr<CATSchema_PNURBS> pnurbs(new CATSchema_PNURBS());
    pnurbs->knots = SplineKnots(2, {0.0, 1.0}, {3, 3});
    pnurbs->poles = {{0, 0}, {1, SplineNaN}, {2, 0}};
    // The temporary generator lives until the end of the full expression, and the text is returned
    // by value, so the comparison is valid.
    EXPECT_EQ(SplineFailureOf(CATG_GeneratorBuilder::Build(0.001), pnurbs), "Failed to convert curve");

    // Degree 1 with multiplicities 2 and 2 calls for 2 + 2 - 1 - 1 = 2 poles in each direction.
    boost::intrusive_ptr<CATSchema_NURBSSurface> patch(new CATSchema_NURBSSurface());
    patch->uKnots = SplineKnots(1, {0.0, 1.0}, {2, 2});
    patch->vKnots = SplineKnots(1, {0.0, 1.0}, {2, 2});
    patch->poles.Resize(2, 3); // one V pole too many
    EXPECT_EQ(SplineFailureOf(CATG_GeneratorBuilder::Build(0.001), patch), "Failed to convert surface");
    // Neither knots nor poles are set here, and the converter must refuse that with the same
    // message.
    boost::intrusive_ptr<CATSchema_NURBSSurface> empty(new CATSchema_NURBSSurface());
    EXPECT_EQ(SplineFailureOf(CATG_GeneratorBuilder::Build(0.001), empty), "Failed to convert surface");
}

// Builds the worked spline as a 3D spline curve or, for another entity type, as a p-spline holding
// only X and Y. Both can thus be checked against the same WorkedSpline values. Each call returns a
// new entity that the caller may change freely.
template <class Entity>
boost::intrusive_ptr<Entity> WorkedSplineEntity(bool withSecondVectors)
{
    const WorkedSpline worked;
    boost::intrusive_ptr<Entity> spline(new Entity());
    spline->knots = SplineKnots(5, worked.knots, worked.multiplicities);
    for (std::size_t k = 0; k < worked.points.size(); ++k) {
        // The choice has to be made at compile time, because the points of the two entity types
        // take a different number of coordinates and the branch not taken must be discarded.
        if constexpr (std::is_same_v<Entity, CATSchema_SplineCurve>) {
            const gp_Pnt& p = worked.points[k];
            spline->points.push_back({p.X(), p.Y(), p.Z()});
            spline->tangents.push_back({worked.first[k].X(), worked.first[k].Y(), worked.first[k].Z()});
            // Without second vectors the list stays empty, which is what selects the tangent
            // spline. The knot vector keeps degree 5 and multiplicities 6, 3, 6 either way.
            if (withSecondVectors) {
                spline->secondVectors.push_back({worked.second[k].X(), worked.second[k].Y(), worked.second[k].Z()});
            }
        } else {
            spline->points.push_back({worked.points[k].X(), worked.points[k].Y()});
            spline->tangents.push_back({worked.first[k].X(), worked.first[k].Y()});
            if (withSecondVectors) {
                spline->secondVectors.push_back({worked.second[k].X(), worked.second[k].Y()});
            }
        }
    }
    return spline;
}

// With second vectors the spline is the quintic through its points with
// their first and second derivatives; without them it passes through the
// points with the tangents.
TEST(CATG_SplineDrivers, SecondVectorsGiveTheQuinticElseTheTangentSpline)
{
    const WorkedSpline worked;
    for (const bool second : {true, false}) {
        const auto curve = Handle(Geom_BSplineCurve)::DownCast(SplineCurveOf(WorkedSplineEntity<CATSchema_SplineCurve>(second)));
        ASSERT_FALSE(curve.IsNull()) << second;
        // The tangent spline is cubic even though the entity's knot vector says degree 5, so the
        // degree shows which path was taken.
        EXPECT_EQ(curve->Degree(), second ? 5 : 3);
        if (second) {
            EXPECT_EQ(curve->NbPoles(), 9);
        }
        for (std::size_t k = 0; k < worked.knots.size(); ++k) {
            gp_Pnt point;
            gp_Vec d1, d2;
            curve->D2(worked.knots[k], point, d1, d2);
            ExpectNearXYZ(point.XYZ(), worked.points[k].XYZ(), 1e-9, "value");
            ExpectNearXYZ(d1.XYZ(), worked.first[k].XYZ(), 1e-9, "first derivative");
            // The tangent spline is not given any second derivatives, so there is nothing to
            // compare them with.
            if (second) {
                ExpectNearXYZ(d2.XYZ(), worked.second[k].XYZ(), 1e-9, "second derivative");
            }
        }
    }
}

TEST(CATG_SplineDrivers, PSplinesLieInTheParameterPlane)
{
    const WorkedSpline worked;
    for (const bool second : {true, false}) {
        const auto entity = WorkedSplineEntity<CATSchema_PSpline>(second);
        const Handle(Geom2d_Curve) curve = SplinePCurveOf(entity);
        ASSERT_FALSE(curve.IsNull()) << second;
        // Only the tangent spline is trimmed, to the p-spline's start and end.
        EXPECT_EQ(curve->IsKind(STANDARD_TYPE(Geom2d_TrimmedCurve)), !second);
        // The expected range is asked of the entity, because the trimmed tangent spline has to
        // report the same ends as the untrimmed quintic.
        EXPECT_DOUBLE_EQ(curve->FirstParameter(), entity->StartParam());
        EXPECT_DOUBLE_EQ(curve->LastParameter(), entity->EndParam());
        for (std::size_t k = 0; k < worked.knots.size(); ++k) {
            gp_Pnt2d point;
            gp_Vec2d d1, d2;
            // The expected values are the X and Y of the worked spline. Its last second vector (0,
            // 0, 1) therefore becomes (0, 0) in the plane.
            curve->D2(worked.knots[k], point, d1, d2);
            EXPECT_LT(point.Distance(gp_Pnt2d(worked.points[k].X(), worked.points[k].Y())), 1e-9) << k;
            EXPECT_LT((d1 - gp_Vec2d(worked.first[k].X(), worked.first[k].Y())).Magnitude(), 1e-9) << k;
            if (second) {
                EXPECT_LT((d2 - gp_Vec2d(worked.second[k].X(), worked.second[k].Y())).Magnitude(), 1e-9) << k;
            }
        }
    }
}

// Lists that do not fit the quintic pattern take the tangents-only path;
// lists that do not fit the knots, or values that are not finite, fail.
TEST(CATG_SplineDrivers, MismatchedListsFailOrFallBackToTangents)
{
    // The lists are complete here, but the inner multiplicity 2 breaks the quintic pattern. The
    // result must be the cubic rather than a failure.
    auto offPattern = WorkedSplineEntity<CATSchema_SplineCurve>(true);
    offPattern->knots.multiplicities = {6, 2, 6};
    const auto tangent = Handle(Geom_BSplineCurve)::DownCast(SplineCurveOf(offPattern));
    ASSERT_FALSE(tangent.IsNull());
    EXPECT_EQ(tangent->Degree(), 3);

    // Two second vectors for three knots cannot feed the quintic, so they are ignored as a whole
    // and the degree drops to 3.
    auto shortSecond = WorkedSplineEntity<CATSchema_SplineCurve>(true);
    shortSecond->secondVectors.pop_back();
    EXPECT_EQ(Handle(Geom_BSplineCurve)::DownCast(SplineCurveOf(shortSecond))->Degree(), 3);

    // Here two points face three knots and three tangents. Unlike a missing second vector this
    // leaves no path to fall back on, because both kinds of spline need a point at each knot.
    auto missingPoint = WorkedSplineEntity<CATSchema_SplineCurve>(false);
    missingPoint->points.pop_back();
    auto notFinite = WorkedSplineEntity<CATSchema_SplineCurve>(true);
    notFinite->tangents[1].y = SplineNaN;
    // With knots 0, 1, 1 the second span has no length, although the number of knots still fits
    // the lists.
    auto repeatedKnot = WorkedSplineEntity<CATSchema_SplineCurve>(true);
    repeatedKnot->knots.knots = {0.0, 1.0, 1.0};
    auto pspline = WorkedSplineEntity<CATSchema_PSpline>(false);
    pspline->points[0].u = SplineNaN;
    // The entities have different types, so they are converted to the common handle to form one
    // list.
    for (const CATSchema_EntityHandle& entity :
         {CATSchema_EntityHandle(missingPoint), CATSchema_EntityHandle(notFinite), CATSchema_EntityHandle(repeatedKnot),
          CATSchema_EntityHandle(pspline)}) {
        EXPECT_EQ(SplineFailureOf(CATG_GeneratorBuilder::Build(0.001), entity), "Failed to convert curve")
            << entity->ClassName();
    }
}


// Coefficients run from the constant term upwards: {1, 2, 0, -1} is 1 + 2t - t^3 with degree 4 - 1
// = 3. The list must hold at least the constant term, as the degree is its size less one.
std::unique_ptr<CATSchema_MathFunction> Polynomial(std::vector<double> coefficients)
{
    auto function = std::make_unique<CATSchema_PolynomFunctionX>();
    // The degree has to be taken before the next line moves the coefficients away.
    function->degree = static_cast<std::uint32_t>(coefficients.size() - 1);
    function->coefficients = std::move(coefficients);
    return function;
}

// A p-curve given by u(t) = 1 + 2t - t^3 and v(t) = t^2 on [-1, 2] is
// approximated within 1e-5 over the same range; missing functions, an empty
// range and values that are not finite fail.
TEST(CATG_PCurveEquationDriver, TwoFunctionsGiveOneApproximatedPCurve)
{
    boost::intrusive_ptr<CATSchema_PCurveEquation> equation(new CATSchema_PCurveEquation());
    equation->startParam = -1.0;
    equation->endParam = 2.0;
    equation->uFunction = Polynomial({1.0, 2.0, 0.0, -1.0});
    equation->vFunction = Polynomial({0.0, 0.0, 1.0});
    const Handle(Geom2d_Curve) curve = SplinePCurveOf(equation);
    ASSERT_FALSE(curve.IsNull());
    EXPECT_TRUE(curve->IsKind(STANDARD_TYPE(Geom2d_BSplineCurve)));
    EXPECT_NEAR(curve->FirstParameter(), -1.0, 1e-12);
    EXPECT_NEAR(curve->LastParameter(), 2.0, 1e-12);
    // The 31 samples include both ends. At t = 2, for example, the expected point is (1 + 4 - 8,
    // 4) = (-3, 4).
    for (int k = 0; k <= 30; ++k) {
        const double t = -1.0 + 0.1 * k;
        EXPECT_LT(curve->Value(t).Distance(gp_Pnt2d(1.0 + 2.0 * t - t * t * t, t * t)), 1e-5) << t;
    }

    // Starts from u(t) = t and v(t) = 1 on [0, 1] and applies one change to it.
    const auto broken = [](auto change) {
        boost::intrusive_ptr<CATSchema_PCurveEquation> made(new CATSchema_PCurveEquation());
        made->startParam = 0.0;
        made->endParam = 1.0;
        made->uFunction = Polynomial({0.0, 1.0});
        made->vFunction = Polynomial({1.0});
        change(*made);
        return made;
    };
    // In turn: no function for v, a range from 0 to 0, a range without a valid start, and a
    // function whose values are NaN although its coefficient count is right.
    const CATSchema_EntityHandle cases[] = {
        broken([](CATSchema_PCurveEquation& e) { e.vFunction.reset(); }),
        broken([](CATSchema_PCurveEquation& e) { e.endParam = 0.0; }),
        broken([](CATSchema_PCurveEquation& e) { e.startParam = SplineNaN; }),
        broken([](CATSchema_PCurveEquation& e) { e.uFunction = Polynomial({0.0, SplineNaN}); }),
    };
    for (const CATSchema_EntityHandle& entity : cases) {
        EXPECT_EQ(SplineFailureOf(CATG_GeneratorBuilder::Build(0.001), entity), "Failed to convert curve");
    }
}


// Spline curves with and without second vectors, written at every version
// and flag set and read back, rebuild the same curve.
TEST(CATG_SplineDrivers, WrittenSplineRecordsRebuildTheSameCurve)
{
    for (const bool second : {true, false}) {
        // The reference comes from an entity that was never written, so a difference below points
        // at writing or decoding and not at the conversion.
        const Handle(Geom_Curve) expected = SplineCurveOf(WorkedSplineEntity<CATSchema_SplineCurve>(second));
        ASSERT_FALSE(expected.IsNull());
        for (int version : {1108, 1668, 1715, 1718}) {
            for (std::uint64_t flags : {std::uint64_t(0), test::CATTest_CGMWriter::CurrentFlags}) {
                // Flags other than 0 are tried only from version 1668 on.
                if (version < 1668 && flags != 0) {
                    continue;
                }
                SCOPED_TRACE(std::to_string(version) + " " + std::to_string(flags) + " " + std::to_string(second));
                test::CgmBRepBuilder builder;
                builder.writer.version = version;
                builder.writer.flags = flags;
                builder.AddEntity(WorkedSplineEntity<CATSchema_SplineCurve>(second), {});
                const auto decoded = builder.Decode();
                // Asserted before the conversion, so that a record the decoder could not read is
                // reported as such and not as a failed paste.
                ASSERT_FALSE(decoded.at(1)->Undecoded());
                const Handle(Geom_Curve) curve = SplineCurveOf(decoded.at(1));
                ASSERT_FALSE(curve.IsNull());
                // The samples cover the whole range from 0 to 3, and so both spans of the spline.
                for (int k = 0; k <= 30; ++k) {
                    EXPECT_LT(curve->Value(0.1 * k).Distance(expected->Value(0.1 * k)), 1e-12);
                }
            }
        }
    }
}

// The p-spline (with and without second vectors) and the p-NURBS (plain
// and with the values the compact form leaves out, an extrapolation and a
// periodicity), written at every version and flag set and read back,
// rebuild the same p-curve as the entity they were written from.
TEST(CATG_SplineDrivers, WrittenPCurveRecordsRebuildTheSameCurve)
{
    // The upper half of the unit circle as two quarter arcs, with 3 + 2 + 3 - 2 - 1 = 5 poles. The
    // double knot at 1 makes the curve pass through the middle pole (0, 1). The flag changes only
    // the additional fields, not the poles, weights or knots.
    const auto arc = [](bool defaults) {
        boost::intrusive_ptr<CATSchema_PNURBS> pnurbs(new CATSchema_PNURBS());
        pnurbs->knots = SplineKnots(2, {0.0, 1.0, 2.0}, {3, 2, 3});
        pnurbs->poles = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
        pnurbs->weights = {1.0, std::sqrt(0.5), 1.0, std::sqrt(0.5), 1.0};
        pnurbs->endParam = 2.0;
        // The assertions below compare range and shape, not these fields. They matter because they
        // have to be written and read back without disturbing the rest of the record.
        if (defaults) {
            pnurbs->value1 = pnurbs->value2 = 1;
            pnurbs->value3 = 1.0;
        } else {
            pnurbs->value1 = 3;
            pnurbs->value3 = 0.25;
            pnurbs->value4 = 7;
            pnurbs->startParam = 0.0;
            pnurbs->extrapolation = CATSchema_ExtrapolationInfo{2, std::int16_t(1)};
            pnurbs->periodicity = 1;
        }
        return pnurbs;
    };
    // Each source is a function and not an entity, so the reference and each written record get an
    // object of their own. The lambdas that capture by reference need arc to stay in scope, which
    // it does for the whole test.
    const std::vector<std::pair<std::string, std::function<CATSchema_EntityHandle()>>> sources = {
        {"p-spline with second vectors", [] { return WorkedSplineEntity<CATSchema_PSpline>(true); }},
        {"p-spline with tangents only", [] { return WorkedSplineEntity<CATSchema_PSpline>(false); }},
        {"p-NURBS arc, compact values", [&] { return arc(true); }},
        {"p-NURBS arc, stored values", [&] { return arc(false); }},
    };
    for (const auto& [name, make] : sources) {
        const Handle(Geom2d_Curve) expected = SplinePCurveOf(make());
        ASSERT_FALSE(expected.IsNull()) << name;
        // The range is taken from the directly converted curve, so the same checks fit the
        // p-splines, which end at 3, and the arcs, which end at 2.
        const double first = expected->FirstParameter();
        const double last = expected->LastParameter();
        for (int version : {1108, 1668, 1715, 1718}) {
            for (std::uint64_t flags : {std::uint64_t(0), test::CATTest_CGMWriter::CurrentFlags}) {
                if (version < 1668 && flags != 0) {
                    continue;
                }
                SCOPED_TRACE(name + " " + std::to_string(version) + " " + std::to_string(flags));
                test::CgmBRepBuilder builder;
                builder.writer.version = version;
                builder.writer.flags = flags;
                // A p-curve's record links its surface.
                auto& plane = builder.Add<CATSchema_Plane>();
                plane.firstAxis = {1.0, 0.0, 0.0};
                plane.secondAxis = {0.0, 1.0, 0.0};
                // The plane was added first and has number 1, which is the link given here. The
                // p-curve is therefore entity 2 in the decoded result, whereas the spline curve
                // test reads entity 1.
                builder.AddEntity(make(), {1});
                const auto decoded = builder.Decode();
                ASSERT_FALSE(decoded.at(2)->Undecoded());
                const Handle(Geom2d_Curve) curve = SplinePCurveOf(decoded.at(2));
                ASSERT_FALSE(curve.IsNull());
                // The range is checked on its own, because samples taken inside it would not
                // reveal a decoded curve that runs further than the original.
                EXPECT_DOUBLE_EQ(curve->FirstParameter(), first);
                EXPECT_DOUBLE_EQ(curve->LastParameter(), last);
                for (int k = 0; k <= 20; ++k) {
                    // The 21 parameters are spread evenly from end to end. For the half circle the
                    // step is 2 / 20 = 0.1, and k = 10 falls on the inner knot at 1.
                    const double t = first + (last - first) * k / 20.0;
                    EXPECT_LT(curve->Value(t).Distance(expected->Value(t)), 1e-12) << t;
                }
            }
        }
    }
}

} // namespace
} // namespace ferrox::internal
