// The scanned bunny's charts (cut by dominant normal axis) flattened by the
// conformal and the isometric method and packed by both packers, beside the
// reference packer (npm xatlasjs in Node) on the same charts scaled to their
// surface areas. Every layout is checked in every tree; the coverage ratios
// against the reference are checked in the optimised tree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../../bench/XatlasRun.h"
#include "../AtlasFixtures.h"
#include "../BunnyCharts.h"
#include "../PackingFixtures.h"
#include "atlas/CellPyramid.h"
#include "atlas/ConformalUnwrap.h"
#include "atlas/FastPacking.h"
#include "atlas/HierarchicalPacking.h"
#include "atlas/IsometricUnwrap.h"
#include "geometry/MeshGeometry.h"

namespace {

#ifdef NDEBUG
constexpr bool kOptimisedBunny = true;
#else
constexpr bool kOptimisedBunny = false;
#endif

using tsn::Chart;
using tsn::DoubleVector;

// xatlas's coverage of the charts as they stand, each chart's UV vertices
// made mesh vertices at (u, v, 0); negative when the reference cannot run.
double referenceCoverage(const std::vector<Chart>& charts) {
    if (!tsn::bench::xatlasMissing().empty()) return -1.0;
    std::vector<double> positions, uvs;
    std::vector<std::uint32_t> indices;
    for (const Chart& chart : charts) {
        const std::uint32_t base = static_cast<std::uint32_t>(uvs.size() / 2);
        for (std::size_t i = 0; i + 1 < chart.uvs.size(); i += 2) {
            uvs.insert(uvs.end(), {chart.uvs[i], chart.uvs[i + 1]});
            positions.insert(positions.end(), {chart.uvs[i], chart.uvs[i + 1], 0.0});
        }
        for (std::uint32_t i : chart.uvIndices) indices.push_back(base + i);
    }
    tsn::bench::XatlasResult result;
    if (!tsn::bench::runXatlas("pack", positions, indices, &uvs, result)) return -1.0;
    return tsn::bench::uvCoverage(result.indices, result.uvs);
}

TEST(BunnyChartsQuality, FlattenedAndPackedCleanlyBesideTheReference) {
    const tsn::test::BunnyCharts bunny = tsn::test::bunnyCharts(tsn::bench::xatlasModules());
    if (bunny.charts.empty()) GTEST_SKIP() << "npm bunny is not installed";
    ASSERT_EQ(bunny.indices.size(), 3u * 3674u);
    // Most patches are discs the start map flattens.
    EXPECT_GE(bunny.charts.size(), bunny.patches * 3 / 4);
    std::printf("bunny: %zu patches, %zu charts kept\n", bunny.patches, bunny.charts.size());

    const auto& methods = tsn::test::flatteningMethods();
    for (const tsn::test::FlatteningMethod& method : methods) {
        SCOPED_TRACE(method.name);
        std::vector<Chart> flat = bunny.charts;
        double meanAngle = 0.0, maxAngle = 0.0, meanLogArea = 0.0, maxLogArea = 0.0;
        for (std::size_t i = 0; i < flat.size(); ++i) {
            SCOPED_TRACE(i);
            const Chart& input = bunny.charts[i];
            EXPECT_EQ(method.unwrap(flat[i], bunny.positions).code(), 0);
            EXPECT_EQ(flat[i].vertexIndices, input.vertexIndices);
            EXPECT_EQ(flat[i].uvIndices, input.uvIndices);
            EXPECT_EQ(flat[i].uvs.size(), input.uvs.size());
            const tsn::test::Distortion d = tsn::test::measureDistortion(flat[i], bunny.positions);
            EXPECT_EQ(d.flipped, 0u);
            EXPECT_TRUE(std::isfinite(d.meanAngle) && std::isfinite(d.meanLogArea));
            meanAngle += d.meanAngle / double(flat.size());
            meanLogArea += d.meanLogArea / double(flat.size());
            maxAngle = std::max(maxAngle, d.maxAngle);
            maxLogArea = std::max(maxLogArea, d.maxLogArea);
        }
        std::printf("bunny %-9s angle error mean %.4f max %.4f rad, |ln area ratio| mean %.4f max %.4f\n", method.name,
                    meanAngle, maxAngle, meanLogArea, maxLogArea);

        DoubleVector areas;
        for (const Chart& chart : flat) areas.push_back(Chart::area(chart, bunny.positions));
        // The reference gets the charts scaled to their surface areas, as
        // both packers scale them.
        std::vector<Chart> scaled = flat;
        for (std::size_t i = 0; i < scaled.size(); ++i) {
            const double factor = std::sqrt(areas[i] / tsn::computeChartUVArea(scaled[i]));
            for (double& value : scaled[i].uvs) value *= factor;
        }
        const double reference = referenceCoverage(scaled);

        const auto& packers = tsn::test::comparedPackers();
        for (const tsn::test::ComparedPacker& packer : packers) {
            SCOPED_TRACE(packer.name);
            std::vector<Chart> packed = flat;
            std::vector<Chart*> pointers;
            for (Chart& chart : packed) pointers.push_back(&chart);
            packer.pack(pointers, areas);
            EXPECT_EQ(pointers.size(), packed.size()); // no chart dropped
            EXPECT_EQ(tsn::test::overlappingPairs(pointers), 0u);
            std::size_t outside = 0;
            for (const Chart& chart : packed) {
                for (double value : chart.uvs) outside += !(value >= packer.low - 1e-12 && value <= packer.high + 1e-12);
            }
            EXPECT_EQ(outside, 0u);
            const double coverage = tsn::test::coverage(pointers);
            if (reference > 0) {
                std::printf("bunny %-9s %-9s coverage %.4f, reference %.4f: %.3fx (goal %.2fx)\n", method.name,
                            packer.name, coverage, reference, coverage / reference, packer.goal);
                if (kOptimisedBunny) {
                    EXPECT_GE(coverage / reference, packer.goal);
                }
            } else {
                std::printf("bunny %-9s %-9s coverage %.4f (reference not run)\n", method.name, packer.name, coverage);
            }
        }
    }
}

} // namespace
