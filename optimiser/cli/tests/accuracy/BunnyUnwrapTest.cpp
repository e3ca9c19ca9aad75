// The unwrap command through the tsnx program on the scanned bunny (npm
// "bunny"), for every unwrapping method with both packers: the atlas stays
// in the unit square without overlaps (a brute-force oracle over every pair
// of UV triangles), and the angle distortion of the written information
// report agrees with a JavaScript computation of the same measure on the
// written file (info_oracle.js on glTF-Transform). Each case prints its
// figures. The sanitizer trees skip these runs: the unit tests unwrap a
// sphere with every method and the bunny with two under the sanitizers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "BunnyObj.h"
#include "ChildProcess.h"
#include "FormatFixtures.h"
#include "GlbFiles.h"
#include "GltfValidator.h"
#include "InfoOracle.h"
#include "testsupport/ScratchDirectory.h"
#include "testsupport/UVOverlap.h"
#include "OptimisedBuild.h"

// Named apart: the test files of this program share translation units.
namespace bunny_unwrap {
namespace {

using tsnx::testing::readText;
using tsnx::testing::runTsnx;

constexpr bool kOptimised = tsnx::testing::kOptimisedBuild;

using Case = std::tuple<const char*, const char*>; // unwrapping method, packing method

class BunnyUnwrap : public ::testing::TestWithParam<Case> {};

TEST_P(BunnyUnwrap, AtlasIsOverlapFreeAndItsAngleDistortionMatchesTheOracle) {
    if (!kOptimised) GTEST_SKIP() << "optimised tree only";
    const auto [method, packer] = GetParam();
    tsn::DoubleVector positions;
    tsn::UIntVector indices;
    const std::string obj = tsnx::testing::bunnyObj(positions, indices);
    if (obj.empty()) GTEST_SKIP() << "npm bunny is not installed";
    const tsnx::test::ScratchDirectory folder("bunny_unwrap");
    folder.write("bunny.obj", obj);

    const auto run = runTsnx(folder.path(), {"-s", "unwrapping:method", method, "-s", "packing:method", packer, "-i",
                                             "bunny.obj", "-u", "--write_info", "info.json", "-e", "out/b.glb"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string glb = folder.file("out/b.glb");
    tsnx::testing::expectValid(glb);

    const tsnx::Asset asset = tsnx::testing::readGlb(glb);
    ASSERT_EQ(asset.meshes.size(), 1u);
    const tsnx::Mesh& mesh = *asset.meshes[0];
    ASSERT_EQ(mesh.triangleCount(), indices.size() / 3);
    ASSERT_EQ(mesh.uvSets.size(), 1u);
    const tsn::DoubleVector& uvs = mesh.uvSets[0];
    const tsn::UIntVector& uvIndices = mesh.uvIndexSets[0];
    ASSERT_EQ(uvIndices.size(), mesh.indices.size());
    const auto [lowest, highest] = std::minmax_element(uvs.begin(), uvs.end());
    EXPECT_GE(*lowest, 0.0);
    EXPECT_LE(*highest, 1.0);
    std::vector<tsntest::UVTriangle> layout;
    for (std::size_t t = 0; t + 2 < uvIndices.size(); t += 3) {
        tsntest::UVTriangle triangle;
        for (std::size_t c = 0; c < 3; ++c) triangle[c] = {uvs[2 * uvIndices[t + c]], uvs[2 * uvIndices[t + c] + 1]};
        layout.push_back(triangle);
    }
    EXPECT_TRUE(tsntest::overlappingUVPairs(layout).empty());

    // The report writes six significant digits. It measures the UVs in
    // memory, the file holds 1 - v in single precision: at a sliver corner
    // that rounding moves the largest error by a few 1e-6 (with v mirrored
    // back before rounding the oracle gives the report's digits), so the
    // largest error is compared within 1e-5.
    const auto report = nlohmann::json::parse(readText(folder.file("info.json")), nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << readText(folder.file("info.json"));
    const nlohmann::json expected = tsnx::testing::oracleReport(glb);
    if (expected.is_null()) GTEST_SKIP() << "Node or @gltf-transform/core is not installed";
    ASSERT_FALSE(expected.contains("failed")) << expected.dump();
    double values[2][2] = {{0, 0}, {0, 0}};
    int k = 0;
    for (const char* key : {"avgAngleDistortion", "maxAngleDistortion"}) {
        ASSERT_TRUE(report.contains(key) && expected.contains(key)) << key;
        values[k][0] = report[key].get<double>();
        values[k][1] = expected[key].get<double>();
        const double tolerance = k == 0 ? std::max(1e-6, 5e-6 * std::fabs(values[k][1])) : 1e-5;
        EXPECT_NEAR(values[k][0], values[k][1], tolerance) << key;
        ++k;
    }
    std::printf("[ bunny unwrap ] %-16s %-9s mean %.6g (oracle %.6g), largest %.6g (oracle %.6g) radians\n", method,
                packer, values[0][0], values[0][1], values[1][0], values[1][1]);
}

INSTANTIATE_TEST_SUITE_P(MethodsAndPackers, BunnyUnwrap,
                         ::testing::Combine(::testing::Values("isometric", "forwardBijective", "fixedBoundary",
                                                              "fastConformal", "conformal"),
                                            ::testing::Values("fast64", "hierarchy")),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param);
                         });

} // namespace
} // namespace bunny_unwrap
