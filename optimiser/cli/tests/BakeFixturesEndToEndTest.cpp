// The bake command through the tsnx program on the armchair and on
// generated boxes: per-mesh bakes of a duplicate checked texel by texel
// against the source's appearance, a target mesh without UVs, and sources
// whose mesh lists do not match the target's. Bakes are 128 x 128 so that
// the runs stay short under the sanitizers.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "BakeModels.h"
#include "BakeOracle.h"
#include "ChildProcess.h"
#include "FormatFixtures.h"
#include "GlbFiles.h"
#include "GltfValidator.h"
#include "settings/Settings.h"
#include "testsupport/TextContains.h"

// Named apart: the test files of this program share translation units.
namespace bake_fixtures {
namespace {

using tsnx::test::contains;
using tsnx::testing::kFormats;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::runTsnx;

constexpr int kSide = 128;

// Puts a -s option for each listed map ahead of the caller's arguments, so {"-i", file, "-b"}
// turns into seven settings of 128 followed by -i, file and -b. The resolutions are thus given
// before the bake is asked for.
std::vector<std::string> withSmallMaps(std::vector<std::string> args) {
    std::vector<std::string> settings;
    for (const char* key : {"baseColorMapResolution", "normalMapResolution", "genericMapResolution",
                            "metallicMapResolution", "roughnessMapResolution", "occlusionMapResolution",
                            "emissiveMapResolution"}) {
        settings.insert(settings.end(), {"-s", std::string("baking:") + key, std::to_string(kSide)});
    }
    args.insert(args.begin(), settings.begin(), settings.end());
    return args;
}

// PNG is lossless, so the texture read back as the reference holds the same texels that were
// generated. The setting stays changed in this process after the call.
void writeFixture(const tsnx::Asset& asset, const std::string& path) {
    tsnx::setStringSettingByName("export:baseColorMapFormat", "png");
    tsnx::testing::writeGlb(asset, path);
}

std::string text(const tsnx::testing::RunResult& run) { return run.out + run.err; }

const std::string kArmchair = kFormats + "/gltf/fuzz/corpus/armchair.glb";

// Unwrapping changes the UVs but not the surface, so a point on the duplicate can be compared with
// the same point on the source. Four meshes go in, and all of them must end up on one shared
// material.
TEST(BakeFixturesEndToEnd, ArmchairDuplicateIsBakedMeshByMeshIntoOneMaterial) {
    const std::string folder = makeScratchFolder("bake_armchair");
    const auto run = runTsnx(folder, withSmallMaps({"-i", kArmchair, "--duplicate", "-u", "-b", "-e", "out/c_b.glb"}));
    ASSERT_EQ(run.exitCode, 0) << text(run);
    EXPECT_TRUE(contains(text(run), "Baking 4 meshes.")) << text(run);
    tsnx::testing::expectValid(folder + "/out/c_b.glb");

    tsnx::Asset source = tsnx::testing::readGlb(kArmchair);
    tsnx::Asset baked = tsnx::testing::readGlb(folder + "/out/c_b.glb");
    ASSERT_EQ(baked.meshes.size(), 4u);
    ASSERT_EQ(baked.materials.size(), 1u);
    for (const auto& mesh : baked.meshes) EXPECT_EQ(mesh->materialIndex, baked.meshes[0]->materialIndex);
    // The four meshes share this texture, so one view serves all the rows below.
    const auto colour = baked.getMaterial(baked.meshes[0]->materialIndex).getTexture(tsnx::BaseColor);
    ASSERT_TRUE(colour);
    const tsn::TextureView& view = colour->image->image();
    ASSERT_EQ(view.width, std::uint64_t(kSide));

    // Meshes 0 and 1 (seat, back) wear the fabric texture, mesh 2 the wood
    // factor and mesh 3 the leather factor. Each target mesh is baked from
    // its own source mesh only (the seat touches the left arm).
    const tsnx::testing::JoinedMeshes target = tsnx::testing::joinMeshes(baked);
    const struct {
        std::size_t mesh;
        bool textured;
    } rows[] = {{0, true}, {1, true}, {2, false}, {3, false}};
    for (const auto& row : rows) {
        // The reference holds this row's source mesh alone. A texel baked from a touching
        // neighbour would therefore be compared with the wrong colour and show up as an error.
        const tsnx::testing::SourceAppearance appearance(source, {row.mesh});
        const auto texels = tsnx::testing::coveredTexels(target, view.width, view.height, 0,
                                                         [&](std::uint32_t m) { return m == row.mesh; });
        // Without enough texels the checks below would mean little: for an untextured mesh the
        // largest difference would stay 0 and pass.
        ASSERT_GT(texels.size(), 100u) << "mesh " << row.mesh;
        if (row.textured) {
            // A textured mesh is judged by its average error, since resampling shifts single
            // texels. With a peak of 255, 30 dB is a root mean square error of about 8 levels.
            const double psnr = tsnx::testing::baseColourPsnr(view, texels, appearance);
            EXPECT_GE(psnr, 30.0) << "mesh " << row.mesh;
            std::cout << "[ armchair ] mesh " << row.mesh << ": base colour PSNR " << psnr << " dB over "
                      << texels.size() << " texels" << std::endl;
            continue;
        }
        // A mesh with a plain colour factor has no detail to resample, so the worst texel is
        // tested instead of an average, and a single stray one fails the row. Only the three
        // colour channels count; the fourth value read is ignored.
        double largest = 0.0;
        for (const auto& texel : texels) {
            double expected[3], actual[4];
            appearance.baseColour(appearance.closest(texel.point), expected);
            tsntest::readTexel(view, texel.x, texel.y, actual);
            for (int k = 0; k < 3; ++k) largest = std::max(largest, std::fabs(actual[k] - expected[k]));
        }
        EXPECT_LE(largest, 2.0) << "mesh " << row.mesh;
    }
}

// Both files hold the same two boxes, but in the target box 1 has neither UVs nor a texture. Box 0
// must still be baked, and the run must succeed despite the skipped mesh.
TEST(BakeFixturesEndToEnd, TargetMeshWithoutUVsIsSkippedAndTheOtherBaked) {
    const std::string folder = makeScratchFolder("bake_pair");
    writeFixture(tsnx::test::texturedBoxes(2), folder + "/pair_src.glb");
    writeFixture(tsnx::test::texturedBoxes(2, {1}), folder + "/pair_dst.glb");
    // A fatal assertion inside a helper ends only that helper, so the test has to ask here whether
    // writing the fixtures failed.
    ASSERT_FALSE(HasFailure());
    const auto run = runTsnx(folder, withSmallMaps({"-i", "pair_src.glb", "-i", "pair_dst.glb", "-b", "-e", "out/p.glb"}));
    ASSERT_EQ(run.exitCode, 0) << text(run);
    EXPECT_TRUE(contains(text(run), "Target mesh does not contain texture coordinates, skipping baking for this mesh."))
        << text(run);

    tsnx::Asset source = tsnx::testing::readGlb(folder + "/pair_src.glb");
    tsnx::Asset baked = tsnx::testing::readGlb(folder + "/out/p.glb");
    ASSERT_EQ(baked.meshes.size(), 2u);
    const auto colour = baked.getMaterial(baked.meshes[0]->materialIndex).getTexture(tsnx::BaseColor);
    ASSERT_TRUE(colour) << "the mesh with UVs is baked";
    // The target fixture gave this material no texture, so finding one here would mean that the
    // skipped mesh was baked after all.
    EXPECT_FALSE(baked.getMaterial(baked.meshes[1]->materialIndex).getTexture(tsnx::BaseColor));
    // The skipped mesh must not be moved onto the baked material, whose atlas it has no UVs for.
    EXPECT_NE(baked.meshes[0]->materialIndex, baked.meshes[1]->materialIndex);
    const tsn::TextureView& view = colour->image->image();
    EXPECT_EQ(view.width, std::uint64_t(kSide));
    const tsnx::testing::SourceAppearance appearance(source, {0});
    // Only texels covered by mesh 0 are compared, in step with the reference, which holds source
    // mesh 0 alone.
    const auto texels = tsnx::testing::coveredTexels(tsnx::testing::joinMeshes(baked), view.width, view.height, 0,
                                                     [](std::uint32_t m) { return m == 0; });
    ASSERT_GT(texels.size(), 100u);
    EXPECT_GE(tsnx::testing::baseColourPsnr(view, texels, appearance), 30.0);
}

// Material names and base-colour textures of every mesh: what a bake would change.
std::vector<std::string> materialDigest(tsnx::Asset& asset) {
    std::vector<std::string> digest;
    for (const auto& mesh : asset.meshes) {
        const tsnx::Material& material = asset.getMaterial(mesh->materialIndex);
        const auto texture = material.getTexture(tsnx::BaseColor);
        // A textured material named box0 with a 64-texel-wide image gives "box0 textured 64", an
        // untextured one just its name. The width reveals a replaced texture of another size even
        // where the name stayed.
        digest.push_back(material.name + (texture ? " textured " + std::to_string(texture->image->width()) : ""));
    }
    return digest;
}

// A mismatch is reported but is no failure: both runs exit with 0, whereas a bake with only one
// asset loaded exits with 1.
TEST(BakeFixturesEndToEnd, SourcesWhoseMeshesDoNotMatchTheTargetBakeNothing) {
    const std::string folder = makeScratchFolder("bake_mismatch");
    // One source mesh stands against the armchair's four.
    writeFixture(tsnx::test::texturedBoxes(1), folder + "/short_src.glb");
    writeFixture(tsnx::Asset(), folder + "/empty.glb");
    ASSERT_FALSE(HasFailure());
    // Fewer source meshes than target meshes: the target is written as imported.
    const auto run = runTsnx(folder, withSmallMaps({"-i", "short_src.glb", "-i", kArmchair, "-b", "-e", "out/m.glb"}));
    EXPECT_EQ(run.exitCode, 0) << text(run);
    EXPECT_TRUE(contains(text(run), "Mismatched source and target meshes.")) << text(run);
    // Not even the one pair that could be matched may be baked.
    EXPECT_FALSE(contains(text(run), "Baking 1 mesh")) << text(run);
    tsnx::Asset written = tsnx::testing::readGlb(folder + "/out/m.glb");
    tsnx::Asset imported = tsnx::testing::readGlb(kArmchair);
    // The expected digest comes from a fresh import of the armchair, so any change made by the
    // import itself is on both sides and cancels out.
    EXPECT_EQ(materialDigest(written), materialDigest(imported));

    // A target without meshes (nothing to export).
    const auto empty = runTsnx(folder, withSmallMaps({"-i", "short_src.glb", "-i", "empty.glb", "-b"}));
    EXPECT_EQ(empty.exitCode, 0) << text(empty);
    EXPECT_TRUE(contains(text(empty), "Mismatched source and target meshes.")) << text(empty);
}

} // namespace
} // namespace bake_fixtures
