// The unwrap command through the tsnx program on the helmet, the armchair
// and two boxes of which one is scaled by 2: one atlas for all meshes, free
// of overlaps by a brute-force oracle over every pair of UV triangles, and
// chart areas that follow the meshes' world sizes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "BakeModels.h"
#include "ChildProcess.h"
#include "FormatFixtures.h"
#include "GlbFiles.h"
#include "GltfValidator.h"
#include "testsupport/TextContains.h"
#include "testsupport/UVOverlap.h"

// Named apart: the test files of this program share translation units.
namespace unwrap_fixtures {
namespace {

using tsnx::test::contains;
using tsnx::testing::kFormats;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;
using tsntest::UVTriangle;

// Proves the oracle on pairs with known answers before the tests below rely on it. Contact along
// an edge or at a corner counts as free, and so does a triangle without area, even when it lies
// inside the other; the identical pair lists its corners in rotated order.
TEST(UVOverlapOracle, PairsOfTriangles) {
    const struct {
        const char* name;
        UVTriangle a, b;
        bool overlap;
    } rows[] = {
        {"disjoint", {{{0, 0}, {1, 0}, {0, 1}}}, {{{2, 0}, {3, 0}, {2, 1}}}, false},
        {"shared edge", {{{0, 0}, {1, 0}, {0, 1}}}, {{{1, 0}, {1, 1}, {0, 1}}}, false},
        {"shared corner", {{{0, 0}, {1, 0}, {0, 1}}}, {{{1, 0}, {2, 0}, {1, 1}}}, false},
        {"edges crossing", {{{0, 0}, {1, 0}, {0, 1}}}, {{{0.2, 0.2}, {1, 1}, {0.2, 1.2}}}, true},
        {"one inside the other", {{{0, 0}, {4, 0}, {0, 4}}}, {{{0.5, 0.5}, {1, 0.5}, {0.5, 1}}}, true},
        {"identical", {{{0, 0}, {1, 0}, {0, 1}}}, {{{0, 1}, {0, 0}, {1, 0}}}, true},
        {"same edge, same side", {{{0, 0}, {1, 0}, {0, 1}}}, {{{0, 0}, {1, 0}, {0.5, 0.2}}}, true},
        {"zero area", {{{0, 0}, {1, 0}, {0, 1}}}, {{{0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}}}, false},
    };
    for (const auto& row : rows) {
        // Both argument orders are tried, because containment is one-sided: in the "one inside the
        // other" row only b has corners inside a.
        EXPECT_EQ(tsntest::uvTrianglesOverlap(row.a, row.b), row.overlap) << row.name;
        EXPECT_EQ(tsntest::uvTrianglesOverlap(row.b, row.a), row.overlap) << row.name;
    }
    // Three triangles of which only the first and last meet: the middle one starts at u = 2, while
    // the last ends at u = 1. The expected pair (0, 2) therefore also fixes that positions in the
    // list are reported, smaller first.
    const std::vector<UVTriangle> layout = {rows[0].a, rows[0].b, rows[3].b};
    const auto pairs = tsntest::overlappingUVPairs(layout);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0], std::make_pair(std::size_t(0), std::size_t(2)));
}

// The UV triangles of every mesh of an asset (UV set 0), in one layout;
// every UV inside the unit square.
std::vector<UVTriangle> atlasOf(const tsnx::Asset& asset) {
    // Triangles of all meshes go into one list, so an overlap between charts of different meshes
    // is found just like one within a mesh.
    std::vector<UVTriangle> layout;
    for (const auto& mesh : asset.meshes) {
        EXPECT_EQ(mesh->uvSets.size(), 1u);
        // The check above has already recorded the failure; skipping keeps the next lines from
        // indexing an empty list. The checks are non-fatal because a gtest ASSERT cannot be used
        // in a function that returns a value.
        if (mesh->uvSets.empty()) continue;
        const tsn::DoubleVector& uvs = mesh->uvSets[0];
        const tsn::UIntVector& indices = mesh->uvIndexSets[0];
        // UVs have an index list of their own, which must run parallel to the position indices,
        // one entry per triangle corner.
        EXPECT_EQ(indices.size(), mesh->indices.size());
        for (double value : uvs) {
            EXPECT_GE(value, 0.0);
            EXPECT_LE(value, 1.0);
        }
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
            UVTriangle triangle;
            // UVs are stored flat, two numbers each: index 5 reads entries 10 and 11.
            for (std::size_t c = 0; c < 3; ++c) triangle[c] = {uvs[2 * indices[t + c]], uvs[2 * indices[t + c] + 1]};
            layout.push_back(triangle);
        }
    }
    return layout;
}

void expectNoOverlap(const tsnx::Asset& asset) {
    const auto pairs = tsntest::overlappingUVPairs(atlasOf(asset));
    // The message is built only when the check fails, so front() is never called on an empty list.
    // The numbers count triangles through all meshes in asset order.
    EXPECT_TRUE(pairs.empty()) << pairs.size() << " overlapping pairs, the first " << pairs.front().first << " and "
                               << pairs.front().second;
}

// The "unwrap" record of a metrics file.
nlohmann::json unwrapRecord(const std::string& path) {
    // Parsing with exceptions off turns malformed text into a discarded value. That, a missing
    // "results" and a missing record all come back as JSON null, which the caller detects with
    // is_object().
    const auto metrics = nlohmann::json::parse(readText(path), nullptr, false);
    if (metrics.is_discarded() || !metrics.contains("results")) return nullptr;
    for (const auto& record : metrics["results"])
        if (record.value("type", "") == "unwrap") return record;
    return nullptr;
}

// Checks three things about one run: the layout, what the written file keeps or loses compared
// with the input, and the metrics record.
TEST(UnwrapFixturesEndToEnd, HelmetGetsOneOverlapFreeAtlasAndKeepsItsSkinAndAnimation) {
    const std::string folder = makeScratchFolder("unwrap_helmet");
    const std::string helmet = kFormats + "/gltf/tests/data/helmet.glb";
    const auto run = runTsnx(folder, {"-i", helmet, "-u", "--write_metrics=out/m.json", "-e", "out/h_u.glb"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const char* line : {"Executing unwrapping command.\n", "Unwrapping 1 mesh.\n", "Packing ", "Done.\n"})
        EXPECT_TRUE(contains(run.out, line)) << line << "\n" << run.out;
    // The first digit must be 1 to 9, so "Packing 12 charts" matches and "Packing 0 charts" does
    // not.
    EXPECT_TRUE(std::regex_search(run.out, std::regex("Packing [1-9][0-9]* charts into atlas\\.\n"))) << run.out;
    tsnx::testing::expectValid(folder + "/out/h_u.glb");

    const tsnx::Asset asset = tsnx::testing::readGlb(folder + "/out/h_u.glb");
    ASSERT_EQ(asset.meshes.size(), 1u);
    expectNoOverlap(asset);

    // The materials were reset to one default material; skin and animation stay.
    const nlohmann::json original = tsnx::testing::glbJson(helmet), written = tsnx::testing::glbJson(folder + "/out/h_u.glb");
    ASSERT_EQ(written["materials"].size(), 1u) << written["materials"].dump();
    const nlohmann::json& material = written["materials"][0];
    EXPECT_FALSE(material.contains("normalTexture")) << material.dump();
    // The empty object stands in for a missing pbrMetallicRoughness, so a material without that
    // block counts as having no base colour texture.
    EXPECT_FALSE(material.value("pbrMetallicRoughness", nlohmann::json::object()).contains("baseColorTexture"))
        << material.dump();
    // A missing "textures" array and an empty one are both accepted.
    EXPECT_FALSE(written.contains("textures") && !written["textures"].empty()) << written["textures"].dump();
    // Fatal, because the following lines read the first skin and the first animation. Only the
    // numbers of joints and channels are compared, not their contents.
    ASSERT_EQ(written["skins"].size(), original["skins"].size());
    EXPECT_EQ(written["skins"][0]["joints"].size(), original["skins"][0]["joints"].size());
    ASSERT_EQ(written["animations"].size(), original["animations"].size());
    EXPECT_EQ(written["animations"][0]["channels"].size(), original["animations"][0]["channels"].size());
    // The skin is of use only while the vertices still carry their joint indices, which must
    // survive the vertex splits that chart seams cause.
    EXPECT_TRUE(written["meshes"][0]["primitives"][0]["attributes"].contains("JOINTS_0"));

    const nlohmann::json record = unwrapRecord(folder + "/out/m.json");
    ASSERT_TRUE(record.is_object()) << readText(folder + "/out/m.json");
    for (const char* key : {"countCharts", "countChartsFromSplitting", "countChartsFromReunwrap", "unwrappingMethod",
                            "packingEfficiency", "t_packing"})
        EXPECT_TRUE(record.contains(key)) << key << "\n" << record.dump(1);
}

// Several meshes in one file: four index lists and four UV sets, yet the overlap check treats them
// as a single layout.
TEST(UnwrapFixturesEndToEnd, ArmchairMeshesShareOneAtlasWithoutOverlaps) {
    const std::string folder = makeScratchFolder("unwrap_armchair");
    const auto run = runTsnx(folder, {"-i", kFormats + "/gltf/fuzz/corpus/armchair.glb", "-u", "-e", "out/c_u.glb"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "Unwrapping 4 meshes.\n")) << run.out;
    tsnx::testing::expectValid(folder + "/out/c_u.glb");
    const tsnx::Asset asset = tsnx::testing::readGlb(folder + "/out/c_u.glb");
    ASSERT_EQ(asset.meshes.size(), 4u);
    expectNoOverlap(asset);
}

// Two meshes of the same box, the second under a node scaled by 2.
tsnx::Asset twins() {
    tsnx::Asset asset;
    for (int m = 0; m < 2; ++m) {
        asset.meshes.push_back(tsnx::test::box({0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, false));
        // Each box gets a material of its own, so the two meshes do not share one.
        asset.meshes.back()->setMaterial(asset.addMaterial(std::make_shared<tsnx::Material>()));
    }
    tsnx::test::placeEachMesh(asset);
    Eigen::Matrix4d scaled = Eigen::Matrix4d::Identity();
    // The last diagonal entry stays 1: it belongs to the homogeneous coordinate, and a 2 there
    // would cancel the scaling.
    scaled.diagonal() << 2.0, 2.0, 2.0, 1.0;
    // A shift of 3 along x, which moves the second box without affecting its surface area.
    scaled(0, 3) = 3.0;
    // Relies on the nodes standing in mesh order, so that child 1 places mesh 1.
    asset.root.children[1].matrix = scaled;
    return asset;
}

// Lengths doubled by the node make the world surface 2 * 2 = 4 times as large, while the mesh data
// of both boxes is the same. A ratio near 1 would mean that the node transforms were ignored.
TEST(UnwrapFixturesEndToEnd, ScaledTwinGetsFourTimesTheChartArea) {
    const std::string folder = makeScratchFolder("unwrap_twins");
    tsnx::testing::writeGlb(twins(), folder + "/twins.glb");
    // Failures recorded inside the writing helper do not end the test by themselves; stopping here
    // avoids running the program on a broken input.
    ASSERT_FALSE(HasFailure());
    // Conformal charts carry no scale of their own, so the packer's weights
    // alone set their sizes.
    const auto run = runTsnx(folder, {"-s", "unwrapping:method", "conformal", "-i", "twins.glb", "-u", "-e", "out/t_u.glb"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    tsnx::testing::expectValid(folder + "/out/t_u.glb");
    tsnx::Asset asset = tsnx::testing::readGlb(folder + "/out/t_u.glb");
    ASSERT_EQ(asset.meshes.size(), 2u);
    expectNoOverlap(asset);
    const double plain = asset.meshes[0]->uvArea(0), scaled = asset.meshes[1]->uvArea(0);
    // Guards the division below.
    ASSERT_GT(plain, 0.0);
    // Accepts ratios from 3.6 to 4.4: areas of 0.1 and 0.38 give 3.8 and pass. The comparison
    // relies on the meshes keeping their order through the run, plain box first.
    EXPECT_NEAR(scaled / plain, 4.0, 0.4) << "areas " << plain << " and " << scaled;
    std::cout << "[ twins ] UV areas " << plain << " and " << scaled << ", ratio " << scaled / plain << std::endl;
}

} // namespace
} // namespace unwrap_fixtures
