// The bake command through the tsnx program on generated scans and a cup,
// run as a user runs it. Baked base colours and normal maps are checked
// against the source's appearance at the closest source points (an
// oracle independent of the bake code). The optimised tree runs the
// 1,000,000- and 100,000-triangle scans with a 2048 x 2048 texture and the
// default bake resolution of 2048; the sanitizer trees run a scan of 10,000
// triangles with a 256 x 256 texture and bakes of 256 x 256 (the cup's of
// 128 x 128).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "BakeModels.h"
#include "BakeOracle.h"
#include "ChildProcess.h"
#include "GlbFiles.h"
#include "GltfValidator.h"
#include "settings/Settings.h"
#include "testsupport/ScratchDirectory.h"
#include "testsupport/TextContains.h"
#include "OptimisedBuild.h"

// Named apart: the test files of this program share translation units.
namespace bake_commands {
namespace {

namespace fs = std::filesystem;
using tsnx::test::contains;
using tsnx::testing::runTsnx;

constexpr bool kOptimised = tsnx::testing::kOptimisedBuild;

// Rows of the scans (triangles: 4 rows^2), their texture side and the bake side.
constexpr int kScanRows = kOptimised ? 500 : 50, kMediumScanRows = kOptimised ? 158 : 50, kLowScanRows = 50;
constexpr int kTextureSide = kOptimised ? 2048 : 256, kBakeSide = kOptimised ? 2048 : 256;
// The cup's occlusion is sampled per texel, which the sanitizers slow most.
constexpr int kCupBakeSide = kOptimised ? 2048 : 128;
constexpr double kScanNoise = 1e-4;
// Random covered texels the oracle checks.
constexpr std::size_t kCheckedTexels = 20000;

// The bake resolutions of the sanitizer trees, put before a run's own arguments.
std::vector<std::string> withBakeSide(std::vector<std::string> args, int bakeSide = kBakeSide) {
    if (kOptimised) return args;
    const std::string side = std::to_string(bakeSide);
    std::vector<std::string> settings;
    for (const char* key : {"baseColorMapResolution", "normalMapResolution", "genericMapResolution",
                            "metallicMapResolution", "roughnessMapResolution", "occlusionMapResolution",
                            "emissiveMapResolution"}) {
        settings.insert(settings.end(), {"-s", std::string("baking:") + key, side});
    }
    args.insert(args.begin(), settings.begin(), settings.end());
    return args;
}

// Writes a generated asset as GLB with PNG textures.
void writeFixture(const tsnx::Asset& asset, const std::string& path) {
    tsnx::setStringSettingByName("export:baseColorMapFormat", "png");
    tsnx::testing::writeGlb(asset, path);
}

std::string writeScan(const tsnx::test::ScratchDirectory& folder, const std::string& name, int rows, int side) {
    const std::string path = folder.file(name);
    writeFixture(tsnx::test::scanField(rows, kScanNoise, side), path);
    return path;
}

std::string runText(const tsnx::testing::RunResult& run) { return run.out + run.err; }

// The baked scan: one mesh, one material with a base colour and a normal
// map of the bake side, checked against the source scan at random covered
// texels.
void expectBakedScan(const std::string& sourcePath, const std::string& bakedPath) {
    tsnx::testing::expectValid(bakedPath);
    tsnx::Asset source = tsnx::testing::readGlb(sourcePath);
    tsnx::Asset baked = tsnx::testing::readGlb(bakedPath);
    ASSERT_EQ(baked.meshes.size(), 1u);
    ASSERT_EQ(baked.materials.size(), 1u);
    const tsnx::Material& material = baked.getMaterial(baked.meshes[0]->materialIndex);
    const auto colour = material.getTexture(tsnx::BaseColor);
    const auto normal = material.getTexture(tsnx::TSNormal);
    ASSERT_TRUE(colour && normal) << "baked textures missing";
    const tsn::TextureView& colourView = colour->image->image();
    const tsn::TextureView& normalView = normal->image->image();
    EXPECT_EQ(colourView.width, std::uint64_t(kBakeSide));
    EXPECT_EQ(colourView.height, std::uint64_t(kBakeSide));
    EXPECT_EQ(normalView.width, std::uint64_t(kBakeSide));
    EXPECT_EQ(normalView.height, std::uint64_t(kBakeSide));
    ASSERT_EQ(normalView.format, tsn::RGB8);

    const tsnx::testing::JoinedMeshes target = tsnx::testing::joinMeshes(baked);
    const tsnx::testing::SourceAppearance appearance(source);
    const auto texels = tsnx::testing::coveredTexels(target, colourView.width, colourView.height, kCheckedTexels);
    ASSERT_EQ(texels.size(), kCheckedTexels) << "covered texels";
    const double psnr = tsnx::testing::baseColourPsnr(colourView, texels, appearance);
    EXPECT_GE(psnr, 30.0);
    const auto normalTexels = tsnx::testing::coveredTexels(target, normalView.width, normalView.height, kCheckedTexels);
    const auto angles = tsnx::testing::normalAngles(normalView, normalTexels, target, appearance);
    EXPECT_LE(angles.mean, 3.0);
    EXPECT_LE(angles.p95, 10.0);
    std::cout << "[ baked scan ] " << fs::path(bakedPath).filename().string() << ": base colour PSNR " << psnr
              << " dB over " << texels.size() << " texels; normal angle mean " << angles.mean << " deg, p95 "
              << angles.p95 << " deg" << std::endl;
}

TEST(BakeScanCommandLine, DuplicateIsReducedUnwrappedAndBakedFromTheOriginal) {
    const tsnx::test::ScratchDirectory folder("bake_scan_copy");
    const std::string scan = writeScan(folder, "scan.glb", kScanRows, kTextureSide);
    ASSERT_FALSE(HasFailure());
    // After the export the baked copy is popped and the asset below it
    // written: the stack held two assets, the source untouched.
    const auto run = runTsnx(folder.path(), withBakeSide({"-i", scan, "--duplicate", "-d", "f:5%", "-u", "-b", "-e",
                                                          "out/low.glb", "--pop", "-e", "out/below.glb"}));
    ASSERT_EQ(run.exitCode, 0) << runText(run);
    for (const char* line : {"Duplicating the asset on the top of the stack.", "Executing unwrapping command.",
                             "Baking textures for current mesh, using data from previously loaded mesh. ",
                             "Baking 1 mesh."})
        EXPECT_TRUE(contains(runText(run), line)) << line << "\n" << runText(run);
    const tsnx::Asset low = tsnx::testing::readGlb(folder.file("out/low.glb"));
    const double triangles = double(tsnx::testing::triangleCount(low));
    EXPECT_NEAR(triangles, 0.05 * 4 * kScanRows * kScanRows, 0.01 * 4 * kScanRows * kScanRows);
    expectBakedScan(scan, folder.file("out/low.glb"));
    // The source's triangles, accessors and texture, read from the files' JSON.
    const auto summary = [](const nlohmann::json& json) {
        std::vector<std::size_t> counts;
        for (const auto& mesh : json["meshes"])
            for (const auto& primitive : mesh["primitives"])
                counts.push_back(json["accessors"][primitive["indices"].get<std::size_t>()]["count"].get<std::size_t>());
        counts.push_back(json.value("images", nlohmann::json::array()).size());
        counts.push_back(json.value("materials", nlohmann::json::array()).size());
        return counts;
    };
    const nlohmann::json below = tsnx::testing::glbJson(folder.file("out/below.glb"));
    EXPECT_EQ(summary(below), summary(tsnx::testing::glbJson(scan)));
    EXPECT_EQ(summary(below)[0], std::size_t(3 * 4 * kScanRows * kScanRows));
}

TEST(BakeScanCommandLine, BakedOntoTheLayoutOfALowResolutionImport) {
    const tsnx::test::ScratchDirectory folder("bake_scan_low");
    const std::string scan = writeScan(folder, "scan.glb", kScanRows, kTextureSide);
    const std::string low = writeScan(folder, "scan_low.glb", kLowScanRows, 0);
    ASSERT_FALSE(HasFailure());
    const auto run = runTsnx(folder.path(), withBakeSide({"-i", scan, "-i", low, "-b", "-e", "out/low2.glb"}));
    ASSERT_EQ(run.exitCode, 0) << runText(run);
    EXPECT_TRUE(contains(runText(run), "Baking 1 mesh.")) << runText(run);
    // The low mesh's own planar UVs are the layout baked into.
    const tsnx::Asset baked = tsnx::testing::readGlb(folder.file("out/low2.glb"));
    ASSERT_EQ(baked.meshes.size(), 1u);
    const tsnx::Mesh& mesh = *baked.meshes[0];
    ASSERT_EQ(mesh.uvSets.size(), 1u);
    ASSERT_EQ(mesh.uvIndexSets[0].size(), mesh.indices.size());
    double largest = 0.0;
    for (std::size_t c = 0; c < mesh.indices.size(); ++c) {
        const double* p = &(*mesh.positions)[3 * mesh.indices[c]];
        const double* uv = &mesh.uvSets[0][2 * mesh.uvIndexSets[0][c]];
        largest = std::max({largest, std::fabs(uv[0] - p[0] / 2), std::fabs(uv[1] - p[1])});
    }
    EXPECT_LT(largest, 1e-6);
    expectBakedScan(scan, folder.file("out/low2.glb"));
}

// The console bar's values in a run's output ("\r", three characters, "% [").
std::vector<int> barValues(const std::string& text) {
    std::vector<int> values;
    static const std::regex piece("\r([ 0-9]{3})% \\[");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), piece); it != std::sregex_iterator(); ++it)
        values.push_back(std::stoi((*it)[1].str()));
    return values;
}

TEST(BakeScanCommandLine, ProgressStreamNamesEachCommandAndTheBarsRiseToTheEnd) {
    const tsnx::test::ScratchDirectory folder("bake_scan_progress");
    const std::string scan = writeScan(folder, "scan.glb", kMediumScanRows, kTextureSide);
    ASSERT_FALSE(HasFailure());
    // Into a pipe the console bar is drawn only when asked for.
    setenv("TSNX_PROGRESS_BAR", "1", 1);
    const auto run = runTsnx(folder.path(), withBakeSide({"-s", "general:progressStream", "stdout", "-i", scan,
                                                          "--duplicate", "-u", "-b", "-e", "out/p.glb"}));
    unsetenv("TSNX_PROGRESS_BAR");
    ASSERT_EQ(run.exitCode, 0) << runText(run);
    const std::string& out = run.out;
    std::size_t at = 0;
    for (const char* command : {"duplicate", "unwrap", "bake"}) {
        const std::size_t start = out.find(std::string("execute \"") + command + "\"\n", at);
        ASSERT_NE(start, std::string::npos) << command << "\n" << out;
        const std::size_t clocked = out.find("\nclocked \"", start);
        ASSERT_NE(clocked, std::string::npos) << command;
        const std::size_t next = out.find("\nexecute \"", start);
        EXPECT_LT(clocked, next) << command << " is clocked before the next command";
        EXPECT_TRUE(std::regex_search(out.substr(clocked, 40), std::regex("^\nclocked \"[0-9.e+-]+\"\n")))
            << out.substr(clocked, 40);
        // Each bar of the command rises and ends at 100 (a new bar starts
        // only after one has ended).
        if (std::string(command) != "duplicate") {
            const std::vector<int> values = barValues(out.substr(start, clocked - start));
            ASSERT_FALSE(values.empty()) << command;
            for (std::size_t i = 1; i < values.size(); ++i) {
                if (values[i] < values[i - 1]) {
                    EXPECT_EQ(values[i - 1], 100) << command << " bar fell at " << i;
                }
            }
            EXPECT_EQ(values.back(), 100) << command;
        }
        at = clocked;
    }
}

// The cup's baked occlusion: texels of the inner floor are darker on
// average than texels of the rim.
void expectDarkerFloor(const std::string& bakedPath) {
    tsnx::Asset baked = tsnx::testing::readGlb(bakedPath);
    ASSERT_EQ(baked.meshes.size(), 1u);
    const auto occlusion = baked.getMaterial(baked.meshes[0]->materialIndex).getTexture(tsnx::Occlusion);
    ASSERT_TRUE(occlusion) << "no occlusion texture";
    const tsn::TextureView& view = occlusion->image->image();
    EXPECT_EQ(view.width, std::uint64_t(kCupBakeSide));
    EXPECT_EQ(view.height, std::uint64_t(kCupBakeSide));
    EXPECT_EQ(view.format, tsn::R8);
    const tsnx::testing::JoinedMeshes target = tsnx::testing::joinMeshes(baked);
    double floor = 0.0, rim = 0.0;
    std::size_t floorTexels = 0, rimTexels = 0;
    for (const auto& texel : tsnx::testing::coveredTexels(target, view.width, view.height, 0)) {
        double value[4];
        tsntest::readTexel(view, texel.x, texel.y, value);
        const double radius = std::hypot(texel.point[0], texel.point[2]);
        if (std::fabs(texel.point[1] - tsnx::test::kCupFloorHeight) < 1e-6 && radius < tsnx::test::kCupInnerRadius - 1e-3) {
            floor += value[0];
            ++floorTexels;
        } else if (std::fabs(texel.point[1] - tsnx::test::kCupRimHeight) < 1e-6) {
            rim += value[0];
            ++rimTexels;
        }
    }
    ASSERT_GT(floorTexels, 0u);
    ASSERT_GT(rimTexels, 0u);
    floor /= double(floorTexels);
    rim /= double(rimTexels);
    EXPECT_LT(floor, rim);
    std::cout << "[ cup occlusion ] mean inner floor " << floor << ", rim " << rim << " (of 255)" << std::endl;
}

// Runs tsnx on the cup with occlusion baking on and checks the written cup.
void bakeCup(const std::vector<std::string>& commands, bool ownOcclusionPass) {
    const tsnx::test::ScratchDirectory folder("bake_cup");
    writeFixture(tsnx::test::cup(32, 4), folder.file("cup.glb"));
    ASSERT_FALSE(::testing::Test::HasFailure());
    std::vector<std::string> args = {"-s", "ao:enabled", "true", "-i", "cup.glb"};
    args.insert(args.end(), commands.begin(), commands.end());
    args.insert(args.end(), {"-e", "out/cup_ao.glb"});
    const auto run = runTsnx(folder.path(), withBakeSide(args, kCupBakeSide));
    ASSERT_EQ(run.exitCode, 0) << runText(run);
    EXPECT_EQ(contains(runText(run), "Baking ambient occlusion\n"), ownOcclusionPass) << runText(run);
    tsnx::testing::expectValid(folder.file("out/cup_ao.glb"));
    expectDarkerFloor(folder.file("out/cup_ao.glb"));
}

// A source that was never flattened is baked mesh by mesh, with the
// occlusion inside the transfer pass.
TEST(BakeCupCommandLine, OcclusionIsBakedInTheTransferPass) { bakeCup({"--duplicate", "-u", "-b"}, false); }

// A flattened source gets the separate occlusion pass.
TEST(BakeCupCommandLine, FlattenedSourceGetsItsOwnOcclusionPass) {
    bakeCup({"--flatten", "--duplicate", "-u", "-b"}, true);
}

} // namespace
} // namespace bake_commands
