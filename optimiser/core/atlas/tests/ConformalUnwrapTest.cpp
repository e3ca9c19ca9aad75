#include "atlas/ConformalUnwrap.h"

#include "AtlasFixtures.h"
#include "AtlasTestLog.h"
#include "atlas/AngleLayout.h"
#include "atlas/ChartGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace tsn {
namespace {

using std::numbers::pi;

TEST(UnwrapConformal, DiscAndAnnulusComeOutConformalWithTheirArraysAsOnEntry) {
    struct Case {
        const char* name;
        double holeRadius;
        double maxMeanAngle;
    };
    const Case cases[] = {{"disc", 0.0, 0.01}, {"annulus", 0.3, 0.01}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MeshChart mesh = test::sphereGrid(16, 1.2, 0.01, c.holeRadius, 7);
        const Chart before = mesh.chart;
        ASSERT_TRUE(unwrapConformal(mesh.chart, mesh.positions).ok());
        EXPECT_EQ(mesh.chart.vertexIndices, before.vertexIndices);
        EXPECT_EQ(mesh.chart.uvIndices, before.uvIndices);
        ASSERT_EQ(mesh.chart.uvs.size(), before.uvs.size());
        const test::Distortion d = test::measureDistortion(mesh.chart, mesh.positions);
        EXPECT_EQ(d.flipped, 0u);
        EXPECT_LT(d.meanAngle, c.maxMeanAngle);
        EXPECT_LT(d.maxAngle, 0.1);
        const std::size_t last = mesh.chart.uvs.size() / 2 - 1;
        if (c.holeRadius > 0) {
            // The fan centre took the last place and the pin at (0, 0); the
            // chart's own last vertex holds the pin at (0, 1).
            EXPECT_EQ(mesh.chart.uvs[2 * last], 0.0);
            EXPECT_EQ(mesh.chart.uvs[2 * last + 1], 1.0);
        } else {
            EXPECT_EQ(mesh.chart.uvs[2 * last], 0.0);
            EXPECT_EQ(mesh.chart.uvs[2 * last + 1], 0.0);
        }
    }
}

TEST(UnwrapConformal, OneTriangleKeepsItsAnglesWithoutIterating) {
    Chart chart;
    chart.vertexIndices = {0, 1, 2};
    chart.uvIndices = {0, 1, 2};
    chart.uvs = DoubleVector(6, 0.0);
    const DoubleVector positions{0, 0, 0, 4, 0, 0, 1, 3, 0};
    Eigen::VectorXd measured;
    computeTriangleAngles(chart.vertexIndices, positions, measured);
    InteriorRings rings;
    HalfedgeMesh mesh;
    ASSERT_TRUE(buildHalfedgeMesh(chart.uvIndices, 3, mesh).ok());
    ASSERT_TRUE(collectInteriorRings(mesh, 3, rings));
    AngleSystem system;
    prepareAngleSystem(std::vector<double>(measured.data(), measured.data() + 3), rings, system);
    optimiseAngles(system, rings);
    EXPECT_EQ(system.iterations, 0);

    ASSERT_TRUE(unwrapConformal(chart, positions).ok());
    const test::Distortion d = test::measureDistortion(chart, positions);
    EXPECT_LT(d.maxAngle, 1e-12);
}

// Four triangles round interior vertex 0 of a square fan.
struct Fan {
    InteriorRings rings;
    Fan() {
        const UIntVector indices{0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
        HalfedgeMesh mesh;
        EXPECT_TRUE(buildHalfedgeMesh(indices, 5, mesh).ok());
        EXPECT_TRUE(collectInteriorRings(mesh, 5, rings));
    }
};

TEST(OptimiseAngles, TargetsSumToTwoPiRoundInteriorVerticesWithWeightsFromTheMeasure) {
    Fan fan;
    ASSERT_EQ(fan.rings.vertices, (std::vector<std::uint32_t>{0}));
    ASSERT_EQ(fan.rings.centre.size(), 4u);
    // Corners at vertex 0 sum to 3 rad; the others fill their triangles.
    const std::vector<double> measured{0.75, 1.0, pi - 1.75, 0.75, 1.1, pi - 1.85,
                                       0.75, 1.2, pi - 1.95, 0.75, 1.3, pi - 2.05};
    AngleSystem system;
    prepareAngleSystem(measured, fan.rings, system);
    ASSERT_EQ(system.multipliers.size(), 4u + 2u);
    for (std::size_t k = 0; k < measured.size(); ++k) {
        const bool centre = k % 3 == 0;
        EXPECT_DOUBLE_EQ(system.targets[k], centre ? measured[k] * 2 * pi / 3 : measured[k]);
        EXPECT_DOUBLE_EQ(system.weights[k], 1.0 / (measured[k] * measured[k]));
    }
    optimiseAngles(system, fan.rings);
    EXPECT_GT(system.iterations, 0);
    EXPECT_LE(system.iterations, 20);
    // The constraints hold at the end: angle sum and triangle sums.
    double sum = 0.0;
    for (std::uint32_t c : fan.rings.centre) sum += system.angles[c];
    EXPECT_NEAR(sum, 2 * pi, 1e-6);
    for (int t = 0; t < 4; ++t) {
        EXPECT_NEAR(system.angles[3 * t] + system.angles[3 * t + 1] + system.angles[3 * t + 2], pi, 1e-6);
    }
}

TEST(OptimiseAngles, RejectedStepsRaiseTheWeightTenfoldAndKeepTheAngles) {
    InteriorRings none;
    none.ringStart = {0};
    const std::vector<double> measured{pi / 3, pi / 3, pi / 3};
    {
        // Corner 0 aims below 0: the first steps leave [0, pi] and are undone.
        AngleSystem system;
        prepareAngleSystem(measured, none, system);
        system.targets = {-1.0, 2.0, pi - 1.0};
        const double initial = system.weights[0];
        optimiseAngles(system, none);
        ASSERT_GE(system.rejectedSteps, 1);
        EXPECT_DOUBLE_EQ(system.weights[0], initial * std::pow(10.0, system.rejectedSteps));
        EXPECT_DOUBLE_EQ(system.weights[1], initial);
        EXPECT_GE(system.angles[0], 0.0);
        EXPECT_NEAR(system.angles[0] + system.angles[1] + system.angles[2], pi, 1e-9);
    }
    {
        // Every corner leaves the range each time: twenty rejections, the
        // measured angles stay.
        AngleSystem system;
        prepareAngleSystem(measured, none, system);
        system.targets = {-10.0, -10.0, 20.0 + pi};
        optimiseAngles(system, none);
        EXPECT_EQ(system.iterations, 20);
        EXPECT_EQ(system.rejectedSteps, 20);
        EXPECT_EQ(system.angles, measured);
    }
}

// A failed factorisation inside the Newton iterations is not a failure of
// the method: the chart is laid out from the angles the optimisation had
// reached, with success. A doubled triangle (two triangles over the same
// three vertices with opposite windings, a closed chart whose three vertices
// are all interior) has eight constraint rows on six corners, so its reduced
// system is singular; in double precision its factorisation fails on the
// first Newton step for some shapes and after accepted steps for others.
TEST(UnwrapConformal, AFailedNewtonFactorisationLaysOutTheAnglesReachedWithSuccess) {
    struct Case {
        const char* name;
        DoubleVector positions;
        bool firstStep; // fails before any step was taken: the measured angles
    };
    const Case cases[] = {
        {"on the first step", {0, 0, 0, 1, 0, 0, 1, 2, 0}, true},
        {"after accepted steps", {0, 0, 0, 3, 1, 0, 1, 3, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chart chart;
        chart.vertexIndices = {0, 1, 2, 0, 2, 1};
        chart.uvIndices = chart.vertexIndices;
        chart.uvs = {0.5, 1.5, 2.5, 3.5, 4.5, 5.5};

        // Where the optimisation stops, through its own steps.
        AngleSystem system;
        std::vector<double> measuredAngles;
        {
            test::CapturedCoreLog quiet(0);
            HalfedgeMesh mesh;
            ASSERT_TRUE(buildHalfedgeMesh(chart.uvIndices, 3, mesh).ok());
            InteriorRings rings;
            ASSERT_TRUE(collectInteriorRings(mesh, 3, rings));
            ASSERT_EQ(rings.vertices.size(), 3u);
            Eigen::VectorXd measured;
            computeTriangleAngles(chart.vertexIndices, c.positions, measured);
            measuredAngles.assign(measured.data(), measured.data() + measured.size());
            prepareAngleSystem(measuredAngles, rings, system);
            optimiseAngles(system, rings);
        }
        ASSERT_TRUE(system.factorisationFailed) << "the fixture no longer makes the factorisation fail";
        if (c.firstStep) {
            EXPECT_EQ(system.iterations, 1);
            EXPECT_EQ(system.angles, measuredAngles);
        } else {
            EXPECT_GT(system.iterations, 1);
            EXPECT_NE(system.angles, measuredAngles);
        }
        DoubleVector expected = chart.uvs;
        ASSERT_TRUE(layoutFromAngles(chart.uvIndices, DoubleVector(system.angles), expected));

        test::CapturedCoreLog log(3);
        const Chart before = chart;
        EXPECT_EQ(unwrapConformal(chart, c.positions).code(), 0);
        EXPECT_EQ(log.errors(), "ERROR: Factorization unsuccessful\n");
        EXPECT_EQ(chart.vertexIndices, before.vertexIndices);
        EXPECT_EQ(chart.uvIndices, before.uvIndices);
        EXPECT_EQ(chart.uvs, expected);
        EXPECT_NE(chart.uvs, before.uvs);
    }
}

TEST(UnwrapConformal, ChartsItCannotFlattenReportACodeAndStayAsOnEntry) {
    struct Case {
        const char* name;
        UIntVector vertexIndices;
        UIntVector uvIndices;
        std::size_t uvCount;
        DoubleVector positions;
        int code;
    };
    const Case cases[] = {
        {"two UV vertices", {0, 1, 1}, {0, 1, 1}, 2, {0, 0, 0, 1, 0, 0}, 1},
        {"edge of three triangles", {0, 1, 2, 1, 0, 3, 0, 1, 4}, {0, 1, 2, 1, 0, 3, 0, 1, 4}, 5,
         {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1}, 1},
        {"index out of range", {0, 1, 7}, {0, 1, 2}, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::CapturedCoreLog log(0);
        Chart chart;
        chart.vertexIndices = c.vertexIndices;
        chart.uvIndices = c.uvIndices;
        for (std::size_t i = 0; i < 2 * c.uvCount; ++i) chart.uvs.push_back(0.5 + static_cast<double>(i));
        const Chart before = chart;
        EXPECT_EQ(unwrapConformal(chart, c.positions).code(), c.code);
        EXPECT_EQ(chart.vertexIndices, before.vertexIndices);
        EXPECT_EQ(chart.uvIndices, before.uvIndices);
        EXPECT_EQ(chart.uvs, before.uvs);
    }
}

TEST(UnwrapConformal, ALayoutThatCannotBeSolvedGivesCodeFourAndTheEntryUVs) {
    // Collinear positions: the corner angles are 0, pi and 0, and the
    // layout's law-of-sines rows divide by sin 0.
    test::CapturedCoreLog log(3);
    Chart chart;
    chart.vertexIndices = {0, 1, 2};
    chart.uvIndices = {0, 1, 2};
    chart.uvs = {0.5, 1.5, 2.5, 3.5, 4.5, 5.5};
    const Chart before = chart;
    EXPECT_EQ(unwrapConformal(chart, DoubleVector{0, 0, 0, 1, 0, 0, 2, 0, 0}).code(), 4);
    EXPECT_EQ(chart.vertexIndices, before.vertexIndices);
    EXPECT_EQ(chart.uvIndices, before.uvIndices);
    EXPECT_EQ(chart.uvs, before.uvs);
    EXPECT_EQ(log.errors(), "ERROR: Unable to reconstruct angles.\n");
}

TEST(UnwrapConformal, PositionsThatAreNotNumbersAreAFailedSolve) {
    // A NaN or an infinity anywhere in a used position: code 4, the chart as on
    // entry (before, the flat angles of such corners gave a collapsed layout
    // reported as flattened).
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        test::CapturedCoreLog log(0);
        test::MeshChart mesh = test::sphereGrid(3, 1.0, 0.0, 0.0, 1);
        mesh.positions[3 * 9 + 2] = bad;
        const Chart before = mesh.chart;
        EXPECT_EQ(unwrapConformal(mesh.chart, mesh.positions).code(), 4) << bad;
        EXPECT_EQ(mesh.chart.vertexIndices, before.vertexIndices);
        EXPECT_EQ(mesh.chart.uvIndices, before.uvIndices);
        EXPECT_EQ(mesh.chart.uvs, before.uvs);
    }
}

} // namespace
} // namespace tsn
