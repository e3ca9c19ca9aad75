/*
 * Checks the schema classes by what they answer, with expected numbers worked out by hand. One
 * group walks linked entities with a recording visitor and compares the exact order of the calls.
 * Another evaluates knot vectors, parameter maps and functions, including empty and out-of-range
 * input. The last follows links from one entity to another, since some curves and surfaces take
 * their limits from what they are linked to.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "schema/CATSchema_Entities.h"

namespace ferrox::internal {
namespace {

// Records the pairs a walk calls, in order.
class Recorder : public CATBase_VoidEntityVisitor<true>
{
public:
    std::vector<std::string> calls;
    // What every VisitEnter answers; false asks the walk not to go into the entity's links.
    bool enter = true;

#define RECORD_PAIR(name)                                                                                          \
    bool VisitEnter(const CATSchema_##name& entity) override                                                       \
    {                                                                                                              \
        calls.push_back(std::string("enter ") + #name + " " + std::to_string(entity.Id()));                      \
        return enter;                                                                                              \
    }                                                                                                              \
    void VisitLeave(const CATSchema_##name& entity) override                                                       \
    {                                                                                                              \
        calls.push_back(std::string("leave ") + #name + " " + std::to_string(entity.Id()));                      \
    }
    // Expands to one pair of overrides per listed class, so a class added to the list is recorded
    // without a change here.
    CATSCHEMA_FOR_EACH_ENTITY(RECORD_PAIR)
#undef RECORD_PAIR
};

std::string Lower(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

TEST(CATSchema_Entities, TheVisitorsPairsAreTheClassesInCaseBlindOrder)
{
    std::vector<std::string> names;
    std::vector<std::string> classNames;
#define NAME(name)                                                                                                 \
    names.push_back(#name);                                                                                        \
    classNames.push_back(CATSchema_##name().ClassName());
    // Default-constructs every listed class and asks its name, so a ClassName that differs from
    // its list entry shows up in the comparison of the two vectors.
    CATSCHEMA_FOR_EACH_ENTITY(NAME)
#undef NAME
    ASSERT_EQ(names.size(), 53u);
    EXPECT_EQ(names, classNames);
    // Compares neighbours strictly, so two names differing only in case fail as well as a wrong
    // order.
    for (std::size_t i = 1; i < names.size(); ++i) {
        EXPECT_LT(Lower(names[i - 1]), Lower(names[i]));
    }
}

TEST(CATSchema_Entities, AcceptWalksLinkedEntitiesAndAlwaysLeaves)
{
    boost::intrusive_ptr<CATSchema_Face> face(new CATSchema_Face());
    boost::intrusive_ptr<CATSchema_Plane> plane(new CATSchema_Plane());
    boost::intrusive_ptr<CATSchema_Loop> loop(new CATSchema_Loop());
    face->SetId(1);
    plane->SetId(2);
    loop->SetId(3);
    // The null link must be passed over, and the plane is linked twice on purpose: the walk has to
    // visit it both times, as it keeps no record of entities already seen.
    face->LinkedEntities() = {plane.get(), nullptr, loop.get(), plane.get()};

    Recorder walk;
    face->Accept(walk);
    EXPECT_EQ(walk.calls, (std::vector<std::string>{"enter Face 1", "enter Plane 2", "leave Plane 2", "enter Loop 3",
                                                    "leave Loop 3", "enter Plane 2", "leave Plane 2",
                                                    "leave Face 1"}));
    Recorder stop;
    // Refusing entry must drop the linked plane and loop but still give the face its leave call,
    // so that a visitor can pair the two calls whatever it answered.
    stop.enter = false;
    face->Accept(stop);
    EXPECT_EQ(stop.calls, (std::vector<std::string>{"enter Face 1", "leave Face 1"}));
}

TEST(CATSchema_Values, KnotVectorCountsAndParameters)
{
    struct Case
    {
        std::vector<double> knots;
        std::vector<std::int32_t> multiplicities;
        std::int64_t poles;
    };
    // A single knot counts as 1 whatever its multiplicity, and two knots with one multiplicity
    // give 0. For {6, 3, 6} the last entry is left out, so 6 + 3 = 9. A negative multiplicity is
    // summed as it stands: 2 - 5 = -3.
    const Case cases[] = {
        {{}, {}, 0},
        {{1.0}, {4}, 1},
        {{0.0, 1.0}, {4}, 0},
        {{0.0, 1.0}, {4, 4}, 4},
        {{0.0, 1.0, 3.0}, {6, 3, 6}, 9},
        {{0.0, 1.0, 2.0}, {2, -5, 2}, -3},
    };
    for (const auto& c : cases) {
        CATSchema_KnotVector knots;
        knots.knots = c.knots;
        knots.multiplicities = c.multiplicities;
        EXPECT_EQ(knots.CalculateNumOfControlPoints(), c.poles);
    }
    CATSchema_KnotVector knots;
    knots.knots = {0.0, 1.0, 3.0};
    knots.indexOffset = 1;
    // Index 1 + 1 - 1 = 1 picks knot 1.0, and 1.0 + 0.5 = 1.5; span 2 below picks knot 3.0.
    EXPECT_EQ(knots.ComputeParam({0.5, 1}), 1.5);
    EXPECT_EQ(knots.ComputeParam({0.25, 2}), 3.25);
    // An index outside the knots answers the local value alone.
    EXPECT_EQ(knots.ComputeParam({0.25, 3}), 0.25);
    // Index 1 - 1 - 1 = -1 falls before the first knot; span 3 above gives 3, one past the last.
    EXPECT_EQ(knots.ComputeParam({0.25, -1}), 0.25);
}

TEST(CATSchema_Functions, LinearMap)
{
    CATSchema_LinearMapX map;
    map.factor = 2.0;
    map.offset = -1.0;
    bool ok = false;
    // Forward is 2 * 3 - 1 = 5 and back is (5 + 1) / 2 = 3. The flag stays false, since nothing is
    // interpolated.
    EXPECT_EQ(map.TransformParamTo(3.0, ok), 5.0);
    EXPECT_EQ(map.TransformParamFrom(5.0, ok), 3.0);
    EXPECT_FALSE(ok);
}

TEST(CATSchema_Functions, SetOfPointsMap)
{
    // The largest double is the answer for a parameter the map cannot place.
    constexpr double none = std::numeric_limits<double>::max();
    CATSchema_SetOfPointsMapX map;
    map.tableA = {0.0, 1.0, 2.0};
    map.tableB = {10.0, 20.0, 40.0};
    map.rangeAFirst = 0.0;
    map.rangeASecond = 2.0;
    map.rangeBFirst = 10.0;
    map.rangeBSecond = 40.0;
    map.tolerance = 0.1;
    struct Case
    {
        double x;
        double from;
        bool interpolated;
    };
    // From goes from table A to table B. 1.5 lies halfway between 1 and 2, hence halfway between
    // 20 and 40. 2.05 is 0.05 past the range, within the tolerance of 0.1. 2.5 is 0.5 from the
    // last entry, under ten tolerances (1.0), while 3.5 is 1.5 away and gets no answer.
    const Case cases[] = {
        {1.0, 20.0, false},        // an entry
        {1.0 + 1e-10, 20.0, false}, // within 1e-9 of it
        {1.5, 30.0, true},          // interpolated in the interval
        {2.05, 40.0, false},        // the range's nearer end within the tolerance
        {-0.05, 10.0, false},
        {2.5, 40.0, false},         // the nearest entry within ten tolerances
        {3.5, none, false},         // nothing answers
    };
    for (const auto& c : cases) {
        // Reset for each case, so a true left by an interpolated case cannot leak into the next.
        bool ok = false;
        EXPECT_EQ(map.TransformParamFrom(c.x, ok), c.from) << c.x;
        EXPECT_EQ(ok, c.interpolated) << c.x;
    }
    bool ok = false;
    // The opposite direction: 30 is halfway between 20 and 40 in table B, which gives 1.5 in table
    // A.
    EXPECT_EQ(map.TransformParamTo(30.0, ok), 1.5);
    EXPECT_TRUE(ok);

    // Empty tables answer from the ranges or not at all; a decreasing
    // target swaps the ends.
    CATSchema_SetOfPointsMapX empty;
    empty.rangeAFirst = 0.0;
    empty.rangeASecond = 1.0;
    empty.rangeBFirst = 5.0;
    empty.rangeBSecond = 6.0;
    empty.tolerance = 0.01;
    // 0.995 is 0.005 from the range's end at 1.0, within 0.01, so it answers that end's partner;
    // 0.5 is near neither end and there is no entry to fall back on.
    EXPECT_EQ(empty.TransformParamFrom(0.995, ok), 6.0);
    EXPECT_EQ(empty.TransformParamFrom(0.5, ok), none);
    CATSchema_SetOfPointsMapX decreasing = map;
    // The ranges still run upwards, but the table now falls, so the upper end of A has to answer
    // the lower end of B, 10 instead of 40.
    decreasing.tableB = {40.0, 20.0, 10.0};
    EXPECT_EQ(decreasing.TransformParamFrom(2.05, ok), 10.0);
}

TEST(CATSchema_Functions, ValuesAndDerivativesAgreeWithFiniteDifferences)
{
    auto polynom = std::make_unique<CATSchema_PolynomFunctionX>();
    polynom->degree = 3;
    polynom->coefficients = {1.0, -2.0, 0.5, 0.25};
    auto arctan = std::make_unique<CATSchema_ArctanCosFunctionX>();
    arctan->a = 1.5;
    arctan->b = 0.7;
    arctan->c = 2.0;
    arctan->d = 0.3;
    // Coefficients run from the constant term up: 1 - 2 * 2 + 0.5 * 4 + 0.25 * 8 = 1.
    EXPECT_DOUBLE_EQ(polynom->D0(2.0), 1.0 - 4.0 + 2.0 + 2.0);
    EXPECT_DOUBLE_EQ(arctan->D0(0.4), 1.5 * std::atan(0.7 * std::cos(0.8 + 0.3)));
    CATSchema_CombinationFunctionX combination;
    // With no functions yet, the sum and its derivative are both zero.
    EXPECT_EQ(combination.D0(1.0), 0.0);
    EXPECT_EQ(combination.D1(1.0), 0.0);
    // Weights and functions pair up by index, so the polynomial counts twice and the arctangent is
    // subtracted.
    combination.weights = {2.0, -1.0};
    combination.functions.push_back(std::move(polynom));
    combination.functions.push_back(std::move(arctan));
    // Read back through the combination, because the two local pointers are null after the moves.
    const CATSchema_MathFunction* functions[] = {combination.functions[0].get(), combination.functions[1].get(),
                                                 &combination};
    for (const auto* function : functions) {
        for (double x : {-1.3, 0.0, 0.4, 2.0}) {
            const double h = 1e-6;
            // A central difference, whose truncation error shrinks with the square of h. The
            // tolerance below grows with the slope, and its added 1 keeps it from vanishing where
            // the slope is zero.
            const double difference = (function->D0(x + h) - function->D0(x - h)) / (2 * h);
            EXPECT_NEAR(function->D1(x), difference, 1e-6 * (1 + std::abs(difference))) << x;
        }
    }
    CATSchema_PolynomFunctionX constant;
    constant.coefficients = {4.0};
    EXPECT_EQ(constant.D0(3.0), 4.0);
    EXPECT_EQ(constant.D1(3.0), 0.0);
}

TEST(CATSchema_Entities, CurveAndSurfaceParameters)
{
    CATSchema_PSpline spline;
    // Without knots, both ends fall back to local value 0 in span 1.
    EXPECT_EQ(spline.StartLocalParam(), (CATSchema_CrvParam{0.0, 1}));
    EXPECT_EQ(spline.EndLocalParam(), (CATSchema_CrvParam{0.0, 1}));
    EXPECT_EQ(spline.EndParam(), 0.0);
    spline.knots.knots = {1.0, 2.0, 4.5};
    spline.knots.indexOffset = 1;
    // Set to a value outside the knots to show that the knots, once present, decide the start.
    spline.startParam = 7.0;
    EXPECT_EQ(spline.StartLocalParam(), (CATSchema_CrvParam{1.0, 0}));
    // The end is measured from the knot that opens the last span: 4.5 - 2.0 = 2.5. Offset 1 and
    // span 1 lead back to index 1, that same knot.
    EXPECT_EQ(spline.EndLocalParam(), (CATSchema_CrvParam{2.5, 1}));
    EXPECT_EQ(spline.StartParam(), 1.0);
    EXPECT_EQ(spline.EndParam(), 4.5);

    CATSchema_Line line;
    line.startParam = -2.0;
    line.endParam = 3.0;
    // A line has no knots, so its own parameter serves as the local value, in span 1.
    EXPECT_EQ(line.StartLocalParam(), (CATSchema_CrvParam{-2.0, 1}));
    EXPECT_EQ(line.EndParam(), 3.0);

    // The tabulated cylinder's U box through the edge curves to its profile:
    // a p-spline's knots, or the local values for anything else.
    boost::intrusive_ptr<CATSchema_PSpline> profile(new CATSchema_PSpline());
    profile->knots.knots = {0.0, 10.0, 20.0};
    boost::intrusive_ptr<CATSchema_IntCurve> outer(new CATSchema_IntCurve());
    boost::intrusive_ptr<CATSchema_SimCurve> inner(new CATSchema_SimCurve());
    outer->LinkedEntities() = {inner.get()};
    inner->LinkedEntities() = {profile.get()};
    CATSchema_TabulatedCylinder tabulated;
    tabulated.LinkedEntities() = {outer.get()};
    // With index offset 0, span 2 picks the profile's knot 10, so the limits become 10 + 0.5 and
    // 10 + 4.
    tabulated.start = {0.5, 2};
    tabulated.end = {4.0, 2};
    tabulated.vMax = 3.0;
    EXPECT_EQ(tabulated.ParamUMin(), 10.5);
    EXPECT_EQ(tabulated.ParamUMax(), 14.0);
    EXPECT_EQ(tabulated.ParamVMax(), 3.0);
    boost::intrusive_ptr<CATSchema_Line> line3d(new CATSchema_Line());
    // Relinking the inner curve alone changes the answer, so the profile is looked up through the
    // links on each call.
    inner->LinkedEntities() = {line3d.get()};
    EXPECT_EQ(tabulated.ParamUMin(), 0.5);

    // Surfaces built on another answer with its box.
    boost::intrusive_ptr<CATSchema_Cylinder> cylinder(new CATSchema_Cylinder());
    cylinder->uMax = 6.0;
    cylinder->vMin = -1.0;
    CATSchema_FilletSurface fillet;
    // With no surface linked, the limit is zero.
    EXPECT_EQ(fillet.ParamUMax(), 0.0);
    fillet.LinkedEntities() = {cylinder.get()};
    EXPECT_EQ(fillet.ParamUMax(), 6.0);
    EXPECT_EQ(fillet.ParamVMin(), -1.0);
}

} // namespace
} // namespace ferrox::internal
