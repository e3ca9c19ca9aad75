// The invisible-geometry removal on two nested closed boxes of 1,200
// triangles each (two meshes in a GLB), checked against a view-sphere
// coverage oracle of its own: with the views of each quality level, every
// triangle the removal keeps is the nearest surface in some pixel of some
// view, and every triangle it removes is in none. The optimised accuracy
// program runs these rows at 256 x 256 pixels, the sanitizer trees at 40 x 40.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "GridBox.h"
#include "DecimationModels.h"
#include "GlbFiles.h"
#include "testsupport/TextContains.h"
#include "testsupport/ViewSphereOracle.h"

// Named apart: the test files of this program share translation units.
namespace invisible_geometry_oracle {
namespace {

using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;

#ifdef NDEBUG
constexpr bool kOptimised = true;
#else
constexpr bool kOptimised = false;
#endif


std::shared_ptr<tsnx::Mesh> toMesh(const tsntest::TriangleArrays& arrays) {
    auto mesh = std::make_shared<tsnx::Mesh>();
    mesh->positions->append(arrays.positions.data(), arrays.positions.size());
    for (std::uint32_t i : arrays.indices) mesh->indices.push_back(i);
    return mesh;
}

// A triangle named by its three corners, rounded to a 1e-6 lattice and
// sorted, so it is found again after an export renumbers the vertices.
using TriangleKey = std::array<std::array<long long, 3>, 3>;
TriangleKey keyOf(const tsntest::TriangleArrays& mesh, std::size_t t) {
    TriangleKey key;
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k)
            key[c][k] = std::llround(mesh.positions[3 * std::size_t(mesh.indices[3 * t + c]) + k] * 1e6);
    std::sort(key.begin(), key.end());
    return key;
}

bool findCount(const nlohmann::json& node, const char* key, long long& value) {
    if (node.is_object() && node.contains(key) && node[key].is_number()) {
        value = node[key].get<long long>();
        return true;
    }
    if (node.is_object() || node.is_array())
        for (const auto& child : node)
            if (findCount(child, key, value)) return true;
    return false;
}

struct Level {
    const char* quality;
    std::uint32_t azimuthSteps, elevationSteps;
    bool warns;
};

void PrintTo(const Level& level, std::ostream* out) {
    *out << level.quality << " (" << level.azimuthSteps << " x " << level.elevationSteps << " views)";
}

class InvisibleGeometryOracle : public ::testing::TestWithParam<Level> {};

TEST_P(InvisibleGeometryOracle, KeptTrianglesAreSeenAndRemovedOnesAreNot) {
    const Level level = GetParam();
    const tsntest::TriangleArrays outer = tsnx::testing::gridBox(0.0, 2.0, 10), inner = tsnx::testing::gridBox(0.5, 1.0, 10);
    ASSERT_EQ(outer.indices.size(), 3600u);
    // The oracle's scene: both meshes as one list, outer first.
    tsntest::TriangleArrays both = outer;
    for (std::uint32_t i : inner.indices) both.indices.push_back(i + std::uint32_t(outer.positions.size() / 3));
    both.positions.insert(both.positions.end(), inner.positions.begin(), inner.positions.end());

    const std::string folder = makeScratchFolder(std::string("invisible_oracle_") + level.quality);
    tsnx::Asset asset;
    asset.meshes = {toMesh(outer), toMesh(inner)};
    const auto material = asset.addMaterial(tsnx::test::namedMaterial("opaque"));
    for (auto& mesh : asset.meshes) mesh->materialIndex = material;
    tsnx::test::placeMeshes(asset);
    tsnx::testing::writeGlb(asset, folder + "/nested.glb");

    // Fewer pixels in the sanitizer trees, where the finest level's 4,608
    // views at 256 x 256 would take about a minute.
    const std::uint32_t size = kOptimised ? 256 : 40;
    const std::string side = std::to_string(size);
    const auto run = runTsnx(folder, {"-s", "rendering:imageWidth", side, "-s", "rendering:imageHeight", side, "-s",
                                      "visibility:quality", level.quality, "-i", "nested.glb",
                                      "--remove_invisible_geometry", "--write_metrics=v", "-e", "out/v.obj", "-e",
                                      "out/v.glb"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    using tsnx::test::contains;
    EXPECT_EQ(contains(run.out + run.err, "Unknown setting for visibility:quality ('" + std::string(level.quality) +
                                              "'). Using default setting."),
              level.warns)
        << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "Computing triangle visibility for mesh 1/1.\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "Removed 1200 invisible triangles from all opaque meshes combined.\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "Removed 1200 triangles from all meshes combined.\n")) << run.out;
    long long removed = -1;
    EXPECT_TRUE(findCount(nlohmann::json::parse(readText(folder + "/metrics_v.json")), "removedTriangles", removed));
    EXPECT_EQ(removed, 1200);
    EXPECT_EQ(tsnx::testing::triangleCount(tsnx::testing::readGlb(folder + "/out/v.glb")), 1200u);

    const tsntest::TriangleArrays kept = tsntest::parseObjTriangles(readText(folder + "/out/v.obj"));
    std::set<TriangleKey> keptKeys;
    for (std::size_t t = 0; t < kept.indices.size() / 3; ++t) keptKeys.insert(keyOf(kept, t));
    const auto seen = tsntest::viewSpherePixelCounts(both, level.azimuthSteps, level.elevationSteps, size, size);
    std::size_t keptSeen = 0, removedSeen = 0, keptFound = 0;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        const bool isKept = keptKeys.count(keyOf(both, t)) > 0;
        keptFound += isKept;
        keptSeen += isKept && seen[t] > 0;
        removedSeen += !isKept && seen[t] > 0;
        EXPECT_EQ(isKept, t < 1200) << "triangle " << t;
    }
    EXPECT_EQ(keptFound, 1200u);
    EXPECT_EQ(keptSeen, keptFound) << "kept triangles that no view of the oracle sees";
    EXPECT_EQ(removedSeen, 0u) << "removed triangles that a view of the oracle sees";
}

INSTANTIATE_TEST_SUITE_P(QualityLevels, InvisibleGeometryOracle,
                         ::testing::Values(Level{"fast", 16, 8, false}, Level{"default", 32, 16, false},
                                           Level{"thorough", 96, 48, false}, Level{"Default", 32, 16, true}),
                         [](const auto& info) {
                             return std::string(info.param.quality) + (info.param.warns ? "Unknown" : "");
                         });

} // namespace
} // namespace invisible_geometry_oracle
