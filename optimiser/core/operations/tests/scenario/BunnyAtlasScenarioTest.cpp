// The scanned bunny (npm bunny) through the whole UV chain as one mesh of an
// asset: its charts (dominant normal axis, one fan per UV vertex, the charts
// the fixed-boundary start map flattens) flattened by the conformal and by
// the isometric method, fans split, packed by the fast and by the
// hierarchical packer, written into UV set 0 of the mesh and exported as GLB
// through the format registry. The Khronos validator finds no error in the
// file, and the file read back gives the coverage and distortion of the
// layout it was written from, to single-precision rounding.
#include <gtest/gtest.h>

#include "../../../atlas/tests/AtlasFixtures.h"
#include "../../../atlas/tests/BunnyCharts.h"
#include "../../../atlas/tests/PackingFixtures.h"
#include "asset/Asset.h"
#include "atlas/CellPyramid.h"
#include "atlas/ConformalUnwrap.h"
#include "atlas/FanSplit.h"
#include "atlas/FastPacking.h"
#include "atlas/HierarchicalPacking.h"
#include "atlas/IsometricUnwrap.h"
#include "gltf/tests/GltfValidator.h"
#include "mesh/Mesh.h"
#include "registry/FileFormatRegistry.h"
#include "testsupport/UVOverlap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tsn::Chart;
using tsn::DoubleVector;

// Coverage and distortion of a packed atlas, chart by chart with the atlas
// tests' distortion measure: means are taken over the charts (as the bunny
// quality table prints them), maxima over all charts, the isometric
// distortion weighted by the charts' surface areas.
struct AtlasFigures {
    double coverage = 0.0;
    double meanAngle = 0.0, maxAngle = 0.0;
    double meanLogArea = 0.0, maxLogArea = 0.0;
    double isometric = 0.0;
    std::size_t flipped = 0;
};

AtlasFigures measureAtlas(const std::vector<Chart>& charts, const DoubleVector& positions) {
    AtlasFigures f;
    std::vector<Chart*> pointers;
    double surface = 0.0;
    for (const Chart& chart : charts) {
        pointers.push_back(const_cast<Chart*>(&chart));
        const tsn::test::Distortion d = tsn::test::measureDistortion(chart, positions);
        f.meanAngle += d.meanAngle / double(charts.size());
        f.meanLogArea += d.meanLogArea / double(charts.size());
        f.maxAngle = std::max(f.maxAngle, d.maxAngle);
        f.maxLogArea = std::max(f.maxLogArea, d.maxLogArea);
        f.isometric += d.isometric * d.surfaceArea;
        surface += d.surfaceArea;
        f.flipped += d.flipped;
    }
    if (surface > 0) f.isometric /= surface;
    f.coverage = tsn::test::coverage(pointers);
    return f;
}

// The charts of a mesh read back: its triangles joined through shared UV
// vertices (the writer may reorder the triangles), each chart with its own
// UV vertices.
std::vector<Chart> chartsOfMesh(const tsnx::Mesh& mesh) {
    const tsn::UIntVector& uvIndices = *mesh.getUVIndices(0);
    const DoubleVector& uvs = *mesh.getUVSet(0);
    std::vector<std::uint32_t> parent(uvs.size() / 2);
    std::iota(parent.begin(), parent.end(), 0u);
    auto root = [&](std::uint32_t v) {
        while (parent[v] != v) v = parent[v] = parent[parent[v]];
        return v;
    };
    for (std::size_t k = 0; k + 2 < uvIndices.size(); k += 3) {
        parent[root(uvIndices[k + 1])] = root(uvIndices[k]);
        parent[root(uvIndices[k + 2])] = root(uvIndices[k]);
    }
    std::vector<Chart> charts;
    std::unordered_map<std::uint32_t, std::size_t> chartOf;
    std::vector<std::unordered_map<std::uint32_t, std::uint32_t>> local;
    for (std::size_t k = 0; k + 2 < uvIndices.size(); k += 3) {
        const auto [it, fresh] = chartOf.emplace(root(uvIndices[k]), charts.size());
        if (fresh) {
            charts.emplace_back();
            local.emplace_back();
        }
        Chart& chart = charts[it->second];
        for (std::size_t j = k; j < k + 3; ++j) {
            const auto [uv, added] = local[it->second].emplace(uvIndices[j], std::uint32_t(chart.uvs.size() / 2));
            if (added) chart.uvs.append(uvs.data() + 2 * std::size_t(uvIndices[j]), 2);
            chart.vertexIndices.push_back(mesh.indices[j]);
            chart.uvIndices.push_back(uv->second);
        }
    }
    return charts;
}

void printFigures(const char* run, const char* source, const AtlasFigures& f) {
    std::printf("bunny %-21s %-6s coverage %.4f  angle error mean %.4f max %.4f rad  |ln area ratio| mean %.4f "
                "max %.4f  isometric %.4f  flipped %zu\n",
                run, source, f.coverage, f.meanAngle, f.maxAngle, f.meanLogArea, f.maxLogArea, f.isometric, f.flipped);
}

TEST(BunnyAtlasScenario, EveryMethodAndPackerGivesAValidGlbThatReadsBackTheSameLayout) {
    const tsn::test::BunnyCharts bunny = tsn::test::bunnyCharts(TSN_NODE_MODULES_DIR);
    if (bunny.charts.empty()) GTEST_SKIP() << "npm bunny is not installed";
    tsnx::registerFileFormats();
    tsnx::IFileFormat* glb = tsnx::findFileFormatByExtension("bunny.glb");
    ASSERT_NE(glb, nullptr);
    const fs::path dir = fs::path(testing::TempDir()) / ("bunny_atlas_" + std::to_string(::getpid()));

    const auto& methods = tsn::test::flatteningMethods();
    const auto& packers = tsn::test::comparedPackers();

    for (const tsn::test::FlatteningMethod& method : methods) {
        std::vector<Chart> flat = bunny.charts;
        for (std::size_t i = 0; i < flat.size(); ++i) {
            ASSERT_EQ(method.unwrap(flat[i], bunny.positions).code(), 0) << method.name << " chart " << i;
            // The charts leave the cutting with one fan per UV vertex, and
            // flattening keeps their index arrays: the split finds nothing.
            std::uint64_t added = 0;
            ASSERT_TRUE(tsn::splitNonManifoldVertices(flat[i].uvIndices, flat[i].uvs, 2, added).ok());
            EXPECT_EQ(added, 0u) << method.name << " chart " << i;
        }
        DoubleVector areas;
        std::size_t triangles = 0;
        for (const Chart& chart : flat) {
            areas.push_back(Chart::area(chart, bunny.positions));
            triangles += chart.uvIndices.size() / 3;
        }

        for (const tsn::test::ComparedPacker& packer : packers) {
            const std::string run = std::string(method.name) + "+" + packer.name;
            SCOPED_TRACE(run);
            std::vector<Chart> packed = flat;
            std::vector<Chart*> pointers;
            for (Chart& chart : packed) pointers.push_back(&chart);
            packer.pack(pointers, areas);
            ASSERT_EQ(pointers.size(), packed.size()) << "no chart dropped";
            const AtlasFigures written = measureAtlas(packed, bunny.positions);
            EXPECT_EQ(written.flipped, 0u);

            // The bunny as one mesh of an asset, its UV set 0 from the charts.
            auto mesh = std::make_shared<tsnx::Mesh>();
            *mesh->positions = bunny.positions;
            mesh->indices = bunny.indices;
            mesh->materialIndex = 0;
            tsn::ChartList list;
            list.create();
            for (const Chart& chart : packed) list.append(std::make_unique<Chart>(chart));
            mesh->applyUVCharts(nullptr, list, 0);
            ASSERT_EQ(mesh->triangleCount(), triangles);
            tsnx::Asset asset;
            asset.meshes.push_back(mesh);
            tsnx::Node node;
            node.meshIndex = 0;
            asset.root.children.push_back(node);

            const std::string stem = method.name + std::string("_") + packer.name;
            ASSERT_EQ(tsnx::exportAsset(*glb, asset, dir.string(), stem, "glb", nullptr).code(), 0);
            const std::string path = (dir / (stem + ".glb")).string();
            EXPECT_VALID(path);
            tsnx::Asset back;
            ASSERT_EQ(tsnx::importAsset(*glb, path, back).code(), 0);
            ASSERT_EQ(back.meshes.size(), 1u);
            const tsnx::Mesh& read = *back.meshes[0];
            ASSERT_EQ(read.triangleCount(), triangles);
            ASSERT_NE(read.getUVSet(0), nullptr);
            ASSERT_NE(read.getUVIndices(0), nullptr);
            ASSERT_EQ(read.getUVIndices(0)->size(), read.indices.size());

            const std::vector<Chart> readCharts = chartsOfMesh(read);
            ASSERT_EQ(readCharts.size(), packed.size());
            const AtlasFigures reread = measureAtlas(readCharts, *read.positions);
            printFigures(run.c_str(), "packed", written);
            printFigures(run.c_str(), "GLB", reread);
            EXPECT_EQ(reread.flipped, 0u);
            // The file holds single-precision positions and UVs: the means
            // move by about 1e-7, the maxima (single small triangles) by
            // about 1e-5.
            EXPECT_NEAR(reread.coverage, written.coverage, 1e-6 * written.coverage);
            EXPECT_NEAR(reread.meanAngle, written.meanAngle, 1e-5);
            EXPECT_NEAR(reread.maxAngle, written.maxAngle, 1e-4);
            EXPECT_NEAR(reread.meanLogArea, written.meanLogArea, 1e-5);
            EXPECT_NEAR(reread.maxLogArea, written.maxLogArea, 1e-4);
            EXPECT_NEAR(reread.isometric, written.isometric, 1e-6);

            // The file's layout: inside the packer's bounds (to float
            // rounding) and, by an oracle apart from the atlas code, no UV
            // triangle of one chart overlapping one of another. (Neither
            // method promises a chart free of overlaps with itself; those
            // pairs are only counted.)
            std::vector<tsntest::UVTriangle> triangleUVs;
            std::vector<std::size_t> chartOfTriangle;
            std::size_t outside = 0;
            for (std::size_t c = 0; c < readCharts.size(); ++c) {
                const Chart& chart = readCharts[c];
                for (double v : chart.uvs) outside += !(v >= packer.low - 1e-6 && v <= packer.high + 1e-6);
                for (std::size_t t = 0; t < chart.uvIndices.size() / 3; ++t) {
                    tsntest::UVTriangle tri;
                    for (int j = 0; j < 3; ++j) {
                        const std::size_t i = chart.uvIndices[3 * t + j];
                        tri[j] = {chart.uvs[2 * i], chart.uvs[2 * i + 1]};
                    }
                    triangleUVs.push_back(tri);
                    chartOfTriangle.push_back(c);
                }
            }
            EXPECT_EQ(outside, 0u);
            std::size_t between = 0, within = 0;
            for (const auto& [a, b] : tsntest::overlappingUVPairs(triangleUVs, triangleUVs.size() * 16)) {
                ++(chartOfTriangle[a] == chartOfTriangle[b] ? within : between);
            }
            EXPECT_EQ(between, 0u);
            std::printf("bunny %-21s %zu charts, %zu triangles; overlapping UV triangle pairs between charts %zu, "
                        "within a chart %zu\n",
                        run.c_str(), readCharts.size(), triangles, between, within);
        }
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

} // namespace
