// Megabyte compaction of generated scan-like models, checked against the
// file the glTF writer then writes: the file stays within the target, the
// size the last attempt measured is the file's size within 2 %, and the
// restarts follow the attempt rules. The optimised tree runs a 100,000-
// triangle textured scan and a 2,000,000-triangle grid; the sanitizer trees
// run a small scan, so that they stay quick.
#include <gtest/gtest.h>

#include "asset/Asset.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "texture/Texture.h"
#include "texture/TextureImage.h"
#include "gltf/GltfExport.h"
#include "operations/MegabyteBudget.h"
#include "operations/MegabyteCompaction.h"
#include "ScanModels.h"
#include "settings/Settings.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/ScratchDirectory.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

#ifdef NDEBUG
constexpr bool kOptimised = true;
#else
constexpr bool kOptimised = false;
#endif

// Checks the restart lines against the attempt rules: a "too small" restart
// follows only attempt 0 or 1, and at most 14 attempts run before the call
// ends or drops UV preservation (which starts again at attempt 0). Returns
// the number of attempts.
int checkRestarts(const std::string& log) {
    std::istringstream in(log);
    std::string line;
    int attempt = 0, attempts = 1;
    while (std::getline(in, line)) {
        if (line.find("Model cannot fit given target size with UV and tiled texture preservation") !=
            std::string::npos) {
            attempt = 0;
        } else if (line.find("Restarting compression because result was too small.") != std::string::npos) {
            EXPECT_LE(attempt, 1) << "a too-small restart after attempt " << attempt << "\n" << log;
            ++attempt, ++attempts;
        } else if (line.find("Restarting compression because result was too big.") != std::string::npos) {
            ++attempt, ++attempts;
        }
        EXPECT_LE(attempt, 13) << log;
    }
    return attempts;
}

struct SettingsForTheRun {
    SettingsForTheRun(bool generateNormal) : saved(tsnx::getBoolSetting(tsnx::BoolSettingId::BakingGenerateNormal)->value) {
        tsnx::setBoolSetting(tsnx::BoolSettingId::BakingGenerateNormal, generateNormal);
    }
    ~SettingsForTheRun() { tsnx::setBoolSetting(tsnx::BoolSettingId::BakingGenerateNormal, saved); }
    bool saved;
};

// What the megabyte compaction measures of an asset, in bytes.
double measuredBytes(const tsnx::Asset& asset) {
    tsnx::MegabyteCompactState state(1.0);
    state.attempt = 2;
    tsnx::measureMegabyteAttempt(state, asset);
    return state.measuredBytes();
}

void compactAndCheck(tsnx::Asset& input, double megabytes, const std::string& name, tsnx::Asset* result = nullptr) {
    ASSERT_GT(measuredBytes(input), megabytes * 1048576.0) << name << ": the input fits already";
    tsnx::Asset local;
    tsnx::Asset& output = result ? *result : local;
    tsnx::test::CapturedLog log;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(tsnx::compactToMegabytes(input, output, nullptr, nullptr, megabytes).ok()) << log.text();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string text = log.text();
    EXPECT_FALSE(text.find("Could not reach the target size") != std::string::npos) << name << "\n" << text;
    const int attempts = checkRestarts(text);

    // What the last attempt measured: the texture estimate, the writer's
    // size-only result and the fixed allowance.
    const double measured = measuredBytes(output);
    const double overhead = tsnx::MegabyteCompactState(1.0).overheadBytes;

    tsnx::test::ScratchDirectory scratch("megabyte_scan");
    const std::string file = scratch.file(name + ".glb");
    ASSERT_TRUE(tsnx::exportGLTF(output, file, "", true, false, tsnx::GeoCompressionOptions()));
    const double written = double(std::filesystem::file_size(file));
    const double target = megabytes * 1048576.0;
    EXPECT_LE(written, target) << name;
    // The measurement never undercounts the file, and it is the file's size
    // within 2 % (on files of a few hundred kilobytes the fixed allowance of
    // 5,120 bytes for the header and the JSON chunk is the larger bound).
    EXPECT_LE(written, measured) << name;
    EXPECT_LE(measured - written, std::max(0.02 * measured, overhead))
        << name << ": measured " << measured << ", written " << written;
    std::cout << "[ " << name << " ] target " << target << " B, written " << written << " B (fill "
              << written / target << "), measured " << measured << " B, " << attempts << " attempts, " << seconds
              << " s" << std::endl;
}

TEST(MegabyteScan, TexturedScanMeetsEveryTarget) {
    SettingsForTheRun settings(true);
    // Optimised: 100,000 triangles with a 1024 x 1024 texture (about 3.3 MB
    // as GLB); sanitizers: 1,200 triangles with 256 x 256.
    const int columns = kOptimised ? 250 : 30, rows = kOptimised ? 200 : 20, side = kOptimised ? 1024 : 256;
    const double size = measuredBytes(tsnx::test::noisySphere(columns, rows, side)) / 1048576.0;
    const std::vector<double> targets =
        kOptimised ? std::vector<double>{2.0, 1.0, 0.25} : std::vector<double>{0.5 * size};
    for (double megabytes : targets) {
        tsnx::Asset input = tsnx::test::noisySphere(columns, rows, side);
        std::ostringstream name;
        name << "scan" << 2 * columns * rows << "_" << megabytes << "mb";
        compactAndCheck(input, megabytes, name.str());
    }
}

TEST(MegabyteScan, GeometryOnlyGridMeetsItsTarget) {
    // Without textures and without a generated normal map no atlas is baked.
    SettingsForTheRun settings(false);
    const int n = kOptimised ? 1000 : 60; // 2,000,000 or 7,200 triangles
    tsnx::Asset input = tsnx::test::reliefGrid(n);
    const double megabytes = kOptimised ? 2.0 : 0.5 * measuredBytes(input) / 1048576.0;
    compactAndCheck(input, megabytes, "grid" + std::to_string(2 * n * n));
}

// With a generated normal map (the default), the second classification
// pass gives the untextured grid an atlas: the compaction unwraps it and
// bakes the normals of the input into the budget. The 2,000,000-triangle
// grid at 2 MB takes about five minutes here (two attempts), too long for
// the accuracy stage: the optimised tree runs 180,000 triangles to half
// their size. The sanitizer trees skip it (25 s there even on 7,200).
TEST(MegabyteScan, GridGetsAGeneratedNormalMapInsideItsTarget) {
    if (!kOptimised) GTEST_SKIP() << "optimised tree only";
    SettingsForTheRun settings(true);
    const int n = 300;
    tsnx::Asset input = tsnx::test::reliefGrid(n);
    const double megabytes = 0.5 * measuredBytes(input) / 1048576.0;
    tsnx::Asset output;
    compactAndCheck(input, megabytes, "grid" + std::to_string(2 * n * n) + "_normals", &output);
    ASSERT_EQ(output.meshes.size(), 1u);
    const tsnx::Mesh& mesh = *output.meshes[0];
    EXPECT_EQ(mesh.uvSets.size(), 1u);
    const tsnx::Material& material = output.getMaterial(mesh.materialIndex);
    const auto normals = material.getTexture(tsnx::TSNormal);
    ASSERT_TRUE(normals && normals->image) << "no generated normal map";
    EXPECT_GE(normals->image->width(), 64u);
    EXPECT_FALSE(material.getTexture(tsnx::BaseColor)) << "nothing else is baked";
}

} // namespace
