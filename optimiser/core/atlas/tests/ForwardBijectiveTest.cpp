/*
 * Tests an unwrapping that starts from the fixed-boundary circle layout and lowers a distortion
 * energy with L-BFGS while keeping the chart free of fold-overs and border crossings. The fixture
 * tests run the whole driver and check its status, log text and final layout. The others take its
 * parts one at a time: the step bound, the energy gradient, and the minimiser compared with
 * liblbfgs. Where a BijectiveEnergy is needed, the chart must have its UV indices and a halfedge
 * mesh first, which unwrapChartFixedBoundary or buildHalfedgeMesh supplies. The last test joins
 * energy, bound and minimiser and inspects each point evaluated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "TestMeshes.h"
#include "atlas/ChartChecks.h"
#include "atlas/ChartGeometry.h"
#include "atlas/FixedBoundary.h"
#include "atlas/ForwardBijective.h"
#include "atlas/OverlapChecks.h"
#include "atlas/Segmentation.h"
#include "base/CoreServices.h"

namespace {

tsn::Chart bijectiveChartOf(const atlastest::TestMesh& mesh) {
    tsn::Chart chart;
    chart.vertexIndices = mesh.indices;
    tsn::initChartUVIndices(chart);
    return chart;
}

class ForwardBijectiveTest : public ::testing::Test {
protected:
    // Log output goes to streams owned by the fixture, so TearDown has to point the log back at
    // the standard streams before they are destroyed. It also resets the level, which the driver
    // message test changes.
    void SetUp() override {
        tsn::setInfoStream(info);
        tsn::setWarningStream(warning);
        tsn::setErrorStream(error);
    }
    void TearDown() override {
        tsn::setInfoStream(std::cout);
        tsn::setWarningStream(std::cout);
        tsn::setErrorStream(std::cerr);
        tsn::setLogLevel(3);
    }
    std::ostringstream info, warning, error;
};

TEST_F(ForwardBijectiveTest, ClosedChartFailsAtTheStartLayout) {
    // Each edge of the tetrahedron belongs to two faces, so there is no border to lay on the
    // circle and the start layout cannot be built.
    atlastest::TestMesh tetra{{0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}};
    tsn::Chart chart = bijectiveChartOf(tetra);
    const tsn::DoubleVector before = chart.uvs;
    const tsn::Status status = tsn::unwrapChartForwardBijective(chart, tetra.positions);
    EXPECT_EQ(status.code(), 1);
    EXPECT_STREQ(status.message(), "Unwrapping unsuccessful: initial parameterization failed.");
    EXPECT_EQ(chart.uvs, before);
}

TEST_F(ForwardBijectiveTest, SingleTriangleBecomesCongruentToItsShape) {
    atlastest::TestMesh mesh{{0, 1, 2}, {0, 0, 0, 4, 0, 1, 1, 3, 0}};
    tsn::Chart chart = bijectiveChartOf(mesh);
    ASSERT_EQ(tsn::unwrapChartForwardBijective(chart, mesh.positions).code(), 0);
    auto uvLength = [&](int a, int b) {
        return std::hypot(chart.uvs[2 * a] - chart.uvs[2 * b], chart.uvs[2 * a + 1] - chart.uvs[2 * b + 1]);
    };
    auto length = [&](int a, int b) {
        double s = 0;
        for (int j = 0; j < 3; ++j) s += std::pow(mesh.positions[3 * a + j] - mesh.positions[3 * b + j], 2);
        return std::sqrt(s);
    };
    // The layout is rescaled at the end, so lengths can match the 3-D ones only up to one common
    // factor. Equal ratios on the three edges mean equal shape; the 2% allows for an iterative
    // minimiser that stops near the optimum.
    const double ratio = uvLength(0, 1) / length(0, 1);
    EXPECT_NEAR(uvLength(1, 2) / length(1, 2), ratio, 0.02 * ratio);
    EXPECT_NEAR(uvLength(2, 0) / length(2, 0), ratio, 0.02 * ratio);
    tsn::UVBox box;
    tsn::uvBounds(chart.uvs, box);
    EXPECT_NEAR(box.minU, 0.0, 1e-15);
    EXPECT_NEAR(box.minV, 0.0, 1e-15);
    // The result is moved to the origin and scaled uniformly: the longer side of its box becomes 1
    // and the shorter keeps its proportion.
    EXPECT_NEAR(std::max(box.maxU, box.maxV), 1.0, 1e-15);
}

TEST_F(ForwardBijectiveTest, CurvedChartStaysFreeOfFoldOversAndLowersTheEnergy) {
    const atlastest::TestMesh tube = atlastest::tube(16, 6, 1.0, 2.0);
    atlastest::TestMesh mesh;
    mesh.positions = tube.positions;
    for (std::size_t q = 0; q < tube.indices.size() / 6; ++q) {
        if (q % 16 == 0) continue;
        for (std::size_t k = 0; k < 6; ++k) mesh.indices.push_back(tube.indices[6 * q + k]);
    }
    tsn::Chart chart = bijectiveChartOf(mesh);
    tsn::Chart start = chart;
    tsn::HalfedgeMesh halfedges;
    ASSERT_EQ(tsn::unwrapChartFixedBoundary(start, mesh.positions, &halfedges).code(), 0);
    // Built from the start chart, yet it can also judge the final layout, because both charts are
    // copies with the same triangles and UV numbering.
    const tsn::BijectiveEnergy energy(start, mesh.positions, halfedges);
    std::vector<double> g(start.uvs.size());
    const double startEnergy = energy.symmetricDirichlet(start.uvs.data(), g.data());

    ASSERT_EQ(tsn::unwrapChartForwardBijective(chart, mesh.positions).code(), 0);
    EXPECT_TRUE(tsn::allFinite(chart.uvs));
    EXPECT_FALSE(tsn::chartHasFlippedTriangle(chart));
    EXPECT_FALSE(tsn::chartHasOverlappingTriangles(chart));
    // The Dirichlet energy is scale-free only at the minimising scale; compare
    // at the best uniform scale of each layout: E(s) = s^2 A + B / s^2.
    auto bestScaled = [&](const tsn::DoubleVector& uvs) {
        std::vector<double> x(uvs.begin(), uvs.end()), scratch(uvs.size());
        double lo = 1e-3, hi = 1e3;
        for (int i = 0; i < 200; ++i) {
            // Ternary search on a logarithmic scale, which works because E(s) falls to a single
            // minimum and then rises. The first round has lo = 0.001 and hi / lo = 1e6, so it
            // probes 0.1 and 10. Each round keeps two thirds of the logarithmic range, so 200
            // rounds reach the limit of double precision.
            const double a = lo * std::pow(hi / lo, 1.0 / 3), b = lo * std::pow(hi / lo, 2.0 / 3);
            auto at = [&](double s) {
                std::vector<double> y(x);
                for (double& v : y) v *= s;
                return energy.symmetricDirichlet(y.data(), scratch.data());
            };
            // A lower value at a means the minimum lies below b, so the part above b can go;
            // otherwise it lies above a.
            if (at(a) < at(b)) hi = b;
            else lo = a;
        }
        std::vector<double> y(x);
        for (double& v : y) v *= lo;
        return energy.symmetricDirichlet(y.data(), scratch.data());
    };
    EXPECT_LT(bestScaled(chart.uvs), bestScaled(start.uvs));
    // Checks the search itself: scale 1 lies within its range, so the best scale cannot do worse
    // than the unscaled start, apart from rounding.
    EXPECT_LE(bestScaled(start.uvs), startEnergy * 1.0000001);
}

TEST_F(ForwardBijectiveTest, DriverMessagesForEachOutcome) {
    atlastest::TestMesh mesh = atlastest::quadGrid(3, 3);
    struct Case {
        int result;
        int level;
        const char* info;
        const char* warning;
    };
    // The info lines appear at level 4 and not at 3, while the warning appears at both. A negative
    // result logs the pre-conditioning message as well as the warning.
    const Case cases[] = {
        {0, 4, "", ""},
        {2, 4, "Distortion was already minimized.\n", ""},
        {2, 3, "", ""},
        {1, 4, "Optimizer was stopped.\n", ""},
        {-1000, 3, "", "WARNING: Optimizer did not converge.\n"},
        {-1000, 4,
         "Initialization seems badly scaled. Trying gradient descent for pre-conditioning.\n",
         "WARNING: Optimizer did not converge.\n"},
    };
    for (const Case& c : cases) {
        // The streams accumulate text, so both are emptied to compare one case at a time.
        info.str("");
        warning.str("");
        tsn::setLogLevel(c.level);
        tsn::Chart chart = bijectiveChartOf(mesh);
        const std::function<int(int)> seam = [&](int) { return c.result; };
        // Failing to converge is not an error for the caller: the status stays 0 and the layout
        // must still be finite and unflipped.
        ASSERT_EQ(tsn::unwrapChartForwardBijective(chart, mesh.positions, &seam).code(), 0);
        EXPECT_EQ(info.str(), c.info) << c.result << " " << c.level;
        EXPECT_EQ(warning.str(), c.warning) << c.result << " " << c.level;
        EXPECT_TRUE(tsn::allFinite(chart.uvs));
        EXPECT_FALSE(tsn::chartHasFlippedTriangle(chart));
    }
}

TEST(BijectiveStepTest, RootsCollapseTimesAndCrossings) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(tsn::smallestPositiveRoot(1, -3, 2), 1.0); // roots 1 and 2
    EXPECT_EQ(tsn::smallestPositiveRoot(1, 0, 1), inf);  // no real root
    // With no quadratic term the equation is linear, 2t - 4 = 0, and the root is 2; a non-zero
    // constant alone has no root and gives infinity.
    EXPECT_EQ(tsn::smallestPositiveRoot(0, 2, -4), 2.0);
    EXPECT_EQ(tsn::smallestPositiveRoot(0, 0, 1), inf);
    EXPECT_EQ(tsn::smallestPositiveRoot(1, 3, 2), inf); // roots -1 and -2

    // A square of two triangles; boundary is its four sides.
    atlastest::TestMesh mesh = atlastest::quadGrid(1, 1);
    tsn::Chart chart = bijectiveChartOf(mesh);
    chart.uvs = {0, 0, 1, 0, 0, 1, 1, 1};
    tsn::HalfedgeMesh halfedges;
    ASSERT_TRUE(tsn::buildHalfedgeMesh(chart.uvIndices, 4, halfedges).ok());
    const tsn::BijectiveEnergy energy(chart, mesh.positions, halfedges);
    // A rigid translation never limits the step.
    const std::vector<double> shift{1, 2, 1, 2, 1, 2, 1, 2};
    // 10000 is what comes back when no triangle collapses along the direction, so callers get a
    // finite number here rather than infinity.
    EXPECT_EQ(tsn::triangleCollapseTime(energy, chart.uvs.data(), shift.data()), 10000.0);
    // Vertex 3 (1, 1) moving left by one collapses triangle (0, 1, 3) at t = 1.
    std::vector<double> d(8, 0.0);
    // Entry 6 is the u of vertex 3. At t = 1 the vertex meets vertex 2 at (0, 1), and twice the
    // area of the triangle holding both is 1 - t.
    d[6] = -1.0;
    EXPECT_NEAR(tsn::triangleCollapseTime(energy, chart.uvs.data(), d.data()), 1.0, 1e-12);
    // The bound stays just short of the collapse time, so the triangle still has some area after a
    // full step: here 1 - 0.9999 = 0.0001.
    EXPECT_NEAR(energy.maxInjectiveStep(chart.uvs.data(), d.data()), 0.9999, 1e-12);
}

TEST(BijectiveEnergyTest, GradientMatchesCentralDifferences) {
    // A small wavy grid whose start layout is squeezed so that boundary
    // vertices come within the barrier distance of boundary edges.
    atlastest::TestMesh mesh = atlastest::quadGrid(4, 3);
    for (std::size_t i = 0; i < mesh.positions.size(); i += 3) mesh.positions[i + 2] = 0.2 * std::sin(3 * mesh.positions[i]);
    tsn::Chart chart = bijectiveChartOf(mesh);
    tsn::HalfedgeMesh halfedges;
    ASSERT_EQ(tsn::unwrapChartFixedBoundary(chart, mesh.positions, &halfedges).code(), 0);
    const tsn::BijectiveEnergy energy(chart, mesh.positions, halfedges);
    std::vector<double> x(chart.uvs.begin(), chart.uvs.end());
    // Odd entries are v. The range 0 to 1 becomes 0.46 to 0.54, which brings opposite sides of the
    // border close together without flipping a triangle.
    for (std::size_t i = 1; i < x.size(); i += 2) x[i] = 0.5 + 0.08 * (x[i] - 0.5); // flatten in v
    std::vector<double> g(x.size()), scratch(x.size());
    const double f = energy.evaluate(x.data(), g.data());
    ASSERT_GT(f, 0.0);
    std::fill(scratch.begin(), scratch.end(), 0.0);
    // Were the barrier zero here, the differences below would say nothing about its part of the
    // gradient.
    ASSERT_GT(energy.boundaryBarrier(x.data(), scratch.data()), 0.0); // the barrier is active
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double h = 1e-7;
        std::vector<double> xp = x, xm = x;
        xp[i] += h;
        xm[i] -= h;
        const double numeric = (energy.evaluate(xp.data(), scratch.data()) - energy.evaluate(xm.data(), scratch.data())) / (2 * h);
        // The tolerance is relative for large derivatives and absolute for small ones: a slope of
        // 500 may differ by 0.05, a slope of 0.01 by 0.0001.
        EXPECT_NEAR(g[i], numeric, 1e-4 * std::max(1.0, std::fabs(numeric))) << i;
    }
}

TEST(LbfgsTest, ErrorNames) {
    struct Case {
        int code;
        const char* name;
    };
    // Codes 0 and 2 are not errors, and -1025 lies just below the lowest error code, so none of
    // them has a name.
    const Case cases[] = {{-1024, "LBFGSERR_UNKNOWNERROR"},   {-1023, "LBFGSERR_LOGICERROR"},
                          {-997, "LBFGSERR_MAXIMUMITERATION"}, {-994, "LBFGSERR_INCREASEGRADIENT"},
                          {-1025, "unknown"},                 {0, "unknown"},
                          {2, "unknown"}};
    for (const Case& c : cases) EXPECT_STREQ(tsn::lbfgsErrorName(c.code), c.name) << c.code;
}

// Extended Rosenbrock and a convex quadratic against liblbfgs's own
// iteration with its default line search.
struct Problem {
    int evaluations = 0;
    std::vector<double> quadratic; // diagonal, when not Rosenbrock
    // An empty diagonal selects Rosenbrock, which reads variables in pairs and so needs an even n.
    // Both functions have their minimum 0 where each variable is 1.
    double value(const double* x, double* g, int n) {
        ++evaluations;
        double f = 0;
        if (quadratic.empty()) {
            for (int i = 0; i < n; i += 2) {
                const double t1 = 1.0 - x[i], t2 = 10.0 * (x[i + 1] - x[i] * x[i]);
                // This entry must be set before g[i], which reuses it. For the start pair (-1.2,
                // 1), t1 = 2.2 and t2 = -4.4, so the pair adds 4.84 + 19.36 = 24.2.
                g[i + 1] = 20.0 * t2;
                g[i] = -2.0 * (x[i] * g[i + 1] + t1);
                f += t1 * t1 + t2 * t2;
            }
        } else {
            for (int i = 0; i < n; ++i) {
                f += 0.5 * quadratic[i] * (x[i] - 1) * (x[i] - 1);
                g[i] = quadratic[i] * (x[i] - 1);
            }
        }
        return f;
    }
};

lbfgsfloatval_t oracleEvaluate(void* instance, const lbfgsfloatval_t* x, lbfgsfloatval_t* g, int n,
                               lbfgsfloatval_t) {
    return static_cast<Problem*>(instance)->value(x, g, n);
}

TEST(LbfgsTest, MatchesLiblbfgsWithoutAStepBound) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> diag(0.5, 20.0);
    struct Case {
        const char* name;
        bool rosenbrock;
        int maxIterations;
        double startValue;
    };
    // A limit of 0 lets liblbfgs run until another test stops it, while 20 compares the return
    // code of a run cut short. Starting the quadratic at 1.0 gives a zero gradient at once.
    const Case cases[] = {{"rosenbrock", true, 0, -1.2}, {"rosenbrock capped", true, 20, -1.2},
                          {"quadratic", false, 0, 3.0},  {"already minimised", false, 0, 1.0}};
    for (const Case& c : cases) {
        const int n = 100;
        Problem ours, theirs;
        if (!c.rosenbrock) {
            for (int i = 0; i < n; ++i) ours.quadratic.push_back(diag(random));
            theirs.quadratic = ours.quadratic;
        }
        lbfgs_parameter_t param;
        lbfgs_parameter_init(&param);
        param.max_iterations = c.maxIterations;
        // Memory from lbfgs_malloc has to be released with lbfgs_free, hence the call at the end
        // of each case.
        lbfgsfloatval_t* xo = lbfgs_malloc(n);
        std::vector<double> x(n);
        for (int i = 0; i < n; ++i) {
            // Rosenbrock starts from the pairs (-1.2, 1); the quadratic has the same start value
            // throughout.
            x[i] = c.rosenbrock && i % 2 == 1 ? 1.0 : c.startValue;
            xo[i] = x[i];
        }
        lbfgsfloatval_t fo = 0;
        const int expected = lbfgs(n, xo, &fo, oracleEvaluate, nullptr, &theirs, &param);
        double f = 0;
        // An infinite bound never shortens a step, so the iteration should follow the library's
        // own.
        const int got = tsn::minimizeLBFGS(
            x, f, [&](const double* p, double* g) { return ours.value(p, g, n); },
            [](const double*, const double*) { return std::numeric_limits<double>::infinity(); }, param);
        EXPECT_EQ(got, expected) << c.name;
        // Equal evaluation counts show that the line searches tried as many points, which equal
        // end points alone would not.
        EXPECT_EQ(ours.evaluations, theirs.evaluations) << c.name;
        for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], xo[i], 1e-10 * std::max(1.0, std::fabs(xo[i]))) << c.name << i;
        lbfgs_free(xo);
    }
}

} // namespace

namespace {

// A flat 12 x 12 grid with a slit one quad wide cut from the top edge down
// to the second row: the two arms of the U lie one quad apart. The start
// layout spreads the slit's border over the circle, so the minimiser has to
// bring the arms back towards each other, which is where a step that is not
// bounded lets a boundary vertex pass through the other arm's border.
atlastest::TestMesh slitGrid() {
    const atlastest::TestMesh grid = atlastest::quadGrid(12, 12);
    atlastest::TestMesh mesh;
    mesh.positions = grid.positions;
    for (std::size_t q = 0; q < 144; ++q) {
        // Removes column 6 from row 2 upwards, ten quads in all; rows 0 and 1 stay whole and join
        // the two arms.
        if (q % 12 == 6 && q / 12 >= 2) continue;
        for (std::size_t k = 0; k < 6; ++k) mesh.indices.push_back(grid.indices[6 * q + k]);
    }
    return mesh;
}

struct PointCheck {
    // Counts are per evaluated point, not per triangle: a layout with five collapsed triangles
    // adds one to collapsed.
    std::size_t evaluations = 0, collapsed = 0, crossed = 0, invalidValues = 0;
};

// Runs the minimiser from the fixed-boundary start with the given step bound
// and checks every point it evaluates: each triangle keeps a positive signed
// area and the border does not cross itself.
PointCheck checkEveryPoint(const atlastest::TestMesh& mesh, bool bounded) {
    tsn::Chart chart = chartOf(mesh);
    tsn::HalfedgeMesh halfedges;
    EXPECT_EQ(tsn::unwrapChartFixedBoundary(chart, mesh.positions, &halfedges).code(), 0);
    const tsn::BijectiveEnergy energy(chart, mesh.positions, halfedges);
    PointCheck check;
    tsn::Chart probe = chart;
    const tsn::EnergyFunction evaluate = [&](const double* x, double* g) {
        ++check.evaluations;
        // The probe keeps the chart's triangles and takes on the trial coordinates, so the border
        // check sees the point being evaluated.
        for (std::size_t i = 0; i < probe.uvs.size(); ++i) probe.uvs[i] = x[i];
        bool collapsed = false;
        for (std::size_t t = 0; t < probe.uvIndices.size() / 3; ++t) {
            const std::uint32_t* c = &probe.uvIndices[3 * t];
            const double ux = x[2 * c[1]] - x[2 * c[0]], uy = x[2 * c[1] + 1] - x[2 * c[0] + 1];
            const double vx = x[2 * c[2]] - x[2 * c[0]], vy = x[2 * c[2] + 1] - x[2 * c[0] + 1];
            // Written as a negated comparison so that a NaN area counts as collapsed too.
            collapsed = collapsed || !(ux * vy - uy * vx > 0.0);
        }
        check.collapsed += collapsed;
        check.crossed += tsn::chartBorderSelfIntersects(probe);
        const double f = energy.evaluate(x, g);
        // A negative energy is counted as a rejected layout, whatever the two geometric checks
        // say.
        check.invalidValues += f < 0.0;
        return f;
    };
    const tsn::StepBound bound = [&](const double* x, const double* d) {
        return bounded ? energy.maxInjectiveStep(x, d) : std::numeric_limits<double>::infinity();
    };
    std::vector<double> x(chart.uvs.begin(), chart.uvs.end());
    double value = 0.0;
    lbfgs_parameter_t parameters = tsn::bijectiveParameters();
    parameters.max_iterations = 400;
    // The return code is ignored: reaching the 400-iteration limit is acceptable, since the test
    // judges the points visited and not convergence.
    tsn::minimizeLBFGS(x, value, evaluate, bound, parameters);
    return check;
}

} // namespace

// Every point the line search tries, accepted or not, keeps every triangle
// counter-clockwise and the border free of crossings. The same run without
// the step bound does reach such points, so the fixture exercises the bound.
TEST(BijectiveLineSearchTest, EveryTrialPointStaysInjective) {
    const atlastest::TestMesh mesh = slitGrid();
    const PointCheck bounded = checkEveryPoint(mesh, true);
    // Guards the zero counts below, which a run that stopped at once would meet without trying any
    // steps.
    EXPECT_GT(bounded.evaluations, 10u);
    EXPECT_EQ(bounded.collapsed, 0u);
    EXPECT_EQ(bounded.crossed, 0u);
    EXPECT_EQ(bounded.invalidValues, 0u);

    const PointCheck unbounded = checkEveryPoint(mesh, false);
    // Either kind of damage is enough, since which comes first depends on the steps taken.
    EXPECT_GT(unbounded.collapsed + unbounded.crossed, 0u);
}
