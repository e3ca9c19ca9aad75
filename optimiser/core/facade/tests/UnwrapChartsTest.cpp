// The log lines, failure accounting and triangle order of the chart
// unwrapping driver.
#include "facade/ChartUnwrapping.h"

#include "CapturedLog.h"
#include "atlas/OverlapChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace tsn {
namespace {

// A chart over the mesh vertices from base on, with its own UV vertices
// (one per mesh vertex, at 0) as the segmentation hands them over.
std::unique_ptr<Chart> chartFrom(const UIntVector& indices, std::uint32_t base, std::size_t vertexCount) {
    UIntVector local;
    for (std::uint32_t v : indices) local.push_back(v - base);
    return Chart::create(indices, local, DoubleVector(2 * vertexCount, 0.0));
}

// Appends a unit quad at x offset dx (two triangles, four own vertices) and
// returns its chart. A quad with nan set has positions that are not
// numbers, which no method can flatten.
std::unique_ptr<Chart> quadChart(DoubleVector& positions, double dx, bool nan) {
    const auto base = std::uint32_t(positions.size() / 3);
    const double q = std::numeric_limits<double>::quiet_NaN();
    for (double v : {dx, 0.0, 0.0, dx + 1, 0.0, 0.0, dx + 1, 1.0, 0.0, dx, 1.0, 0.0})
        positions.push_back(nan ? q : v);
    return chartFrom(UIntVector{base, base + 1, base + 2, base, base + 2, base + 3}, base, 4);
}

// A ramp winding round the z axis: 24 quads per turn between radii 1 and
// 1.4, rising 0.3 per turn. Flattened conformally it closes on itself once
// per turn, so the layout of two turns overlaps.
std::unique_ptr<Chart> rampChart(DoubleVector& positions, double turns) {
    const auto base = std::uint32_t(positions.size() / 3);
    const int steps = int(std::lround(turns * 24));
    for (int s = 0; s <= steps; ++s) {
        const double a = 2.0 * M_PI * s / 24.0;
        for (double r : {1.0, 1.4}) {
            positions.push_back(r * std::cos(a));
            positions.push_back(r * std::sin(a));
            positions.push_back(0.3 * s / 24.0);
        }
    }
    UIntVector indices;
    for (std::uint32_t s = 0; s < std::uint32_t(steps); ++s) {
        const std::uint32_t a = base + 2 * s, b = a + 1, c = a + 2, d = a + 3;
        for (std::uint32_t v : {a, c, b, b, c, d}) indices.push_back(v);
    }
    return chartFrom(indices, base, 2 * std::size_t(steps + 1));
}

std::vector<UIntVector> triangles(const ChartList& charts) {
    std::vector<UIntVector> out;
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const UIntVector& v = charts.at(i).vertexIndices;
        for (std::size_t t = 0; t + 2 < v.size(); t += 3) out.push_back(UIntVector{v[t], v[t + 1], v[t + 2]});
    }
    return out;
}

bool hasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(UnwrapCharts, ChartsThatCannotBeFlattenedAreCountedInOneWarning) {
    struct Row {
        int failing; // this many of the ten charts have positions that are not numbers
        int level;
        int code;
        const char* warning;
    };
    const Row rows[] = {
        {0, 4, 0, ""},
        {1, 4, 0, "WARNING: 1 of 10 charts could not be unwrapped.\n"},
        {1, 3, 0, ""}, // a level-4 line
        {4, 4, 0, "WARNING: 4 of 10 charts could not be unwrapped.\n"},
        {10, 4, 4, ""}, // all failed: an error without message, and no further line
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.failing * 10 + row.level);
        DoubleVector positions;
        ChartList charts;
        charts.create();
        // The failing charts sit between good ones.
        for (int i = 0; i < 10; ++i) charts.append(quadChart(positions, 2.0 * i, (i * 3) % 10 < row.failing));
        UnwrapParams params;
        params.method = UnwrapMethod::Conformal;
        UIntVector order;
        test::CapturedLog log(row.level);
        const Status status = unwrapCharts(charts, positions, UIntVector(), params, &order, nullptr);
        EXPECT_EQ(status.code(), row.code);
        EXPECT_EQ(std::string(status.message()), "");
        EXPECT_EQ(log.warnings(), row.warning);
        EXPECT_EQ(charts.size(), 10u); // failed charts stay in the list
        if (row.code != 0) {
            EXPECT_EQ(log.info(), "Starting unwrapping.\n");
            continue;
        }
        EXPECT_EQ(hasLine(log.info(), "No UV overlaps found."), row.level >= 4) << log.info();
        ASSERT_EQ(order.size(), 20u);
        for (std::uint32_t t = 0; t < 20; ++t) EXPECT_EQ(order[t], t);
        for (int i = 0; i < 10; ++i) {
            const DoubleVector& uv = charts.at(std::size_t(i)).uvs;
            ASSERT_EQ(uv.size(), 8u);
            // A flattened quad has a diagonal of non-zero length; a failed one
            // keeps its UVs at 0.
            const double diagonal = std::fabs(uv[0] - uv[4]) + std::fabs(uv[1] - uv[5]);
            if ((i * 3) % 10 >= row.failing)
                EXPECT_GT(diagonal, 1e-6) << i;
            else
                EXPECT_EQ(diagonal, 0.0) << i;
        }
    }
}

TEST(UnwrapCharts, DoneLineAndOverlapCheckFollowMethodAndSwitch) {
    // Two turns of the ramp overlap once flattened conformally; the fixed
    // boundary method announces the check but never runs it.
    struct Row {
        UnwrapMethod method;
        bool cut;
        const char* doneSuffix;
        bool checked;
    };
    const Row rows[] = {
        {UnwrapMethod::FixedBoundary, true, "Checking for UV overlaps.", false},
        {UnwrapMethod::FixedBoundary, false, "", false},
        {UnwrapMethod::Conformal, false, "", false},
        {UnwrapMethod::Conformal, true, "Checking for UV overlaps.", true},
    };
    const std::regex done("(^|\n)Unwrapping done, within [0-9.e+-]+s\\. ([^\n]*)\n");
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.method) * 2 + row.cut);
        DoubleVector positions;
        ChartList charts;
        charts.create();
        charts.append(rampChart(positions, 2.0));
        const std::size_t total = charts.at(0).vertexIndices.size() / 3;
        UnwrapParams params;
        params.method = row.method;
        params.cutOverlappingPieces = row.cut;
        UIntVector order{99};
        test::CapturedLog log(4);
        ASSERT_TRUE(unwrapCharts(charts, positions, UIntVector(), params, &order, nullptr).ok());
        const std::string info = log.info();
        std::smatch match;
        ASSERT_TRUE(std::regex_search(info, match, done)) << info;
        EXPECT_EQ(match[2].str(), row.doneSuffix);
        EXPECT_EQ(info.find("Overlap checking done") != std::string::npos, row.checked) << info;
        EXPECT_EQ(hasLine(info, "Fixing UV overlaps."), row.checked) << info;
        EXPECT_FALSE(hasLine(info, "No UV overlaps found.")) << info;
        EXPECT_EQ(log.warnings(), "");
        if (row.checked) continue;
        // Unchecked, the chart stays whole and the order is the identity.
        EXPECT_EQ(charts.size(), 1u);
        ASSERT_EQ(order.size(), total);
        for (std::uint32_t t = 0; t < total; ++t) EXPECT_EQ(order[t], t);
    }
}

TEST(UnwrapCharts, OverlappingChartCutInThreeKeepsItsPlaceAndTheOrder) {
    // A quad, the overlapping ramp, another quad: the ramp is replaced by its
    // three pieces in its own place.
    DoubleVector positions;
    ChartList charts;
    charts.create();
    charts.append(quadChart(positions, 10.0, false));
    charts.append(rampChart(positions, 2.0));
    charts.append(quadChart(positions, 12.0, false));
    const std::vector<UIntVector> input = triangles(charts);
    const std::size_t rampTriangles = charts.at(1).vertexIndices.size() / 3;
    UnwrapParams params;
    params.method = UnwrapMethod::Conformal;
    UIntVector order;
    test::CapturedLog log(4);
    ASSERT_TRUE(unwrapCharts(charts, positions, UIntVector(), params, &order, nullptr).ok());
    const std::string info = log.info();
    EXPECT_TRUE(hasLine(info, "Fixing UV overlaps.")) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("(^|\n)Overlaps fixed in [0-9.e+-]+s\\.\n"))) << info;

    ASSERT_EQ(charts.size(), 5u); // grown by two
    EXPECT_EQ(charts.at(0).vertexIndices.size(), 6u);
    EXPECT_EQ(charts.at(4).vertexIndices.size(), 6u);
    std::size_t pieceTriangles = 0;
    for (std::size_t i = 1; i <= 3; ++i) {
        EXPECT_FALSE(chartHasUVOverlap(charts.at(i))) << i;
        pieceTriangles += charts.at(i).vertexIndices.size() / 3;
    }
    EXPECT_EQ(pieceTriangles, rampTriangles);

    // Every triangle of the result is the input triangle its order entry
    // names; the ramp's entries run ascending within each piece.
    const std::vector<UIntVector> output = triangles(charts);
    ASSERT_EQ(order.size(), input.size());
    std::vector<int> seen(input.size(), 0);
    for (std::size_t p = 0; p < order.size(); ++p) {
        ASSERT_LT(order[p], input.size());
        ++seen[order[p]];
        EXPECT_EQ(output[p], input[order[p]]) << p;
    }
    for (int count : seen) EXPECT_EQ(count, 1);
    EXPECT_EQ(order[0], 0u);
    EXPECT_EQ(order[1], 1u);
    std::size_t position = 2;
    for (std::size_t i = 1; i <= 3; ++i) {
        const std::size_t n = charts.at(i).vertexIndices.size() / 3;
        for (std::size_t k = 1; k < n; ++k) EXPECT_LT(order[position + k - 1], order[position + k]) << i;
        position += n;
    }
    EXPECT_EQ(order[position], 2 + rampTriangles);
}

} // namespace
} // namespace tsn
