#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "geometry/CATGGeom_Helper.h"
#include "geometry/CATGGeom_PCurveParameterFinder.h"
#include "geometry/CATGGeom_PointOnEdgeCurveDriver.h"
#include "geometry/CATG_GeneratorBuilder.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "schema/CATSchema_Entities.h"

namespace ferrox::internal {
namespace {
namespace vertex_parameters {

template <class T>
boost::intrusive_ptr<T> Make(std::vector<CATSchema_EntityHandle>& keep, std::vector<CATSchema_Entity*> links = {})
{
    boost::intrusive_ptr<T> entity(new T());
    entity->LinkedEntities() = std::move(links);
    keep.push_back(entity);
    return entity;
}

std::unique_ptr<CATSchema_MapX> Linear(double factor, double offset)
{
    auto map = std::make_unique<CATSchema_LinearMapX>();
    map->factor = factor;
    map->offset = offset;
    return map;
}

// A map that answers by interpolating its table (and so says it did).
std::unique_ptr<CATSchema_MapX> Table()
{
    auto map = std::make_unique<CATSchema_SetOfPointsMapX>();
    map->tableA = {0.0, 10.0};
    map->tableB = {0.0, 20.0};
    map->rangeAFirst = map->rangeBFirst = 0.0;
    map->rangeASecond = 10.0;
    map->rangeBSecond = 20.0;
    return map;
}

// The parameters of an edge's ends on a p-curve p: a parameter the point
// gives on p itself wins over one mapped from an edge curve; through an
// edge curve over (q, p) with t = a s + b, its parameter t on p is
// (t - b) / a and on q t itself; a parameter mapped by interpolating a
// table (score 1) never replaces one mapped exactly (score 2), though it
// stands alone; the skip flag moves the parameters past the first curve.
TEST(CATGGeom_PCurveParameterFinder, DirectMappedAndScoredParameters)
{
    std::vector<CATSchema_EntityHandle> keep;
    auto p = Make<CATSchema_PLine>(keep);
    auto q = Make<CATSchema_PLine>(keep);
    auto exact = Make<CATSchema_IntCurve>(keep, {q.get(), p.get()});
    exact->maps.push_back(Linear(2.0, 1.0));
    auto interpolated = Make<CATSchema_IntCurve>(keep, {q.get(), p.get()});
    interpolated->maps.push_back(Table());

    struct Case
    {
        std::string name;
        std::vector<CATSchema_Entity*> curves;
        std::vector<double> parameters;
        std::uint8_t skipped;
        const CATSchema_PCurve* on;
        double expected;
    };
    const Case cases[] = {
        {"through map 0 onto p", {exact.get()}, {5.0}, 0, p.get(), 2.0},
        {"onto q, the edge curve's own", {exact.get()}, {5.0}, 0, q.get(), 5.0},
        {"direct after mapped", {exact.get(), p.get()}, {5.0, 7.0}, 0, p.get(), 7.0},
        {"direct before mapped", {p.get(), exact.get()}, {7.0, 5.0}, 0, p.get(), 7.0},
        {"exact, then interpolated", {exact.get(), interpolated.get()}, {5.0, 5.0}, 0, p.get(), 2.0},
        {"interpolated, then exact", {interpolated.get(), exact.get()}, {5.0, 5.0}, 0, p.get(), 2.0},
        {"interpolated alone", {interpolated.get()}, {5.0}, 0, p.get(), 10.0},
        {"first curve skipped", {p.get(), exact.get()}, {5.0}, 1, p.get(), 2.0},
        {"no parameter for the curve", {exact.get()}, {}, 0, p.get(), CATGGeom_Helper::NoParameter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto start = Make<CATSchema_PointOnEdgeCurve>(keep, c.curves);
        start->firstCurveSkipped = c.skipped;
        for (const double t : c.parameters) {
            start->parameters.push_back({t, 0});
        }
        auto edge = Make<CATSchema_Edge>(keep, {start.get()});
        const auto ends = CATGGeom_PCurveParameterFinder::FindVerticiesParameters(*edge, *c.on, nullptr);
        EXPECT_EQ(ends[0], c.expected);
        EXPECT_EQ(ends[1], CATGGeom_Helper::NoParameter);
    }
}

// A point on edge curves lies at the mean of its evaluations on the
// p-curves; a surface that fails leaves the others to answer, and a point
// whose only curve is skipped has no position.
TEST(CATGGeom_PointOnEdgeCurveDriver, TheMeanOfTheEvaluations)
{
    std::vector<CATSchema_EntityHandle> keep;
    auto plane = [&](double z) {
        auto made = Make<CATSchema_Plane>(keep);
        made->origin = {0.0, 0.0, z};
        made->firstAxis = {1.0, 0.0, 0.0};
        made->secondAxis = {0.0, 1.0, 0.0};
        made->uScale = made->vScale = 1.0;
        return made;
    };
    auto low = plane(0.0);
    auto high = plane(2.0);
    auto broken = plane(std::nan(""));
    auto line = [&](CATSchema_Entity* surface) {
        auto made = Make<CATSchema_PLine>(keep, {surface});
        made->origin = {1.0, 2.0};
        made->direction = {1.0, 0.0};
        made->endParam = 10.0;
        return made;
    };
    auto onLow = line(low.get());
    auto onHigh = line(high.get());
    auto onBroken = line(broken.get());

    const auto position = [&](std::vector<CATSchema_Entity*> curves, std::uint8_t skipped,
                              std::vector<std::string>& failures) {
        auto point = Make<CATSchema_PointOnEdgeCurve>(keep, std::move(curves));
        point->firstCurveSkipped = skipped;
        point->parameters = {{3.0, 0}, {3.0, 0}};
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
        Base_GDriverContext context(generator);
        const auto found = CATGGeom_PointOnEdgeCurveDriver::Paste(*point, context);
        for (const auto& message : generator.Impl()->Messages()) {
            failures.push_back(message.Text.ToUTF8().String());
        }
        return found;
    };
    std::vector<std::string> failures;
    const auto mean = position({onLow.get(), onHigh.get()}, 0, failures);
    ASSERT_TRUE(mean.has_value());
    EXPECT_LT(mean->Distance(gp_Pnt(4.0, 2.0, 1.0)), 1e-12);
    EXPECT_TRUE(failures.empty());

    const auto kept = position({onBroken.get(), onHigh.get()}, 0, failures);
    ASSERT_TRUE(kept.has_value());
    EXPECT_LT(kept->Distance(gp_Pnt(4.0, 2.0, 2.0)), 1e-12);
    EXPECT_NE(std::find(failures.begin(), failures.end(), "Failed to convert surface"), failures.end());

    failures.clear();
    EXPECT_FALSE(position({onLow.get()}, 1, failures).has_value());
    EXPECT_TRUE(failures.empty());
}

// A curve whose evaluation cannot give a point is left out with its message
// and the other curves answer: parameters beyond OpenCASCADE's infinite
// values (an offset surface evaluated at an infinite parameter never
// returns), and an offset surface at its basis's apex, where OpenCASCADE
// has no normal and throws.
TEST(CATGGeom_PointOnEdgeCurveDriver, ACurveThatCannotBeEvaluatedIsLeftOut)
{
    std::vector<CATSchema_EntityHandle> keep;
    auto plane = Make<CATSchema_Plane>(keep);
    plane->origin = {0.0, 0.0, 2.0};
    plane->firstAxis = {1.0, 0.0, 0.0};
    plane->secondAxis = {0.0, 1.0, 0.0};
    plane->uScale = plane->vScale = 1.0;
    // A cone: the line through the origin at 45 degrees revolved about Z,
    // offset by 1; the file's (u, v) is (along the line, angle).
    auto profile = Make<CATSchema_Line>(keep);
    profile->direction = {1.0, 0.0, 1.0};
    auto cone = Make<CATSchema_RevolutionSurface>(keep, {profile.get()});
    cone->position.third = {0.0, 0.0, 1.0};
    cone->reparametrisationFactor = 1.0;
    cone->uScaleDivisor = 1.0;
    auto offset = Make<CATSchema_OffsetSurface>(keep, {plane.get(), cone.get()});
    offset->offset = 1.0;
    auto line = [&](CATSchema_Entity* surface, double u, double v) {
        auto made = Make<CATSchema_PLine>(keep, {surface});
        made->origin = {u, v};
        made->direction = {0.0, 1.0};
        made->endParam = 10.0;
        return made;
    };
    auto onPlane = line(plane.get(), 1.0, 2.0);
    auto faraway = line(plane.get(), 1.0, 0.0);
    auto atApex = line(offset.get(), 0.0, 0.0);

    struct Case
    {
        std::string name;
        CATSchema_Entity* curve;
        double parameter;
        std::string failure;
    };
    const Case cases[] = {
        {"beyond the infinite values", faraway.get(), 1e200, "Failed to evaluate pcurve: parameters out of range"},
        {"at the apex of an offset's basis", atApex.get(), 0.5, "Failed to evaluate pcurve"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto point = Make<CATSchema_PointOnEdgeCurve>(keep, {c.curve, onPlane.get()});
        point->parameters = {{c.parameter, 0}, {3.0, 0}};
        const Base_GeneratorV2 generator = CATG_GeneratorBuilder::Build(1e-3);
        Base_GDriverContext context(generator);
        const auto found = CATGGeom_PointOnEdgeCurveDriver::Paste(*point, context);
        ASSERT_TRUE(found.has_value());
        EXPECT_LT(found->Distance(gp_Pnt(1.0, 5.0, 2.0)), 1e-12);
        std::vector<std::string> failures;
        for (const auto& message : generator.Impl()->Messages()) {
            failures.push_back(message.Text.ToUTF8().String());
        }
        EXPECT_EQ(failures, std::vector<std::string>{c.failure});
    }
}

} // namespace vertex_parameters
} // namespace
} // namespace ferrox::internal
