// The UV atlas chain on the landed model fixtures, read by the format
// readers: segmentation, chart cutting, each flattening method with overlap
// splitting, orientation, rotation and the fast packer. Every chart that
// flattens has no flipped and no overlapping UV triangles, every UV is
// finite, and after packing no two charts overlap and every UV lies in the
// unit square. Triangles without 3-D area (the bust's scan has a collapsed
// ring: sixteen triangles with coincident corners) have no orientation to
// keep; they are left out of the flip and overlap checks and counted.
#include <gtest/gtest.h>

#include "../../../atlas/fuzz/AtlasChain.h"
#include "asset/Asset.h"
#include "atlas/FastPacking.h"
#include "atlas/UVTriangleOverlap.h"
#include "registry/FileFormatRegistry.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

double signedArea(const tsn::Chart& chart, std::size_t t) {
    const double* p[3];
    for (std::size_t k = 0; k < 3; ++k) p[k] = chart.uvs.data() + 2 * chart.uvIndices[3 * t + k];
    return (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]);
}

// Twice the 3-D area of chart triangle t.
double spaceArea(const tsn::Chart& chart, const tsn::DoubleVector& positions, std::size_t t) {
    const double* p[3];
    for (std::size_t k = 0; k < 3; ++k) p[k] = positions.data() + 3 * chart.vertexIndices[3 * t + k];
    const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

TEST(AtlasFixtureScenario, LandedFixturesFlattenAndPackWithoutFlipsOrOverlaps) {
    const std::string fixtures[] = {
        TSN_FORMATS_DIR "/ply/tests/data/bust_scan.ply",
        TSN_FORMATS_DIR "/obj/tests/data/armchair.obj",
        TSN_FORMATS_DIR "/gltf/tests/data/helmet.glb",
    };
    tsnx::registerFileFormats();
    for (const std::string& path : fixtures) {
        tsnx::Asset asset;
        tsnx::IFileFormat* format = tsnx::findFileFormatByExtension(path);
        ASSERT_NE(format, nullptr) << path;
        ASSERT_EQ(tsnx::importAsset(*format, path, asset).code(), 0) << path;
        ASSERT_FALSE(asset.meshes.empty()) << path;
        for (std::size_t m = 0; m < asset.meshes.size(); ++m) {
            const tsnx::Mesh& mesh = *asset.meshes[m];
            const tsn::DoubleVector& positions = *mesh.positions;
            const tsn::UIntVector* polygonIds =
                mesh.polygonIds.size() == mesh.triangleCount() && !mesh.polygonIds.empty() ? &mesh.polygonIds : nullptr;
            for (tsn::UnwrapMethod method : {tsn::UnwrapMethod::FixedBoundary, tsn::UnwrapMethod::FastConformal,
                                             tsn::UnwrapMethod::ForwardBijective}) {
                SCOPED_TRACE(path + " mesh " + std::to_string(m) + " method " +
                             std::to_string(static_cast<int>(method)));
                std::size_t nonManifold = 0;
                auto cut = atlaschain::segmentAndCut(mesh.indices, positions, polygonIds, nonManifold);
                std::size_t triangles = 0;
                for (const auto& chart : cut) triangles += chart->uvIndices.size() / 3;
                EXPECT_EQ(triangles, mesh.triangleCount()) << "every triangle in exactly one chart";
                auto charts = atlaschain::flatten(std::move(cut), positions, method);

                double largest = 0.0;
                for (const auto& r : charts) {
                    for (std::size_t t = 0; t < r.chart->uvIndices.size() / 3; ++t) {
                        largest = std::max(largest, spaceArea(*r.chart, positions, t));
                    }
                }
                // The UV triangles of each chart that have 3-D area, with UV
                // vertices closer than 1e-9 merged: the collapsed triangles
                // leave split vertices on one spot, whose two sides of a
                // shared edge would otherwise not count as neighbours.
                auto solid = [&](const tsn::Chart& chart) {
                    std::vector<std::uint32_t> merged(chart.uvs.size() / 2);
                    for (std::uint32_t i = 0; i < merged.size(); ++i) {
                        merged[i] = i;
                        for (std::uint32_t j = 0; j < i; ++j) {
                            if (std::abs(chart.uvs[2 * i] - chart.uvs[2 * j]) <= 1e-9 &&
                                std::abs(chart.uvs[2 * i + 1] - chart.uvs[2 * j + 1]) <= 1e-9) {
                                merged[i] = merged[j];
                                break;
                            }
                        }
                    }
                    tsn::UIntVector kept;
                    for (std::size_t t = 0; t < chart.uvIndices.size() / 3; ++t) {
                        if (spaceArea(chart, positions, t) <= 1e-12 * largest) continue;
                        for (std::size_t k = 0; k < 3; ++k) kept.push_back(merged[chart.uvIndices[3 * t + k]]);
                    }
                    return kept;
                };
                std::vector<tsn::Chart*> packed;
                tsn::DoubleVector areas;
                for (auto& r : charts) {
                    ASSERT_TRUE(r.code == 0 || r.code == 1 || r.code == 4) << r.code;
                    ASSERT_TRUE(tsn::allFinite(r.chart->uvs));
                    if (r.code != 0) continue;
                    for (std::size_t t = 0; t < r.chart->uvIndices.size() / 3; ++t) {
                        if (spaceArea(*r.chart, positions, t) <= 1e-12 * largest) continue;
                        EXPECT_GT(signedArea(*r.chart, t), 0.0) << "flipped or degenerate UV triangle " << t;
                    }
                    EXPECT_FALSE(tsn::hasOverlappingUVTriangles(solid(*r.chart), r.chart->uvs));
                    packed.push_back(r.chart.get());
                    areas.push_back(tsn::Chart::area(*r.chart, positions));
                }
                EXPECT_FALSE(packed.empty());
                tsn::packChartsFast(packed, areas, 2, 1024, nullptr, nullptr, 1.0);
                EXPECT_FALSE(packed.empty()) << "the packer kept charts";
                tsn::UIntVector allIndices;
                tsn::DoubleVector allUVs;
                for (const tsn::Chart* chart : packed) {
                    const std::uint32_t base = static_cast<std::uint32_t>(allUVs.size() / 2);
                    for (std::uint32_t i : solid(*chart)) allIndices.push_back(base + i);
                    allUVs.append(chart->uvs);
                }
                ASSERT_TRUE(tsn::allFinite(allUVs));
                for (double x : allUVs) {
                    EXPECT_GE(x, 0.0);
                    EXPECT_LE(x, 1.0);
                }
                EXPECT_FALSE(tsn::hasOverlappingUVTriangles(allIndices, allUVs));
            }
        }
    }
}

} // namespace
